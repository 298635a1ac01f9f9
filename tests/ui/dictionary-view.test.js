// The dictionary view in the page: the merged list and its search, switching, deleting, adding and editing in the
// add row, Escape with an edit running, export and import, and terms that go in as text.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually } from './helpers/eventually.js';
import { hostCalls, useHarness } from './helpers/browser.js';
import { dictionariesLoaded } from './helpers/dictionary-page.js';
import { callPage } from './helpers/page-hooks.js';

const harness = useHarness();

const BASE = [
  { correct: 'Docker', heard: ['докер', 'доккер'], category: 'tools', hard: true },
  { correct: 'Kubernetes', heard: ['кубер'], category: 'infra' },
  { correct: 'Telegram', heard: ['телеграм'], category: 'brand' },
];
const manual = (correct, heard = [], extra = {}) => ({
  correct, heard, source: 'manual', disabled: false, count: 0, lastUsed: 1, ...extra,
});

async function openDictionary({ base = BASE, personal, disabledBase, failing } = {}) {
  const store = {};
  if (personal) store.personalDict = JSON.stringify(personal);
  if (disabledBase) store.dictDisabledBase = JSON.stringify(disabledBase);
  const page = await harness.open({ store, failing, answers: { load_dictionary: { version: 1, entries: base } } },
    { width: 360, height: 560 });
  await dictionariesLoaded(page);
  await page.click('#capsule');
  await page.click('#btnDict');
  await page.locator('#view-dictionary.show').waitFor();
  return page;
}

const rows = (page) => page.$$eval('#dictList > *', (els) => els.map((el) => (el.classList.contains('dict-empty')
  ? ['empty', el.textContent]
  : [
    el.querySelector('.dict-correct').textContent,
    el.querySelector('.dict-heard')?.textContent ?? null,
    el.querySelector('.dict-badge').className.replace('dict-badge ', ''),
    el.classList.contains('disabled'),
    [...el.querySelectorAll('.dict-icon-btn')].map((b) => `${b.textContent}:${b.title}`).join(' '),
  ])));
const stored = (page, key) => page.evaluate((k) => JSON.parse(window.__fakeHost.store[k] ?? 'null'), key);
const toastText = (page) => page.locator('#toast').textContent();
const waitToast = (page, text) => page.waitForFunction((t) => document.getElementById('toast').textContent === t, text);
const rowOf = (page, correct) => page.locator('.dict-item', { has: page.locator('.dict-correct', { hasText: correct }) });
const search = (page, text) => page.fill('#dictSearch', text);

describe('the dictionary list', () => {
  it('merges personal and base terms with badges, faded switched-off rows and their buttons, in either language', async () => {
    const personal = [manual('docker', ['докер']), manual('Murmelo', [], { source: 'auto', disabled: true })];
    const page = await openDictionary({ personal, disabledBase: ['Telegram'] });
    assert.deepEqual(await rows(page), [
      ['docker', 'докер', 'manual', false, '✎:Edit ●:Turn off ✕:Delete'],
      ['Murmelo', null, 'auto', true, '✎:Edit ○:Turn on ✕:Delete'],
      ['Kubernetes', 'кубер', 'base', false, '✎:Edit ●:Turn off'],
      ['Telegram', 'телеграм', 'base', true, '✎:Edit ○:Turn on'],
    ]);
    const badges = () => page.$$eval('.dict-badge', (b) => b.map((x) => x.textContent));
    assert.deepEqual(await badges(), ['manual', 'auto', 'base', 'base']);
    await callPage(page, 'personal/interface-language.js', 'setUiLang', 'ru');
    assert.deepEqual(await badges(), ['вручную', 'авто', 'база', 'база']);
    assert.equal(await page.getAttribute('.dict-icon-btn >> nth=0', 'title'), 'Изменить');
    // Switching off the one card of a form keeps the base term of that form out of the hint too.
    assert.match(await page.evaluate(() => window.muDict.terms('code')), /List: docker, Kubernetes\.$/);
    await rowOf(page, 'docker').locator('.dict-icon-btn >> nth=1').click();
    assert.match(await page.evaluate(() => window.muDict.terms('code')), /List: Kubernetes\.$/);
  });

  it('finds a term by a heard form, says when nothing matches, and when the dictionary is empty', async () => {
    const page = await openDictionary();
    await search(page, ' ДОККЕР ');
    assert.deepEqual((await rows(page)).map((r) => r[0]), ['Docker']);
    await search(page, 'nothing like it');
    assert.deepEqual(await rows(page), [['empty', 'Nothing found']]);
    // A stored personal list that parses but is no list counts as empty.
    const empty = await openDictionary({ base: [], personal: { correct: 'Docker' } });
    assert.deepEqual(await rows(empty), [['empty', 'Dictionary is empty']]);
  });

  it('shows 200 of 201 matches and a line for the one more', async () => {
    const base = Array.from({ length: 205 }, (_, i) => ({
      correct: `Term${String(i).padStart(3, '0')}`, heard: [i < 201 ? 'общий' : 'другой'], category: 'general',
    }));
    const page = await openDictionary({ base });
    await search(page, 'общ');
    const list = await rows(page);
    assert.equal(list.length, 201);
    assert.equal(list[199][0], 'Term199');
    assert.deepEqual(list[200], ['empty', '…and 1 more. Refine your search.']);
  });

  it('puts terms and heard forms in as text', async () => {
    const personal = [manual('<img src=x onerror="window.__hacked=1">', ['<b>bold</b>'])];
    const page = await openDictionary({ personal });
    assert.deepEqual((await rows(page))[0].slice(0, 2), ['<img src=x onerror="window.__hacked=1">', '<b>bold</b>']);
    assert.equal(await page.locator('#dictList img, #dictList b').count(), 0);
  });

});

describe('changing terms', () => {
  it('switches base and personal terms off and on, and deletes personal terms only', async () => {
    const page = await openDictionary({ personal: [manual('Vite')] });
    await rowOf(page, 'Kubernetes').locator('.dict-icon-btn[title="Turn off"]').click();
    await rowOf(page, 'Vite').locator('.dict-icon-btn[title="Turn off"]').click();
    await eventually(() => stored(page, 'dictDisabledBase'), ['Kubernetes']);
    await eventually(async () => (await stored(page, 'personalDict'))[0].disabled, true);
    assert.equal(await rowOf(page, 'Kubernetes').locator('.dict-icon-btn.danger').count(), 0);
    await rowOf(page, 'Kubernetes').locator('.dict-icon-btn[title="Turn on"]').click();
    await eventually(() => stored(page, 'dictDisabledBase'), []);
    await rowOf(page, 'Vite').locator('.dict-icon-btn.danger').click();
    await eventually(() => stored(page, 'personalDict'), []);
    assert.deepEqual((await rows(page)).map((r) => r[0]), ['Docker', 'Kubernetes', 'Telegram']);
  });

  it('adds a term with the button or Enter, merges heard forms into a known term, and refuses an empty form', async () => {
    const page = await openDictionary();
    await page.fill('#dictAddHeard', 'мурмело, , мурмелло');
    await page.fill('#dictAddCorrect', ' Murmelo ');
    await page.click('#btnDictAdd');
    await waitToast(page, 'Term added');
    assert.deepEqual([await page.inputValue('#dictAddHeard'), await page.inputValue('#dictAddCorrect')], ['', '']);
    assert.deepEqual((await rows(page))[0].slice(0, 3), ['Murmelo', 'мурмело, мурмелло', 'manual']);

    await page.fill('#dictAddHeard', 'mur melo, мурмело');
    await page.fill('#dictAddCorrect', 'MURMELO');
    await page.press('#dictAddCorrect', 'Enter');
    await page.waitForFunction(() => JSON.parse(window.__fakeHost.store.personalDict)[0].heard.length === 3);
    const [term] = await stored(page, 'personalDict');
    assert.deepEqual({ ...term, lastUsed: typeof term.lastUsed }, {
      correct: 'Murmelo', heard: ['мурмело', 'мурмелло', 'mur melo'], source: 'manual', disabled: false, count: 0,
      lastUsed: 'number',
    });

    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await page.fill('#dictAddHeard', 'x');
    await page.press('#dictAddHeard', 'Enter');
    await waitToast(page, 'Enter how to write the term');
    assert.equal(await page.locator('#toast.error').count(), 1);
    assert.equal((await stored(page, 'personalDict')).length, 1);
  });

  it('edits a switched-off base term into a personal manual card that is on', async () => {
    const page = await openDictionary({ disabledBase: ['Docker', 'Telegram'] });
    await rowOf(page, 'Docker').locator('.dict-icon-btn[title="Edit"]').click();
    assert.equal(await page.locator('#dictAddRow.editing').count(), 1);
    assert.equal(await page.locator('#dictAddCorrect.locked[readonly]').inputValue(), 'Docker');
    assert.equal(await page.inputValue('#dictAddHeard'), 'докер, доккер');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dictAddHeard');
    assert.deepEqual(await page.$eval('#btnDictAdd', (b) => [b.textContent, b.title]), ['✓', 'Save changes']);
    assert.ok(await page.locator('#btnDictEditCancel').isVisible());

    await page.keyboard.type('dokker');
    await page.click('#btnDictAdd');
    await waitToast(page, 'Term updated');
    assert.deepEqual((await rows(page))[0].slice(0, 4), ['Docker', 'dokker', 'manual', false]);
    assert.equal((await rows(page)).filter((r) => r[0] === 'Docker').length, 1);
    assert.deepEqual(await stored(page, 'dictDisabledBase'), ['Telegram']);
    assert.equal(await page.locator('#dictAddRow.editing, #dictAddCorrect.locked, #dictAddCorrect[readonly]').count(), 0);
    assert.deepEqual(await page.$eval('#btnDictAdd', (b) => [b.textContent, b.title]), ['+', 'Add term']);
  });

  it('keeps a personal edit open while its written form is empty, then saves it', async () => {
    const page = await openDictionary({ personal: [manual('Dokcer', ['докер'], { source: 'auto' })] });
    await rowOf(page, 'Dokcer').locator('.dict-icon-btn[title="Edit"]').click();
    await page.fill('#dictAddCorrect', '  ');
    await page.click('#btnDictAdd');
    await waitToast(page, 'Enter how to write the term');
    assert.equal(await page.locator('#dictAddRow.editing').count(), 1);
    await page.fill('#dictAddCorrect', 'Docker');
    await page.press('#dictAddHeard', 'Enter');
    await waitToast(page, 'Term updated');
    await eventually(async () => (await stored(page, 'personalDict')).map((e) => [e.correct, e.heard, e.source]),
      [['Docker', ['докер'], 'auto']]);
  });

  it('lets Escape end a running edit first, then close the view, then fold the panel', async () => {
    const page = await openDictionary();
    await rowOf(page, 'Telegram').locator('.dict-icon-btn[title="Edit"]').click();
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#dictAddRow.editing').count(), 0);
    assert.deepEqual([await page.inputValue('#dictAddHeard'), await page.inputValue('#dictAddCorrect')], ['', '']);
    assert.equal(await page.locator('#view-dictionary.show').count(), 1);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#view-dictionary.show').count(), 0);
    assert.equal(await page.locator('#capsule.expanded').count(), 1);
    await page.keyboard.press('Escape');
    await page.locator('#capsule:not(.expanded)').waitFor();
  });

  it('ends an edit when the view closes and when the edited term is deleted', async () => {
    const page = await openDictionary({ personal: [manual('Vite')] });
    await rowOf(page, 'Vite').locator('.dict-icon-btn[title="Edit"]').click();
    await page.click('#btnDictClose');
    await page.click('#btnDict');
    assert.equal(await page.locator('#dictAddRow.editing').count(), 0);
    await rowOf(page, 'Vite').locator('.dict-icon-btn[title="Edit"]').click();
    await rowOf(page, 'Vite').locator('.dict-icon-btn.danger').click();
    assert.equal(await page.locator('#dictAddRow.editing').count(), 0);
    assert.equal(await page.inputValue('#dictAddCorrect'), '');
  });

  // A change in the first moments after start-up, while the stored lists are still being read, waits for them:
  // saving before would write a list without the stored entries.
  const earlyChanges = [
    ['an added term', async (page) => {
      await page.fill('#dictAddCorrect', 'Tolvar');
      await page.click('#btnDictAdd');
    }, ['Tolvar', 'Vite']],
    ['an imported file', (page) => page.setInputFiles('#dictImportFile', {
      name: 'd.json', mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify({ version: 1, personal: [{ correct: 'Tolvar', heard: ['толвар'] }] })),
    }), ['Vite', 'Tolvar']],
  ];
  for (const [name, change, expected] of earlyChanges) {
    it(`${name} before the stored lists are read waits for them and keeps the stored entries`, async () => {
      const page = await harness.open({
        store: { personalDict: JSON.stringify([manual('Vite')]), dictDisabledBase: JSON.stringify(['Docker']) },
        held: ['personalDict', 'dictDisabledBase'],
        answers: { load_dictionary: { version: 1, entries: BASE } },
      }, { width: 360, height: 560 });
      await page.click('#capsule');
      await page.click('#btnDict');
      await page.locator('#view-dictionary.show').waitFor();
      await change(page);
      await page.waitForTimeout(200);
      const listSaves = async () => (await hostCalls(page, 'save_setting'))
        .filter((c) => c.args.key === 'personalDict' || c.args.key === 'dictDisabledBase');
      assert.deepEqual(await listSaves(), [], 'nothing is saved before the read');
      await page.evaluate(() => {
        window.__fakeHost.release('personalDict');
        window.__fakeHost.release('dictDisabledBase');
      });
      await eventually(async () => (await stored(page, 'personalDict')).map((e) => e.correct), expected);
      assert.deepEqual(await stored(page, 'dictDisabledBase'), ['Docker']);
      await eventually(async () => (await rows(page)).filter((r) => expected.includes(r[0])).length, 2);
    });
  }

  it('keeps a change for this run when the store refuses it', async () => {
    const page = await openDictionary({ failing: ['save_setting'] });
    await page.fill('#dictAddCorrect', 'Murmelo');
    await page.click('#btnDictAdd');
    await waitToast(page, 'Term added');
    assert.equal((await rows(page))[0][0], 'Murmelo');
  });
});

describe('export and import', () => {
  const personal = [manual('Murmelo', ['мурмело'], { source: 'auto', count: 2, lastUsed: 7 })];

  it('hands murmelo-dictionary.json to the host\'s save dialog and says saved only when it was', async () => {
    const page = await openDictionary({ personal, disabledBase: ['Docker'] });
    const outcomes = [
      ['/home/u/Downloads/murmelo-dictionary.json', ['Dictionary exported', 'success']],
      // Cancelled in the dialog: nothing to say.
      [null, ['', '']],
    ];
    for (const [answer, toast] of outcomes) {
      await page.evaluate((a) => {
        window.__fakeHost.answers.save_text_file = a;
        window.__fakeHost.clearCalls();
        document.getElementById('toast').textContent = '';
        document.getElementById('toast').className = 'toast';
      }, answer);
      await page.click('#btnDictExport');
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_text_file'));
      await page.waitForTimeout(100);
      assert.deepEqual(await page.evaluate(() => {
        const el = document.getElementById('toast');
        return [el.textContent, el.className.replace(/^toast ?(show ?)?/, '')];
      }), toast, String(answer));
      const [{ args }] = await hostCalls(page, 'save_text_file');
      assert.deepEqual({ ...args, text: undefined }, { title: 'Export dictionary', fileName: 'murmelo-dictionary.json',
        text: undefined });
      const file = JSON.parse(args.text);
      assert.match(file.exportedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.deepEqual({ ...file, exportedAt: 'iso' }, { version: 1, exportedAt: 'iso', personal, disabledBase: ['Docker'] });
      assert.deepEqual(await hostCalls(page, 'write_clipboard'), []);
    }
  });

  it('copies the file\'s text when it cannot be saved, and reports when the copy fails too', async () => {
    const page = await openDictionary({ personal });
    await page.evaluate(() => { window.__fakeHost.answers.save_text_file = { error: 'save: no space left' }; });
    await page.click('#btnDictExport');
    await waitToast(page, 'JSON copied to clipboard');
    const [{ args }] = await hostCalls(page, 'write_clipboard');
    assert.deepEqual(JSON.parse(args.text).personal, personal);
    await page.evaluate(() => { window.__fakeHost.answers.write_clipboard = { error: 'clipboard: busy' }; });
    await page.click('#btnDictExport');
    await waitToast(page, 'Failed to export');
  });

  it('imports a chosen file, also the same file again, with its switched-off base terms', async () => {
    const page = await openDictionary({ personal: [manual('Vite')] });
    const file = {
      name: 'murmelo-dictionary.json', mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify({ version: 1, personal, disabledBase: ['Kubernetes'] })),
    };
    await page.setInputFiles('#dictImportFile', file);
    await waitToast(page, 'Imported: +1');
    assert.deepEqual((await rows(page)).map((r) => r.slice(0, 4)), [
      ['Vite', null, 'manual', false], ['Murmelo', 'мурмело', 'auto', false],
      ['Docker', 'докер, доккер', 'base', false], ['Kubernetes', 'кубер', 'base', true], ['Telegram', 'телеграм', 'base', false],
    ]);
    assert.deepEqual(await stored(page, 'dictDisabledBase'), ['Kubernetes']);
    assert.deepEqual((await stored(page, 'personalDict'))[1], personal[0]);
    assert.equal(await page.inputValue('#dictImportFile'), '');
    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await page.setInputFiles('#dictImportFile', file);
    await waitToast(page, 'Imported: +0');
  });

  it('refuses a file that is no JSON, or holds no dictionary, and changes nothing; the button opens the picker', async () => {
    const page = await openDictionary({ personal: [manual('Vite')] });
    const cases = [['{"personal": [', 'Invalid JSON'], ['{"terms": []}', 'No dictionary in file']];
    for (const [text, message] of cases) {
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      await page.setInputFiles('#dictImportFile', { name: 'd.json', mimeType: 'application/json', buffer: Buffer.from(text) });
      await waitToast(page, message);
    }
    assert.deepEqual((await stored(page, 'personalDict')), [manual('Vite')]);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btnDictImport')]);
    assert.equal(chooser.isMultiple(), false);
  });
});
