// The shipped base dictionary: the structure the page reads, and content the hint can use whole.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, it } from 'node:test';
import { DICT_MAX_TERMS, composeDictionaryHint } from '../../page/personal/dictionary-hint.js';

const file = JSON.parse(await readFile(new URL('../../resources/it-terms-dictionary.json', import.meta.url), 'utf8'));
const { entries } = file;
const CATEGORIES = ['ai', 'tools', 'lang', 'framework', 'db', 'infra', 'protocol', 'general', 'business', 'brand'];

describe('the base dictionary file', () => {
  it('holds entries of the page\'s shape', () => {
    assert.ok(Array.isArray(entries));
    for (const e of entries) {
      const where = JSON.stringify(e);
      assert.equal(typeof e.correct, 'string', where);
      assert.equal(e.correct.trim(), e.correct, where);
      assert.ok(CATEGORIES.includes(e.category), where);
      assert.ok(Array.isArray(e.heard) && e.heard.every((h) => typeof h === 'string' && h.trim() === h && h), where);
      for (const flag of ['risky', 'hard']) assert.ok(e[flag] === undefined || e[flag] === true, where);
      if (e.hard) assert.ok(e.heard.length > 0, `a hard term needs its heard forms: ${where}`);
    }
  });

  it('names each term once, with heard forms that differ from it and from each other', () => {
    const forms = entries.map((e) => e.correct.toLowerCase());
    assert.deepEqual(forms.filter((f, i) => forms.indexOf(f) !== i), []);
    for (const e of entries) {
      const heard = e.heard.map((h) => h.toLowerCase());
      assert.ok(!heard.includes(e.correct.toLowerCase()), e.correct);
      assert.deepEqual(heard.filter((h, i) => heard.indexOf(h) !== i), [], e.correct);
    }
  });

  it('covers every category, and fits into one code hint whole with room for personal terms', () => {
    assert.deepEqual(CATEGORIES.filter((c) => !entries.some((e) => e.category === c)), []);
    assert.ok(entries.length < DICT_MAX_TERMS);
    const hint = composeDictionaryHint({ base: entries, appContext: 'code' });
    for (const e of entries) assert.ok(hint.includes(e.correct), e.correct);
  });

  it('keeps risky homonyms out of the hint for a message', () => {
    const hint = composeDictionaryHint({ base: entries, appContext: 'messenger' });
    const listed = hint.slice(hint.indexOf('List: ') + 6, -1);
    assert.ok(listed.includes('Telegram'));
    assert.ok(!/(^|, )Slack(,|$)/.test(listed));
    assert.ok(!/(^|, )CUDA[ ,]/.test(listed));
  });
});
