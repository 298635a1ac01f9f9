import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LineSplitter } from '../src/line-splitter.js';

test('lines come out whole, however the bytes were cut into chunks', () => {
  const text = 'первая строка\nsecond\n\nлишь начало';
  const bytes = Buffer.from(text);
  const insideACharacter = 1; // "п" takes two bytes
  for (const [name, cuts] of [
    ['one chunk', []],
    ['inside a character', [insideACharacter]],
    ['byte by byte', Array.from({ length: bytes.length - 1 }, (_, i) => i + 1)],
    ['right after a line feed', [bytes.indexOf(0x0a) + 1]],
  ]) {
    const splitter = new LineSplitter();
    const lines = [];
    [0, ...cuts].forEach((from, i) => lines.push(...splitter.push(bytes.subarray(from, cuts[i] ?? bytes.length))));
    const rest = splitter.finish();
    assert.deepEqual(lines.map(String), ['первая строка', 'second', ''], name);
    assert.equal(String(rest), 'лишь начало', name);
    assert.equal(splitter.finish(), null, name);
  }
});
