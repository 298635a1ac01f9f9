// Correction learning in the page with a fake host: each outcome of a pass from the learn hotkey and the learn
// button, promotion at the second sighting, the quarantine's ageing at start-up and the console object.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hostCalls, useHarness } from './helpers/browser.js';
import { dictionariesLoaded, learnFromHotkey } from './helpers/dictionary-page.js';

const harness = useHarness();

const DAY = 24 * 60 * 60 * 1000;
const stored = (page, key) => page.evaluate((k) => JSON.parse(window.__fakeHost.store[k] ?? 'null'), key);

async function open(hostOptions, viewport) {
  const page = await harness.open(hostOptions, viewport);
  await dictionariesLoaded(page);
  // Every toast text in order, also those a later toast replaces at once.
  await page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver(() => window.__toasts.push(document.getElementById('toast').textContent))
      .observe(document.getElementById('toast'), { childList: true });
  });
  return page;
}

describe('a learning pass', () => {
  it('asks for a dictation first, then for a copied correction, and finds no change or no term edit', async () => {
    const page = await open({});
    assert.deepEqual(await learnFromHotkey(page, 'запусти Docker'), ['Dictate some text first', 'error']);
    assert.deepEqual(await hostCalls(page, 'read_clipboard_text'), []);

    // The host's insert-text event pastes, and what it pastes is what the next pass compares with.
    await page.evaluate(() => window.__fakeHost.emit('insert-text', '  запусти докер контейнер '));
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'paste_text'));
    const cases = [
      [null, ['Copy the corrected text (Ctrl+C)', 'error']],
      [' \n ', ['Copy the corrected text (Ctrl+C)', 'error']],
      [{ error: 'clipboard: no text' }, ['Copy the corrected text (Ctrl+C)', 'error']],
      ['запусти докер контейнер\n', ['No changes found', '']],
      ['Запусти Докер контейнер.', ['No term edits found', '']],
      ['запусти докерр контейнер', ['No term edits found', '']],
      ['запусти ещё один контейнер', ['No term edits found', '']],
    ];
    for (const [clipboard, outcome] of cases) {
      assert.deepEqual(await learnFromHotkey(page, clipboard), outcome, JSON.stringify(clipboard));
    }
    assert.equal(await stored(page, 'dictQuarantine'), null);
  });

  it('quarantines a replacement, promotes it from the learn button and shows it in the open view', async () => {
    const page = await open({ store: { personalDict: JSON.stringify([{ correct: 'Vite', heard: [] }]) } },
      { width: 360, height: 560 });
    await page.evaluate(() => window.muDict.setLast('запусти докер контейнер'));
    assert.deepEqual(await learnFromHotkey(page, '«запусти Docker контейнер»'),
      ['Quarantined: 1 (repeat to memorize)', '']);
    const [queued] = await stored(page, 'dictQuarantine');
    assert.deepEqual({ ...queued, lastSeen: Math.abs(queued.lastSeen - Date.now()) < 60_000 },
      { heard: 'докер', correct: 'Docker', count: 1, lastSeen: true });

    await page.click('#capsule');
    await page.click('#btnDict');
    await page.locator('#view-dictionary.show').waitFor();
    await page.click('#btnDictLearn');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Learned: +1');
    assert.equal(await page.locator('#toast.success').count(), 1);
    assert.deepEqual(await stored(page, 'dictQuarantine'), []);
    const [promoted] = await stored(page, 'personalDict');
    assert.deepEqual({ ...promoted, lastUsed: typeof promoted.lastUsed }, {
      correct: 'Docker', heard: ['докер'], source: 'auto', disabled: false, count: 0, lastUsed: 'number',
    });
    assert.deepEqual(await page.$$eval('.dict-item', (items) => items.map((i) => [
      i.querySelector('.dict-correct').textContent, i.querySelector('.dict-badge').textContent])),
    [['Docker', 'auto'], ['Vite', 'manual']]);

    // A later correction to a known term only teaches it one more heard form.
    await page.evaluate(() => window.muDict.setLast('подними доккер'));
    assert.deepEqual(await learnFromHotkey(page, 'подними DOCKER'), ['Quarantined: 0 (repeat to memorize)', '']);
    assert.deepEqual((await stored(page, 'personalDict'))[0].heard, ['докер', 'доккер']);
    assert.deepEqual(await stored(page, 'dictQuarantine'), []);
    assert.match(await page.evaluate(() => window.muDict.terms('email')), /List: Docker, Vite\.$/);
  });
});

describe('a personal dictionary that could not be read', () => {
  const personal = JSON.stringify([{ correct: 'Vite', heard: ['вит'], source: 'manual', disabled: false, count: 0 }]);
  const quarantine = () => JSON.stringify([{ heard: 'докер', correct: 'Docker', count: 1, lastSeen: Date.now() }]);
  const savedKeys = async (page) => (await hostCalls(page, 'save_setting')).map((c) => c.args.key);

  it('is not written over by a learning pass, which tells the user once', async () => {
    const page = await open({ store: { personalDict: personal, dictQuarantine: quarantine() },
      unreadable: ['personalDict'] });
    for (const [pasted, edited] of [['запусти докер', 'запусти Docker'], ['подними кубер', 'подними Kubernetes']]) {
      await page.evaluate((text) => window.muDict.setLast(text), pasted);
      await learnFromHotkey(page, edited);
    }
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'save_setting').length >= 2);
    assert.deepEqual(await savedKeys(page), ['dictQuarantine', 'dictQuarantine']);
    assert.equal(await page.evaluate(() => window.__fakeHost.store.personalDict), personal);
    const warnings = await page.evaluate(() => window.__toasts);
    assert.deepEqual(warnings.filter((text) => text === 'Saved data unreadable — changes not saved').length, 1);
  });

  it('once the store reads again, the next pass works on the stored lists and saves them', async () => {
    const page = await open({ store: { personalDict: personal, dictQuarantine: quarantine() },
      unreadable: ['personalDict', 'dictQuarantine'] });
    await page.evaluate(() => window.muDict.setLast('запусти докер'));
    await learnFromHotkey(page, 'запусти Docker');
    assert.deepEqual(await savedKeys(page), []);
    await page.evaluate(() => {
      window.__fakeHost.readable('personalDict');
      window.__fakeHost.readable('dictQuarantine');
    });
    // The stored quarantine has seen this pair once: the second sighting promotes it next to the stored term.
    assert.deepEqual(await learnFromHotkey(page, 'запусти Docker'), ['Learned: +1', 'success']);
    await page.waitForFunction(() => window.__fakeHost.store.dictQuarantine === '[]');
    assert.deepEqual((await stored(page, 'personalDict')).map((e) => e.correct).sort(), ['Docker', 'Vite']);
  });

  it('when damaged, is kept aside before the learnt term starts a new one', async () => {
    const page = await open({ store: { personalDict: '[{"correct": "Vi', dictQuarantine: quarantine() } });
    await page.evaluate(() => window.muDict.setLast('запусти докер'));
    assert.deepEqual(await learnFromHotkey(page, 'запусти Docker'), ['Learned: +1', 'success']);
    await page.waitForFunction(() => window.__fakeHost.store.dictQuarantine === '[]');
    assert.deepEqual(await savedKeys(page), ['personalDict.damaged', 'personalDict', 'dictQuarantine']);
    assert.equal(await page.evaluate(() => window.__fakeHost.store['personalDict.damaged']), '[{"correct": "Vi');
    assert.deepEqual((await stored(page, 'personalDict')).map((e) => e.correct), ['Docker']);
  });
});

describe('the quarantine at start-up', () => {
  it('drops entries last seen 90 days ago or more and keeps younger ones', async () => {
    const now = Date.now();
    const quarantine = [
      { heard: 'кубер', correct: 'Kubernetes', count: 1, lastSeen: now - 89 * DAY },
      { heard: 'докер', correct: 'Docker', count: 1, lastSeen: now - 91 * DAY },
      { heard: 'вит', correct: 'Vite', count: 1 },
    ];
    const page = await open({ store: { dictQuarantine: JSON.stringify(quarantine) } });
    await page.waitForFunction(() => JSON.parse(window.__fakeHost.store.dictQuarantine).length === 1);
    assert.deepEqual(await stored(page, 'dictQuarantine'), [quarantine[0]]);
    assert.deepEqual(await page.evaluate(() => window.muDict.quarantine()), [quarantine[0]]);
  });

  it('leaves a fresh quarantine unsaved, and starts empty over a damaged one', async () => {
    const fresh = [{ heard: 'кубер', correct: 'Kubernetes', count: 1, lastSeen: Date.now() }];
    const page = await open({ store: { dictQuarantine: JSON.stringify(fresh) } });
    assert.deepEqual(await page.evaluate(() => window.muDict.quarantine()), fresh);
    assert.deepEqual(await hostCalls(page, 'save_setting'), []);
    const damaged = await open({ store: { dictQuarantine: '{"heard":' } });
    assert.deepEqual(await damaged.evaluate(() => window.muDict.quarantine()), []);
  });
});

describe('muDict', () => {
  it('gives the learnable pairs of two texts and the stored lists without storing anything', async () => {
    const page = await open({ store: { dictDisabledBase: '["Docker"]' } });
    assert.deepEqual(await page.evaluate(() => window.muDict.diff('поставь реакт и гит хаб', 'поставь React и GitHub')),
      [{ heard: 'реакт', correct: 'React' }]);
    assert.deepEqual(await page.evaluate(() => [window.muDict.personal(), window.muDict.disabledBase()]), [[], ['Docker']]);
    assert.equal(await page.evaluate(() => window.muDict.terms()), '');
    assert.deepEqual(await hostCalls(page, 'save_setting'), []);
  });
});
