// Properties of the page's readers of outside input, over inputs that fast-check generates: the dictionary import
// (any file the user picks), the learning diff and its tokenizer (any pasted and corrected texts) and the text
// lookup's placeholders (any values, such as an e-mail address or a server's message).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import fc from 'fast-check';
import { importDictionaryText } from '../../page/personal/dictionary-transfer.js';
import { diffPairs, isLearnablePair, lcsMatches, learnablePairs, tokenizeForDiff } from '../../page/personal/learning-diff.js';
import { I18N, lookupText } from '../../page/shared/i18n/index.js';

const RUNS = { numRuns: 300 };
const text = fc.string({ unit: 'grapheme' });

const entry = fc.record({
  correct: fc.oneof(text, fc.constantFrom('Kubernetes', 'kubernetes', ' ', '')),
  heard: fc.oneof(fc.array(text, { maxLength: 4 }), text, fc.constant(null), fc.integer()),
  source: fc.constantFrom('auto', 'manual', 'other', undefined),
  disabled: fc.oneof(fc.boolean(), fc.constant('yes')),
  count: fc.oneof(fc.integer(), fc.double()),
}, { requiredKeys: [] });
const importFile = fc.oneof(
  text,
  fc.json(),
  fc.record({ personal: fc.array(fc.oneof(entry, fc.anything())), disabledBase: fc.array(fc.oneof(text, fc.anything())) },
    { requiredKeys: [] }).map((file) => JSON.stringify(file)),
  fc.array(entry).map((entries) => JSON.stringify({ entries })),
);

describe('dictionary import of any file', () => {
  it('never raises; a refused file changes nothing; an accepted one keeps every entry and heard form held before', () => {
    fc.assert(fc.property(fc.array(entry.filter((e) => typeof e.correct === 'string' && e.correct.trim() !== '')),
      importFile, (held, file) => {
        const personal = structuredClone(held.map((e) => ({ ...e, heard: Array.isArray(e.heard) ? e.heard : [] })));
        const before = structuredClone(personal);
        const disabledBase = new Set(['kept']);
        const result = importDictionaryText({ personal, disabledBase }, file, 1000);
        if (result.error) {
          assert.deepEqual(personal, before);
          assert.deepEqual([...disabledBase], ['kept']);
          return;
        }
        assert.equal(personal.length, before.length + result.added);
        before.forEach((old, i) => {
          assert.equal(personal[i].correct, old.correct);
          for (const form of old.heard) assert.ok(personal[i].heard.includes(form), 'a heard form was lost');
        });
        for (const added of personal.slice(before.length)) {
          assert.ok(typeof added.correct === 'string' && added.correct.trim() !== '');
          assert.ok(added.heard.every((form) => typeof form === 'string'));
        }
        assert.ok(disabledBase.has('kept'));
        for (const form of disabledBase) assert.ok(typeof form === 'string' && form !== '');
      }), RUNS);
  });

  it('is idempotent: importing the same file again adds nothing', () => {
    fc.assert(fc.property(importFile, (file) => {
      const personal = [];
      const disabledBase = new Set();
      if (importDictionaryText({ personal, disabledBase }, file, 1000).error) return;
      const once = structuredClone(personal);
      assert.equal(importDictionaryText({ personal, disabledBase }, file, 2000).added, 0);
      assert.deepEqual(personal, once);
    }), RUNS);
  });
});

describe('learning diff of any two texts', () => {
  const words = fc.array(fc.oneof(text, fc.constantFrom('Kubernetes', 'кубернетес', 'C++', 'F#', '—', '«Да»,')),
    { maxLength: 12 }).map((w) => w.join(' '));

  it('tokens are non-empty and hold no white space', () => {
    fc.assert(fc.property(text, (input) => {
      for (const token of tokenizeForDiff(input)) {
        assert.notEqual(token, '');
        assert.ok(!/\s/u.test(token), JSON.stringify(token));
      }
    }), RUNS);
  });

  it('matches tokens equal in lower case, in increasing order in both lists', () => {
    fc.assert(fc.property(words, words, (pasted, corrected) => {
      const a = tokenizeForDiff(pasted);
      const b = tokenizeForDiff(corrected);
      let last = [-1, -1];
      for (const [i, j] of lcsMatches(a, b)) {
        assert.ok(i > last[0] && j > last[1]);
        assert.equal(a[i].toLowerCase(), b[j].toLowerCase());
        last = [i, j];
      }
    }), RUNS);
  });

  it('pairs come from the two texts, an unchanged text gives none, and learnable pairs pass the term test', () => {
    fc.assert(fc.property(words, words, (pasted, corrected) => {
      const a = tokenizeForDiff(pasted);
      const b = tokenizeForDiff(corrected);
      for (const pair of diffPairs(pasted, corrected)) assert.ok(a.includes(pair.heard) && b.includes(pair.correct));
      assert.deepEqual(diffPairs(pasted, pasted), []);
      for (const pair of learnablePairs(pasted, corrected)) assert.ok(isLearnablePair(pair));
    }), RUNS);
  });
});

describe('text lookup with any values', () => {
  const keys = Object.keys(I18N.en).filter((key) => /\{\w+\}/.test(I18N.en[key]));
  const names = ['n', 'msg', 'status', 'email', 'err', 'hotkey'];
  const value = fc.oneof(text, fc.constantFrom('{n}', '{msg}', '{status}', '$&', '$1', '{'), fc.integer());

  it('puts each value in once, as it is, even when a value looks like a placeholder', () => {
    fc.assert(fc.property(fc.constantFrom(...keys), fc.constantFrom('en', 'ru'),
      fc.dictionary(fc.constantFrom(...names), value), (key, lang, vars) => {
        const template = I18N[lang][key];
        const expected = template.replace(/\{(\w+)\}/g, (whole, name) => (Object.hasOwn(vars, name) ? String(vars[name]) : whole));
        assert.equal(lookupText(lang, key, vars), expected);
      }), { ...RUNS, examples: [['dict.more', 'en', { n: '{status}', status: '{n}' }]] });
  });
});
