// The dictionary file: the export object, and imports of the three layouts with their merge rules.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { exportText, importDictionaryText } from '../../page/personal/dictionary-transfer.js';

const NOW = Date.UTC(2025, 0, 31, 12);
const entry = (correct, heard = [], extra = {}) => ({
  correct, heard, source: 'manual', disabled: false, count: 0, lastUsed: 1, ...extra,
});

describe('exportText', () => {
  it('writes every stored field, the disabled base terms and the time, indented by two spaces', () => {
    const personal = [entry('Docker', ['докер'], { source: 'auto', extra: 'kept' })];
    const text = exportText({ personal, disabledBase: new Set(['Kubernetes']) }, NOW);
    assert.deepEqual(JSON.parse(text), {
      version: 1, exportedAt: '2025-01-31T12:00:00.000Z', personal, disabledBase: ['Kubernetes'],
    });
    assert.match(text, /^\{\n {2}"version": 1,\n {2}"exportedAt"/);
  });
});

describe('importDictionaryText', () => {
  const fresh = () => ({ personal: [entry('Vite', ['вит'])], disabledBase: new Set(['Jira']) });

  it('moves a whole dictionary from one place to another, and adds nothing the second time', () => {
    const from = { personal: [entry('Docker', ['докер'], { source: 'auto', count: 4, lastUsed: 9 }),
      entry('Murmelo', [], { disabled: true })], disabledBase: new Set(['Kubernetes']) };
    const file = exportText(from, NOW);
    const to = fresh();
    assert.deepEqual(importDictionaryText(to, file, NOW + 1), { added: 2, disabledBaseChanged: true });
    assert.deepEqual(to.personal, [entry('Vite', ['вит']), ...from.personal]);
    assert.deepEqual([...to.disabledBase], ['Jira', 'Kubernetes']);
    const before = structuredClone(to.personal);
    assert.deepEqual(importDictionaryText(to, file, NOW + 2), { added: 0, disabledBaseChanged: true });
    assert.deepEqual(to.personal, before);
  });

  it('reads the base dictionary layout, taking only the entry fields', () => {
    const to = fresh();
    const file = JSON.stringify({ version: 2, entries: [{ correct: 'Redis', heard: ['редис'], category: 'db', hard: true }] });
    assert.deepEqual(importDictionaryText(to, file, NOW), { added: 1, disabledBaseChanged: false });
    assert.deepEqual(to.personal[1], { correct: 'Redis', heard: ['редис'], source: 'manual', disabled: false, count: 0, lastUsed: NOW });
  });

  it('reads a bare list; a single heard text becomes a one-element list; known forms only gain heard forms', () => {
    const to = fresh();
    const file = JSON.stringify([
      { correct: 'Bun', heard: 'бан' },
      { correct: 'VITE', heard: ['вит', 'вайт'], source: 'auto', disabled: true },
      { correct: 'Zig', heard: '' },
      { correct: 'Deno' },
    ]);
    assert.deepEqual(importDictionaryText(to, file, NOW), { added: 3, disabledBaseChanged: false });
    assert.deepEqual(to.personal.map((e) => [e.correct, e.heard, e.disabled]), [
      ['Vite', ['вит', 'вайт'], false], ['Bun', ['бан'], false], ['Zig', [], false], ['Deno', [], false],
    ]);
  });

  it('trims written and heard forms, drops empty heard forms, and meets a known term through its trimmed form', () => {
    const to = fresh();
    const file = JSON.stringify([
      { correct: '  Bun\t', heard: [' бан ', '  ', 'бан'] },
      { correct: ' vite ', heard: ' вайт ' },
      { correct: '   ', heard: ['пусто'] },
    ]);
    assert.deepEqual(importDictionaryText(to, file, NOW), { added: 1, disabledBaseChanged: false });
    assert.deepEqual(to.personal.map((e) => [e.correct, e.heard]), [['Vite', ['вит', 'вайт']], ['Bun', ['бан']]]);
  });

  it('skips elements whose written form or heard forms are not text, and disabled values that are not', () => {
    const to = fresh();
    const file = JSON.stringify({
      personal: [
        { correct: { toString: 'x' } }, { correct: 42 }, { correct: '   ' }, { correct: 'Bad', heard: [1, 'x'] },
        { correct: 'Worse', heard: { a: 1 } }, 'Docker', null, [],
        { correct: '<img src=x onerror=alert(1)>', heard: ['<b>'], count: '7', lastUsed: 'yesterday' },
      ],
      disabledBase: ['Git', 3, null, ''],
    });
    assert.deepEqual(importDictionaryText(to, file, NOW), { added: 1, disabledBaseChanged: true });
    assert.deepEqual(to.personal[1], {
      correct: '<img src=x onerror=alert(1)>', heard: ['<b>'], source: 'manual', disabled: false, count: 0, lastUsed: NOW,
    });
    assert.deepEqual([...to.disabledBase], ['Jira', 'Git']);
  });

  const refusals = [
    ['text that is no JSON', '{"personal": [', 'toast.badJson'],
    ['an object without a usable list', '{"personal": {"correct": "x"}, "entries": 3}', 'toast.noDictInFile'],
    ['a JSON text value', '"Docker"', 'toast.noDictInFile'],
    ['JSON null', 'null', 'toast.noDictInFile'],
  ];
  for (const [name, text, error] of refusals) {
    it(`refuses ${name} and changes nothing`, () => {
      const to = fresh();
      assert.deepEqual(importDictionaryText(to, text, NOW), { error });
      assert.deepEqual(to, fresh());
    });
  }
});
