// The garbage guard: the transcriber's confidence figures per segment, then the repetition test on the text.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { isRepetitionLoop, looksLikeGarbage } from '../../page/pipeline/guard.js';

describe('isRepetitionLoop', () => {
  const cases = [
    ['a loop without separators between the parts', '4 метра.4 метра.4 метра.', true],
    ['two of three parts equal', 'Да. Да. Поехали.', false],
    ['three of four parts equal', 'Да. Да. Да. Поехали.', true],
    ['parts compared in lower case and trimmed', 'Okay!  okay? OKAY…', true],
    ['line feeds and runs of marks split too', 'стоп\nстоп...стоп?!', true],
    ['fewer than three parts', 'Да. Да.', false],
    ['empty parts are dropped', '...Да...Да...', false],
    ['a first part over 40 characters is never a loop',
      'This sentence is much longer than forty chars. '.repeat(4), false],
    ['a first part of exactly 40 characters can loop', `${'a'.repeat(40)}. `.repeat(3), true],
    ['the first part must be the repeated one', 'Поехали. Да. Да. Да.', false],
    ['ordinary dictation', 'Купи молоко. Потом позвони маме! Вечером кино?', false],
    ['nothing', '', false],
  ];
  for (const [name, text, expected] of cases) {
    it(`${name}: ${expected}`, () => assert.equal(isRepetitionLoop(text), expected));
  }
});

describe('looksLikeGarbage', () => {
  const healthy = { compression_ratio: 1.1, avg_logprob: -0.2, no_speech_prob: 0 };
  const cases = [
    ['healthy segments', [healthy], 'Привет, как дела?', null],
    ['compression ratio 2.5', [{ ...healthy, compression_ratio: 2.5 }], 'x', 'compression_ratio'],
    ['compression ratio exactly 2.4', [{ ...healthy, compression_ratio: 2.4 }], 'x', null],
    ['average log probability −1.01', [{ ...healthy, avg_logprob: -1.01 }], 'x', 'avg_logprob'],
    ['average log probability exactly −1.0', [{ ...healthy, avg_logprob: -1.0 }], 'x', null],
    ['no-speech probability 0.81', [{ ...healthy, no_speech_prob: 0.81 }], 'x', 'no_speech_prob'],
    ['no-speech probability exactly 0.8', [{ ...healthy, no_speech_prob: 0.8 }], 'x', null],
    ['within a segment the compression ratio is checked first',
      [{ compression_ratio: 3, avg_logprob: -2, no_speech_prob: 0.9 }], 'x', 'compression_ratio'],
    ['segments in order: the first hit wins',
      [{ ...healthy, no_speech_prob: 0.9 }, { ...healthy, compression_ratio: 3 }], 'x', 'no_speech_prob'],
    ['figures that are not numbers are skipped', [{ compression_ratio: '9', avg_logprob: null }], 'x', null],
    ['segments that are not a list count as none', { compression_ratio: 9 }, 'x', null],
    ['no figures: the repetition test', undefined, '4 метра.4 метра.4 метра.', 'repetition'],
    ['figures pass, the text loops', [healthy], 'Да. Да. Да.', 'repetition'],
  ];
  for (const [name, segments, text, expected] of cases) {
    it(`${name}: ${expected}`, () => assert.equal(looksLikeGarbage({ text, segments }, text), expected));
  }
});
