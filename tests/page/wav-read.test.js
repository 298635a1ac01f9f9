// Reading WAV files back without the web platform's decoder: what the host's and the worklet's recordings are,
// what the trimmed audio is written as, and the files that must be left to the decoder; and a recording's chunks,
// the host's byte arrays or a recorder's Blobs, read as one file.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { decodeRecording } from '../../page/pipeline/trim.js';
import { encodeWav, readWav } from '../../page/pipeline/wav.js';

/** A RIFF/WAVE file of the given chunks ([id, bytes]), each padded to an even length as the format has it. */
function riff(chunks) {
  const parts = chunks.map(([id, bytes]) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'latin1');
    head.writeUInt32LE(bytes.length, 4);
    return Buffer.concat([head, bytes, Buffer.alloc(bytes.length % 2)]);
  });
  const body = Buffer.concat([Buffer.from('WAVE', 'latin1'), ...parts]);
  const head = Buffer.alloc(8);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(body.length, 4);
  const file = Buffer.concat([head, body]);
  return file.buffer.slice(file.byteOffset, file.byteOffset + file.length);
}

function formatChunk({ encoding = 1, channels = 1, rate = 16000, bits = 16 } = {}) {
  const bytes = Buffer.alloc(16);
  bytes.writeUInt16LE(encoding, 0);
  bytes.writeUInt16LE(channels, 2);
  bytes.writeUInt32LE(rate, 4);
  bytes.writeUInt32LE(rate * channels * (bits / 8), 8);
  bytes.writeUInt16LE(channels * (bits / 8), 12);
  bytes.writeUInt16LE(bits, 14);
  return bytes;
}

const int16s = (...values) => {
  const bytes = Buffer.alloc(2 * values.length);
  values.forEach((value, i) => bytes.writeInt16LE(value, 2 * i));
  return bytes;
};

describe('readWav', () => {
  // The writer scales positive samples by 32767 and truncates, the reader divides by 32768: two steps at most.
  it('reads back what encodeWav wrote, to within two steps of 16 bits', async () => {
    const samples = Float32Array.from({ length: 4800 }, (_, i) => 0.8 * Math.sin(i / 5));
    const read = readWav(await encodeWav(samples, 48000).arrayBuffer());
    assert.equal(read.sampleRate, 48000);
    assert.equal(read.channels.length, 1);
    assert.equal(read.channels[0].length, samples.length);
    const worst = read.channels[0].reduce((max, value, i) => Math.max(max, Math.abs(value - samples[i])), 0);
    assert.ok(worst <= 2 / 0x8000, `off by ${worst}`);
  });

  const cases = [
    ['full scale both ways', [['fmt ', formatChunk()], ['data', int16s(-32768, 0, 16384, 32767)]],
      { sampleRate: 16000, channels: [[-1, 0, 0.5, 32767 / 32768]] }],
    ['stereo as two channels, interleaved frames apart', [['fmt ', formatChunk({ channels: 2, rate: 44100 })],
      ['data', int16s(16384, -16384, 8192, -8192)]], { sampleRate: 44100, channels: [[0.5, 0.25], [-0.5, -0.25]] }],
    ['the first two of four channels', [['fmt ', formatChunk({ channels: 4 })], ['data', int16s(1, 2, 3, 4)]],
      { sampleRate: 16000, channels: [[1 / 32768], [2 / 32768]] }],
    ['past an odd-sized chunk before the format and one between format and data',
      [['LIST', Buffer.from('odd', 'latin1')], ['fmt ', formatChunk()], ['fact', Buffer.alloc(4)], ['data', int16s(8192)]],
      { sampleRate: 16000, channels: [[0.25]] }],
    ['no samples', [['fmt ', formatChunk()], ['data', Buffer.alloc(0)]], { sampleRate: 16000, channels: [[]] }],
  ];
  for (const [name, chunks, expected] of cases) {
    it(`reads ${name}`, () => {
      const read = readWav(riff(chunks));
      assert.deepEqual({ sampleRate: read.sampleRate, channels: read.channels.map((c) => [...c]) }, expected);
    });
  }

  it('reads a data chunk that claims more than the file holds as far as the file goes, whole frames only', () => {
    const file = new Uint8Array(riff([['fmt ', formatChunk({ channels: 2 })], ['data', int16s(16384, 16384, 8192)]]));
    // The size as a recorder writes it before it knows the end; the last, incomplete frame is left out.
    new DataView(file.buffer).setUint32(file.length - 10, 0xffffffff, true);
    assert.deepEqual(readWav(file.buffer).channels.map((c) => [...c]), [[0.5], [0.5]]);
  });

  const leftToTheDecoder = [
    ['a WebM file', new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]).buffer],
    ['an empty file', new ArrayBuffer(0)],
    ['a file cut inside its header', riff([['fmt ', formatChunk()], ['data', int16s(1)]]).slice(0, 30)],
    ['32-bit float samples', riff([['fmt ', formatChunk({ encoding: 3, bits: 32 })], ['data', Buffer.alloc(8)]])],
    ['8-bit samples', riff([['fmt ', formatChunk({ bits: 8 })], ['data', Buffer.alloc(4)]])],
    ['no data chunk', riff([['fmt ', formatChunk()]])],
    ['no format chunk', riff([['data', int16s(1, 2)]])],
    ['no channels', riff([['fmt ', formatChunk({ channels: 0 })], ['data', int16s(1, 2)]])],
  ];
  for (const [name, buffer] of leftToTheDecoder) {
    it(`leaves ${name} to the web platform's decoder`, () => {
      assert.equal(readWav(buffer), null);
    });
  }
});

describe('decodeRecording of a 16-bit WAV', () => {
  const file = riff([['fmt ', formatChunk({ rate: 16000 })], ['data', int16s(16384, -16384, 8192, 32767, -32768)]]);
  const expected = { sampleRate: 16000, channels: [[0.5, -0.5, 0.25, 32767 / 32768, -1]] };
  const asRead = ({ channels, sampleRate }) => ({ sampleRate, channels: channels.map((c) => [...c]) });
  // Cut inside a sample, as the host's fixed-size parts are.
  const bytes = new Uint8Array(file);
  const chunkings = [
    ['the host\'s parts, cut inside a sample', [bytes.slice(0, 47), bytes.slice(47)]],
    ['one byte array', [bytes.slice()]],
    ['a recorder\'s Blobs', [new Blob([bytes.slice(0, 20)]), new Blob([bytes.slice(20)])]],
  ];
  for (const [name, chunks] of chunkings) {
    it(`reads ${name} as one file, without the web platform's decoder`, async () => {
      assert.deepEqual(asRead(await decodeRecording(chunks)), expected);
    });
  }
});
