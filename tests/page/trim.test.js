// Silence trimming and the WAV layout, on synthetic signals whose speech frames are known exactly.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { encodeWav } from '../../page/pipeline/wav.js';
import { trimConstants, trimSilence } from '../../page/pipeline/trim.js';

const SPEECH = 0.5;

/** Samples at a rate with a constant level (a square wave of that amplitude) in the given frames. */
function signal({ rate = 48000, seconds = 2, frames = [], level = SPEECH, length }) {
  const { frameSize } = trimConstants(rate);
  const samples = new Float32Array(length ?? Math.round(rate * seconds));
  for (const f of frames) {
    for (let i = f * frameSize; i < (f + 1) * frameSize && i < samples.length; i += 1) {
      samples[i] = i % 2 ? level : -level;
    }
  }
  return samples;
}

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** trimSilence with a decoder that answers the given channels, as the web platform's would. */
const trim = (channels, sampleRate) => trimSilence(new Blob([]), async () => ({ channels, sampleRate }));

async function wavInfo(result) {
  assert.equal(result.pieces.length, 1);
  const bytes = new Uint8Array(await result.pieces[0].arrayBuffer());
  const view = new DataView(bytes.buffer);
  return { size: bytes.length, rate: view.getUint32(24, true), samples: view.getUint32(40, true) / 2, view };
}

describe('trimSilence', () => {
  it('frames 10 to 12 at 48 kHz: start 0, end 33120, 11040 samples at 16 kHz, a 22124-byte WAV', async () => {
    const result = await trim([signal({ frames: [10, 11, 12] })], 48000);
    const wav = await wavInfo(result);
    assert.deepEqual([wav.size, wav.rate, wav.samples], [22124, 16000, 11040]);
    assert.equal(result.pieces[0].type, 'audio/wav');
  });

  const emptyCases = [
    ['two speech frames only', [signal({ frames: [10, 11] })], 48000],
    ['a recording shorter than one frame', [signal({ length: 1000, frames: [0] })], 48000],
    ['silence', [signal({})], 48000],
    ['frames exactly at the threshold count as silence', [signal({ frames: range(10, 20), level: 0.015 })], 48000],
  ];
  for (const [name, channels, rate] of emptyCases) {
    it(`gives { empty: true } for ${name}`, async () => {
      assert.deepEqual(await trim(channels, rate), { empty: true });
    });
  }

  it('counts a frame just above the threshold as speech', async () => {
    const result = await trim([signal({ frames: range(10, 12), level: 0.0151 })], 48000);
    assert.equal(result.pieces?.length, 1);
  });

  it('ignores a one-frame click after the speech: the span ends 300 ms after the last speech frame', async () => {
    // 44.1 kHz: frames of 1323, post-roll 13230. Speech in frames 20-29, a click 0.5 s later at frame 46.
    const rate = 44100;
    const result = await trim([signal({ rate, seconds: 3, frames: [...range(20, 29), 46] })], rate);
    const start = 20 * 1323 - 13230;
    const end = 29 * 1323 + 1323 + 13230;
    assert.equal((await wavInfo(result)).samples, Math.round((end - start) * (16000 / rate)));
  });

  it('clips the margins at both ends when the speech fills the recording', async () => {
    const rate = 16000;
    const samples = signal({ rate, seconds: 1, frames: range(0, 32) });
    const result = await trim([samples], rate);
    assert.equal((await wavInfo(result)).samples, samples.length);
  });

  it('keeps a two-second pause between two words', async () => {
    const rate = 16000;
    // Frames of 480: word one in frames 10-19, word two 2 s later in frames 87-96.
    const result = await trim([signal({ rate, seconds: 4, frames: [...range(10, 19), ...range(87, 96)] })], rate);
    const start = 10 * 480 - 4800;
    const end = 96 * 480 + 480 + 4800;
    assert.equal((await wavInfo(result)).samples, end - start);
  });

  it('averages the first two channels of stereo input before detecting', async () => {
    const left = signal({ frames: range(10, 12) });
    const opposite = left.map((s) => -s);
    assert.deepEqual(await trim([left, opposite], 48000), { empty: true }, 'opposite channels cancel out');
    const third = signal({ frames: range(0, 60) });
    const result = await trim([left, left, third], 48000);
    assert.equal((await wavInfo(result)).samples, 11040, 'a third channel is ignored');
  });

  it('leaves 16 kHz input unresampled, sample for sample', async () => {
    const samples = signal({ rate: 16000, seconds: 1, frames: range(5, 10) });
    samples[1000] = 0.25;
    const result = await trim([samples], 16000);
    const wav = await wavInfo(result);
    const start = Math.max(0, 5 * 480 - 4800);
    assert.equal(wav.view.getInt16(44 + 2 * (1000 - start), true), Math.trunc(0.25 * 32767));
  });

  it('picks the nearest sample when resampling', async () => {
    const samples = signal({ rate: 48000, frames: range(10, 12) });
    for (let i = 0; i < samples.length; i += 1) samples[i] += (i % 3) * 0.001;
    const result = await trim([samples], 48000);
    const { view } = await wavInfo(result);
    for (const i of [0, 1, 7, 5000, 11039]) {
      const source = samples[Math.min(samples.length - 1, Math.round(i / (16000 / 48000)))];
      const expected = Math.trunc(Math.max(-1, Math.min(1, source)) * (source < 0 ? 32768 : 32767));
      assert.equal(view.getInt16(44 + 2 * i, true), expected, `sample ${i}`);
    }
  });

  it('answers nothing when the recording cannot be decoded, and never raises', async () => {
    const warn = console.warn;
    console.warn = () => {};
    try {
      assert.equal(await trimSilence(new Blob(['x']), async () => { throw new Error('undecodable'); }), undefined);
    } finally {
      console.warn = warn;
    }
  });
});

describe('encodeWav', () => {
  it('writes the 44-byte header of 16 kHz mono 16-bit PCM', async () => {
    const bytes = new Uint8Array(await encodeWav(new Float32Array(3), 16000).arrayBuffer());
    const view = new DataView(bytes.buffer);
    const text = (at) => String.fromCharCode(...bytes.slice(at, at + 4));
    assert.deepEqual(
      [text(0), view.getUint32(4, true), text(8), text(12), view.getUint32(16, true), view.getUint16(20, true),
        view.getUint16(22, true), view.getUint32(24, true), view.getUint32(28, true), view.getUint16(32, true),
        view.getUint16(34, true), text(36), view.getUint32(40, true), bytes.length],
      ['RIFF', 42, 'WAVE', 'fmt ', 16, 1, 1, 16000, 32000, 2, 16, 'data', 6, 50],
    );
  });

  const sampleCases = [
    ['1', 1, 32767], ['−1', -1, -32768], ['0.5', 0.5, 16383], ['0', 0, 0], ['−0.5', -0.5, -16384],
    ['above 1, clamped', 3, 32767], ['below −1, clamped', -7, -32768], ['not a number', Number.NaN, 0],
    ['a small negative value, truncated toward zero', -0.00002, 0],
  ];
  for (const [name, sample, expected] of sampleCases) {
    it(`converts ${name} to ${expected}`, async () => {
      const bytes = await encodeWav([sample], 16000).arrayBuffer();
      assert.equal(new DataView(bytes).getInt16(44, true), expected);
    });
  }
});
