// Long dictations in pieces: where the cuts fall on synthetic speech with known pauses, and how the pieces are
// transcribed, joined and resumed after a failure.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { PIECE_LIMITS, cutAtPauses, pieceBounds, transcribePieces } from '../../page/pipeline/pieces.js';
import { trimSilence } from '../../page/pipeline/trim.js';

const RATE = 16000;
const MAX = PIECE_LIMITS.maxSeconds * RATE;
const SEARCH = PIECE_LIMITS.searchSeconds * RATE;

/** Speech (a square wave at 0.3) everywhere except in the given [from, to) second ranges, which hold a faint hum. */
function speech(seconds, pauses = []) {
  const samples = new Float32Array(Math.round(seconds * RATE));
  for (let i = 0; i < samples.length; i += 1) samples[i] = (i % 2 ? 1 : -1) * 0.3;
  for (const [from, to] of pauses) {
    for (let i = Math.round(from * RATE); i < Math.min(samples.length, Math.round(to * RATE)); i += 1) {
      samples[i] = (i % 2 ? 1 : -1) * 0.002;
    }
  }
  return samples;
}

/** A pause of `length` seconds every `every` seconds, the first one after `every`. */
const regularPauses = (seconds, every, length) =>
  Array.from({ length: Math.floor(seconds / every) }, (_, k) => [(k + 1) * every, (k + 1) * every + length]);

const inPause = (sample, pauses) => pauses.some(([from, to]) => sample >= Math.round(from * RATE) && sample < Math.round(to * RATE));

function assertCovering(bounds, length) {
  assert.equal(bounds[0][0], 0);
  assert.equal(bounds.at(-1)[1], length);
  for (let i = 0; i < bounds.length; i += 1) {
    const [start, end] = bounds[i];
    assert.ok(end - start <= MAX, `piece ${i} is ${(end - start) / RATE} s`);
    if (i > 0) assert.equal(start, bounds[i - 1][1]);
    if (i < bounds.length - 1) assert.ok(end - start >= MAX - SEARCH, `piece ${i} cut before its last minute`);
  }
}

describe('pieceBounds', () => {
  it('keeps a recording within the limit whole', () => {
    assert.deepEqual(pieceBounds(speech(PIECE_LIMITS.maxSeconds), RATE), [[0, MAX]]);
  });

  const pausedCases = [
    ['a short pause every 7 s over 10 minutes', 600, regularPauses(600, 7, 0.4)],
    ['a single pause 100 s into each 2-minute stretch', 360, [[100, 100.5], [210, 210.3], [320, 320.6]]],
    ['pauses of different lengths: the longest of the last minute wins', 150, [[70, 70.2], [90, 91], [110, 110.3]]],
  ];
  for (const [name, seconds, pauses] of pausedCases) {
    it(`cuts only inside pauses: ${name}`, () => {
      const samples = speech(seconds, pauses);
      const bounds = pieceBounds(samples, RATE);
      assertCovering(bounds, samples.length);
      for (const [, end] of bounds.slice(0, -1)) assert.ok(inPause(end, pauses), `cut at ${end / RATE} s is in speech`);
    });
  }

  it('cuts in the middle of the longest pause of the last minute', () => {
    const bounds = pieceBounds(speech(150, [[70, 70.2], [90, 91], [110, 110.3]]), RATE);
    assert.ok(Math.abs(bounds[0][1] / RATE - 90.5) < 0.05, `cut at ${bounds[0][1] / RATE} s`);
  });

  it('ignores a pause earlier than the last minute of a piece, and cuts unbroken speech at its quietest frame', () => {
    const samples = speech(200, [[30, 32]]);
    // The quietest moment of the last minute: a dip to a level still above the speech threshold.
    const dip = [95 * RATE, 95 * RATE + 960];
    for (let i = dip[0]; i < dip[1]; i += 1) samples[i] = (i % 2 ? 1 : -1) * 0.05;
    const bounds = pieceBounds(samples, RATE);
    assertCovering(bounds, samples.length);
    assert.ok(bounds[0][1] >= dip[0] && bounds[0][1] <= dip[1] - 480, `cut at ${bounds[0][1] / RATE} s`);
  });
});

describe('cutAtPauses', () => {
  it('leaves out a piece that holds no speech, such as minutes of silence inside a dictation', () => {
    const samples = speech(400, [[100, 330]]);
    const pieces = cutAtPauses(samples, RATE);
    const seconds = pieces.map((piece) => piece.length / RATE);
    assert.ok(pieces.length >= 2 && pieces.length < pieceBounds(samples, RATE).length, `pieces of ${seconds} s`);
    assert.ok(pieces.every((piece) => piece.some((sample) => Math.abs(sample) > 0.1)));
  });

  it('a 30-minute dictation through trimSilence: 16 kHz WAV pieces under the 25 MiB body limit, 2 minutes at most', async () => {
    const samples = speech(1800, regularPauses(1800, 11, 0.5));
    const { pieces } = await trimSilence(new Blob([]), async () => ({ channels: [samples], sampleRate: RATE }));
    const sizes = pieces.map((piece) => piece.size);
    assert.ok(pieces.length >= 15 && pieces.length <= 30, `${pieces.length} pieces`);
    assert.ok(sizes.every((size) => size <= 44 + 2 * MAX && size < 25 * 1024 * 1024), `sizes ${sizes}`);
    const seconds = sizes.reduce((sum, size) => sum + (size - 44) / 2, 0) / RATE;
    assert.ok(Math.abs(seconds - 1800) < 1, `${seconds} s in all`);
  });
});

describe('transcribePieces', () => {
  const pendingOf = (count) => ({ pieces: Array.from({ length: count }, (_, i) => ({ blob: `piece ${i}`, name: 'audio.wav' })) });
  const fail = (stage) => Object.assign(new Error(stage), { stage });

  /** A transcriber whose answers are given per piece; an Error answer is thrown. Records what was sent. */
  function transcriber(answers) {
    const sent = [];
    const send = async (blob) => {
      sent.push(blob);
      const answer = answers[Number(blob.split(' ')[1])];
      if (answer instanceof Error) throw answer;
      return answer;
    };
    return { sent, send };
  }
  const reject = (answer) => (answer.garbage ? 'repetition' : null);

  it('sends the pieces in order and joins their texts; the language is the first one given', async () => {
    const { sent, send } = transcriber([{ text: ' One. ' }, { text: 'Two.', language: 'en' }, { text: 'Three.' }]);
    const result = await transcribePieces(pendingOf(3), { send, reject, fail });
    assert.deepEqual(result, { rawText: 'One. Two. Three.', language: 'en' });
    assert.deepEqual(sent, ['piece 0', 'piece 1', 'piece 2']);
  });

  it('keeps the pieces already transcribed when one fails, and a retry sends only the rest', async () => {
    const pending = pendingOf(3);
    const down = Object.assign(new Error('transcribe'), { status: 502 });
    const first = transcriber([{ text: 'One.' }, down, { text: 'Three.' }]);
    await assert.rejects(transcribePieces(pending, { send: first.send, reject, fail }), down);
    assert.deepEqual(first.sent, ['piece 0', 'piece 1']);
    const again = transcriber([{ text: 'wrong' }, { text: 'Two.' }, { text: 'Three.' }]);
    const result = await transcribePieces(pending, { send: again.send, reject, fail });
    assert.equal(result.rawText, 'One. Two. Three.');
    assert.deepEqual(again.sent, ['piece 1', 'piece 2']);
  });

  it('drops an empty or rejected piece among good ones and tells of the rejection', async () => {
    const rejected = [];
    const { send } = transcriber([{ text: 'One.' }, { text: '  ' }, { text: 'la la la', garbage: true }, { text: 'Four.' }]);
    const result = await transcribePieces(pendingOf(4), {
      send, reject, fail, onReject: (reason, text) => rejected.push([reason, text]),
    });
    assert.equal(result.rawText, 'One. Four.');
    assert.deepEqual(rejected, [['repetition', 'la la la']]);
  });

  const nothingCases = [
    ['every piece empty', [{ text: '' }, {}], 'empty'],
    ['one piece rejected, the other empty', [{ text: 'la la la', garbage: true }, { text: ' ' }], 'garbage'],
    ['a single rejected piece', [{ text: 'la la la', garbage: true }], 'garbage'],
  ];
  for (const [name, answers, stage] of nothingCases) {
    it(`fails with "${stage}" and forgets the results when no piece gave text: ${name}`, async () => {
      const pending = pendingOf(answers.length);
      const { send } = transcriber(answers);
      await assert.rejects(transcribePieces(pending, { send, reject, fail }), { stage });
      assert.deepEqual(pending.pieceResults, []);
    });
  }
});
