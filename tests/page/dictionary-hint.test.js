// The dictionary hint: three passes (personal, hard base, all base), the context's categories and risky terms,
// the 250-term limit, the rendering of heard forms and the regional templates.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { DICT_MAX_TERMS, composeDictionaryHint } from '../../page/personal/dictionary-hint.js';

const GLOBAL_INTRO = 'If the text contains words that sound phonetically similar to technical terms or product names, '
  + 'replace them with the correct spelling from this list (keep the exact casing and Latin script as listed). '
  + 'For some terms, a parenthetical after "heard:" shows how they may have sounded or been transcribed — if you '
  + 'see such a variant in the text, replace it with the form before the parenthesis. Do not change words that '
  + 'are not in the list. List: ';

/** The listed terms of a hint, in order. */
const listOf = (hint) => hint.slice(hint.indexOf('List: ') + 6, -1);
// Terms are joined by ", "; so are the heard forms inside a term's parentheses.
const terms = (hint) => (hint === '' ? [] : listOf(hint).split(/, (?![^(]*\))/));

const base = [
  { correct: 'CUDA', category: 'ai', risky: true, heard: ['куда'] },
  { correct: 'Docker', category: 'tools', hard: true, heard: ['докер', 'доккер', 'docer', 'dokka', 'dock'] },
  { correct: 'Telegram', category: 'brand' },
  { correct: 'Kubernetes', category: 'infra', hard: true, heard: [] },
  { correct: 'KPI', category: 'business', hard: true, heard: ['кипиай'] },
  { heard: ['no written form'], category: 'brand' },
];

const hint = (options) => composeDictionaryHint({ base, ...options });

describe('buildDictionaryHint', () => {
  const cases = [
    ['code takes every category, risky terms too, hard ones first', { appContext: 'code' },
      ['Docker (heard: докер, доккер, docer)', 'Kubernetes', 'KPI (heard: кипиай)', 'CUDA', 'Telegram']],
    ['email takes brand, general and business only, no risky term', { appContext: 'email' },
      ['KPI (heard: кипиай)', 'Telegram']],
    ['an unknown context is treated as other', { appContext: 'password' }, ['KPI (heard: кипиай)', 'Telegram']],
    ['personal terms come first, as their written form alone',
      { appContext: 'email', personal: [{ correct: 'Murmelo', heard: ['мурмело'], hard: true }] },
      ['Murmelo', 'KPI (heard: кипиай)', 'Telegram']],
    ['a personal form overrides the base form ignoring case',
      { appContext: 'code', personal: [{ correct: 'docker', heard: [] }] },
      ['docker', 'Kubernetes', 'KPI (heard: кипиай)', 'CUDA', 'Telegram']],
    ['a personal homonym of a risky term stays out outside code',
      { appContext: 'email', personal: [{ correct: 'cuda' }] }, ['KPI (heard: кипиай)', 'Telegram']],
    ['disabled personal entries and those without a form are skipped',
      { appContext: 'email', personal: [{ correct: 'Off', disabled: true }, { heard: ['x'] }] },
      ['KPI (heard: кипиай)', 'Telegram']],
    ['switched-off base terms compare with their exact case',
      { appContext: 'email', disabledBase: new Set(['Telegram', 'kpi']) }, ['KPI (heard: кипиай)']],
  ];
  for (const [name, options, expected] of cases) {
    it(name, () => assert.deepEqual(terms(hint(options)), expected));
  }

  it('wraps the terms in the global template', () => {
    assert.equal(hint({ appContext: 'email' }), `${GLOBAL_INTRO}KPI (heard: кипиай), Telegram.`);
  });

  it('wraps the terms in the ru template with the ru label', () => {
    const text = hint({ appContext: 'email', region: 'ru' });
    assert.ok(text.startsWith('Если в тексте встречаются слова, фонетически похожие на технические термины'));
    assert.ok(text.includes('после «услышано:» указано'));
    assert.ok(text.endsWith('Список: KPI (услышано: кипиай), Telegram.'));
  });

  it('is empty when no term qualifies', () => {
    assert.equal(composeDictionaryHint({ base: [{ correct: 'CUDA', risky: true, category: 'brand' }] }), '');
    assert.equal(composeDictionaryHint({}), '');
  });

  it('holds exactly 250 of 300 qualifying terms: personal, then hard base, then the rest in file order', () => {
    const personal = Array.from({ length: 100 }, (_, i) => ({ correct: `p${i}` }));
    const many = Array.from({ length: 200 }, (_, i) => ({ correct: `b${i}`, category: 'brand', hard: i % 2 === 1 }));
    const listed = listOf(composeDictionaryHint({ base: many, personal, appContext: 'other' })).split(', ');
    assert.equal(listed.length, DICT_MAX_TERMS);
    const hard = many.filter((e) => e.hard).map((e) => e.correct);
    const soft = many.filter((e) => !e.hard).map((e) => e.correct).slice(0, 50);
    assert.deepEqual(listed, [...personal.map((e) => e.correct), ...hard, ...soft]);
  });
});
