// The dictionary's entries as the view works on them: the merged list, the search, adding, editing, switching
// and deleting terms.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  addPersonalTerm, deleteDictItem, filterDictView, getMergedDictView, hintDisabledBase, saveEditedTerm, splitHeard,
  toggleDictItem,
} from '../../page/personal/dictionary-entries.js';

const NOW = 1_800_000_000_000;
const base = () => [
  { correct: 'Docker', heard: ['докер'], category: 'tools', hard: true },
  { correct: 'Kubernetes', category: 'infra' },
  { heard: ['no written form'], category: 'brand' },
  { correct: 'Telegram', heard: ['телеграм'], category: 'brand' },
];
const manual = (correct, heard = [], extra = {}) => ({
  correct, heard, source: 'manual', disabled: false, count: 0, lastUsed: 1, ...extra,
});
const view = (lists) => getMergedDictView(lists).map((i) => [i.correct, i.badge, i.disabled, i.isBase, i.heard]);

describe('getMergedDictView', () => {
  it('lists personal entries first; a personal form hides the base entry of that form ignoring case', () => {
    const personal = [manual('docker', ['доккер']), manual('Murmelo', [], { source: 'auto', disabled: true })];
    assert.deepEqual(view({ base: base(), personal, disabledBase: new Set(['Telegram', 'kubernetes']) }), [
      ['docker', 'manual', false, false, ['доккер']],
      ['Murmelo', 'auto', true, false, []],
      ['Kubernetes', 'base', false, true, []],
      ['Telegram', 'base', true, true, ['телеграм']],
    ]);
  });

  it('passes over stored entries that are not terms, and heard values that are not text', () => {
    const personal = [null, 'Docker', { heard: ['x'] }, { correct: 5 }, manual('Vite', 'вит'), manual('Bun', ['бан', 7])];
    assert.deepEqual(view({ base: [], personal, disabledBase: new Set() }), [
      ['Vite', 'manual', false, false, []],
      ['Bun', 'manual', false, false, ['бан']],
    ]);
  });
});

describe('hintDisabledBase', () => {
  it('keeps a base term out of the hint when its personal override is switched off', () => {
    const personal = [manual('docker', [], { disabled: true }), manual('Telegram')];
    const disabledBase = new Set(['Kubernetes']);
    const off = hintDisabledBase({ base: base(), personal, disabledBase });
    assert.deepEqual([...off].sort(), ['Docker', 'Kubernetes']);
    assert.deepEqual([...disabledBase], ['Kubernetes']);
  });
});

describe('filterDictView', () => {
  const items = getMergedDictView({ base: base(), personal: [], disabledBase: new Set() });
  const cases = [
    ['finds a heard form', 'ДОКЕР', ['Docker']],
    ['finds part of a written form, trimmed and ignoring case', '  tele ', ['Telegram']],
    ['keeps everything without a query', '   ', ['Docker', 'Kubernetes', 'Telegram']],
    ['finds nothing', 'zzz', []],
  ];
  for (const [name, query, found] of cases) {
    it(name, () => assert.deepEqual(filterDictView(items, query).map((i) => i.correct), found));
  }
});

describe('splitHeard', () => {
  const cases = [
    ['splits at commas and trims', ' докер , доккер,docer ', ['докер', 'доккер', 'docer']],
    ['commas and blanks only give nothing', ' , ,, ', []],
    ['an empty field gives nothing', '', []],
  ];
  for (const [name, text, forms] of cases) it(name, () => assert.deepEqual(splitHeard(text), forms));
});

describe('addPersonalTerm', () => {
  it('puts a new manual term at the front', () => {
    const personal = [manual('Vite')];
    assert.equal(addPersonalTerm(personal, { correct: '  Docker ', heard: 'докер, доккер' }, NOW), null);
    assert.deepEqual(personal[0], manual('Docker', ['докер', 'доккер'], { lastUsed: NOW }));
    assert.equal(personal.length, 2);
  });

  it('adds only the new heard forms to a term of that form and switches it on', () => {
    const term = manual('docker', ['докер'], { disabled: true, source: 'auto' });
    const personal = [manual('Vite'), term];
    assert.equal(addPersonalTerm(personal, { correct: 'DOCKER', heard: 'докер, Докер, доккер, доккер' }, NOW), null);
    assert.deepEqual(term, manual('docker', ['докер', 'Докер', 'доккер'], { source: 'auto' }));
    assert.equal(personal.length, 2);
  });

  it('refuses an empty written form and changes nothing', () => {
    const personal = [];
    assert.equal(addPersonalTerm(personal, { correct: '   ', heard: 'x' }, NOW), 'toast.enterCorrect');
    assert.deepEqual(personal, []);
  });
});

describe('saveEditedTerm', () => {
  const itemOf = (lists, correct) => getMergedDictView(lists).find((i) => i.correct === correct);

  it('turns a switched-off base term into a personal manual card that is on', () => {
    const lists = { base: base(), personal: [manual('Vite')], disabledBase: new Set(['Docker', 'Telegram']) };
    const item = itemOf(lists, 'Docker');
    const result = saveEditedTerm(lists, item, { correct: 'ignored, the field is locked', heard: 'докер, , dokker' }, NOW);
    assert.deepEqual(result, { disabledBaseChanged: true });
    assert.deepEqual([...lists.disabledBase], ['Telegram']);
    assert.deepEqual(lists.personal[0], manual('Docker', ['докер', 'dokker'], { lastUsed: NOW }));
    assert.deepEqual(view(lists)[0], ['Docker', 'manual', false, false, ['докер', 'dokker']]);
  });

  it('replaces the heard list of an existing personal card when a base item is edited', () => {
    const term = manual('kubernetes', ['кубер'], { disabled: true });
    const lists = { base: base(), personal: [term], disabledBase: new Set() };
    const item = getMergedDictView({ ...lists, personal: [] }).find((i) => i.correct === 'Kubernetes');
    assert.deepEqual(saveEditedTerm(lists, item, { correct: '', heard: 'кубернетес' }, NOW), { disabledBaseChanged: false });
    assert.deepEqual(lists.personal, [manual('kubernetes', ['кубернетес'])]);
  });

  it('rewrites a personal entry, and refuses an empty written form', () => {
    const term = manual('Dokcer', ['докер'], { source: 'auto', disabled: true });
    const lists = { base: [], personal: [term], disabledBase: new Set() };
    const item = itemOf(lists, 'Dokcer');
    assert.deepEqual(saveEditedTerm(lists, item, { correct: '  ', heard: 'x' }, NOW), { error: 'toast.enterCorrect' });
    assert.deepEqual(term, manual('Dokcer', ['докер'], { source: 'auto', disabled: true }));
    saveEditedTerm(lists, item, { correct: ' Docker ', heard: ' , ' }, NOW);
    assert.deepEqual(term, manual('Docker', [], { source: 'auto', disabled: true }));
  });
});

describe('saveEditedTerm renaming to a form another personal term has', () => {
  it('merges the edited term into that one instead of making a second card', () => {
    const docker = manual('Docker', ['докер'], { disabled: true });
    const typo = manual('Dokcer', ['доккер']);
    const lists = { base: [], personal: [typo, docker, manual('Vite')], disabledBase: new Set() };
    const item = getMergedDictView(lists).find((i) => i.correct === 'Dokcer');
    assert.deepEqual(saveEditedTerm(lists, item, { correct: ' docker ', heard: 'доккер, докер' }, NOW),
      { disabledBaseChanged: false });
    assert.deepEqual(lists.personal, [manual('Docker', ['докер', 'доккер']), manual('Vite')]);
  });

  it('still renames a term to another letter case of its own form', () => {
    const term = manual('docker', ['докер']);
    const lists = { base: [], personal: [term], disabledBase: new Set() };
    saveEditedTerm(lists, getMergedDictView(lists)[0], { correct: 'Docker', heard: 'докер' }, NOW);
    assert.deepEqual(lists.personal, [manual('Docker', ['докер'])]);
  });
});

describe('switching and deleting', () => {
  it('switches a base item through the disabled set and a personal one through its flag', () => {
    const lists = { base: base(), personal: [manual('Vite')], disabledBase: new Set() };
    const [vite, docker] = getMergedDictView(lists);
    toggleDictItem(lists, docker);
    toggleDictItem(lists, vite);
    assert.deepEqual([[...lists.disabledBase], lists.personal[0].disabled], [['Docker'], true]);
    toggleDictItem(lists, docker);
    toggleDictItem(lists, vite);
    assert.deepEqual([[...lists.disabledBase], lists.personal[0].disabled], [[], false]);
  });

  it('deletes personal entries only', () => {
    const personal = [manual('Vite')];
    const [vite, docker] = getMergedDictView({ base: base(), personal, disabledBase: new Set() });
    assert.equal(deleteDictItem(personal, docker), false);
    assert.equal(deleteDictItem(personal, vite), true);
    assert.deepEqual(personal, []);
    assert.equal(deleteDictItem(personal, vite), false);
  });
});
