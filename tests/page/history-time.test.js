// The labels of the history cards: the age of an entry and the name of its mode.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { histTimeLabel, modeLabel } from '../../page/personal/history-time.js';

const MIN = 60_000;
const NOW = new Date(2026, 2, 7, 15, 30).getTime();

describe('histTimeLabel', () => {
  const cases = [
    ['59 seconds', NOW - 59_000, { key: 'time.justNow' }],
    ['a time in the future', NOW + 5 * MIN, { key: 'time.justNow' }],
    ['1 minute', NOW - MIN, { key: 'time.minAgo', vars: { n: 1 } }],
    ['59 minutes', NOW - 59 * MIN, { key: 'time.minAgo', vars: { n: 59 } }],
    ['60 minutes', NOW - 60 * MIN, { key: 'time.hrAgo', vars: { n: 1 } }],
    ['23 hours 59 minutes', NOW - (23 * 60 + 59) * MIN, { key: 'time.hrAgo', vars: { n: 23 } }],
    ['24 hours: the local day and month', NOW - 24 * 60 * MIN, { text: '06.03' }],
    ['a year ago: no year', new Date(2025, 11, 31, 9).getTime(), { text: '31.12' }],
  ];
  for (const [name, ts, expected] of cases) {
    it(name, () => assert.deepEqual(histTimeLabel(ts, NOW), expected));
  }
});

describe('modeLabel', () => {
  const cases = [
    ['a chip mode in English', 'bullets', 'en', 'Key Points'],
    ['a chip mode in Russian', 'clean', 'ru', 'AI-очистка'],
    ['the hidden schedule mode', 'schedule', 'en', 'Schedule'],
    ['an unknown mode shows its own value', 'poetry', 'en', 'poetry'],
  ];
  for (const [name, mode, lang, expected] of cases) {
    it(name, () => assert.equal(modeLabel(mode, lang), expected));
  }
});
