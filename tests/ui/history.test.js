// The history view and its store: cards with their labels, paste and copy from a card, clearing, and adding
// entries up to the limit.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hostCalls, useHarness } from './helpers/browser.js';
import { eventually } from './helpers/eventually.js';
import { callPage, pageState } from './helpers/page-hooks.js';

const harness = useHarness();

const MIN = 60_000;
const entries = (now) => [
  { text: 'Ship the release today.', raw_text: 'ship the release today', lang: 'en', mode: 'bullets', ts: now - 5 * MIN },
  { text: '', raw_text: '', lang: 'en', mode: 'poetry', ts: now - 90 * MIN },
  { text: 'Old one.', raw_text: '', lang: 'ru', ts: new Date(2026, 0, 9, 12).getTime() },
];

async function openHistory(hostOptions = {}) {
  const page = await harness.open({ store: { history: JSON.stringify(entries(Date.now())) }, ...hostOptions });
  await page.click('#capsule');
  await page.click('#btnHistory');
  await page.locator('#view-history.show').waitFor();
  await page.locator('.hist-item').first().waitFor();
  return page;
}

const cards = (page) => page.$$eval('.hist-item', (items) => items.map((item) => [
  item.querySelector('.hist-item-text').textContent,
  item.querySelector('.hist-item-mode')?.textContent ?? null,
  item.querySelector('.hist-item-time').textContent,
]));
const toastText = (page) => page.locator('#toast').textContent();

describe('history view', () => {
  it('lists the entries newest first with text, mode label and age, and redraws them in a new language', async () => {
    const page = await openHistory();
    assert.deepEqual(await cards(page), [
      ['Ship the release today.', 'Key Points', '5 min ago'],
      ['(empty)', 'poetry', '1 h ago'],
      ['Old one.', null, '09.01'],
    ]);
    await callPage(page, 'personal/interface-language.js', 'setUiLang', 'ru');
    await page.waitForFunction(() => document.querySelector('.hist-item-time')?.textContent === '5 мин назад');
    assert.deepEqual((await cards(page)).map((c) => c[1]), ['Главное', 'poetry', null]);
  });

  it('copies a card\'s text and stays open', async () => {
    const page = await openHistory();
    await page.hover('.hist-item >> nth=0');
    await page.click('.hist-item >> nth=0 >> .hist-item-copy');
    assert.deepEqual((await hostCalls(page, 'write_clipboard')).map((c) => c.args), [{ text: 'Ship the release today.' }]);
    assert.equal(await toastText(page), 'Copied');
    assert.deepEqual(await hostCalls(page, 'paste_text'), []);
    assert.equal(await page.locator('#capsule.expanded').count(), 1);
  });

  it('pastes a card\'s text after collapsing, without touching the last pasted text', async () => {
    const page = await openHistory();
    await page.click('.hist-item >> nth=0');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'paste_text'));
    assert.deepEqual((await hostCalls(page, 'paste_text')).map((c) => c.args),
      [{ text: 'Ship the release today.', fromPanel: false }]);
    assert.equal(await page.locator('#capsule.expanded').count(), 0);
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Pasted');
    assert.equal(await pageState(page, 'lastInserted'), '');
  });

  it('reports a refused paste and a refused copy', async () => {
    const page = await openHistory({ failing: ['paste_text', 'write_clipboard'] });
    await page.hover('.hist-item >> nth=1');
    await page.click('.hist-item >> nth=1 >> .hist-item-copy');
    await eventually(() => toastText(page), 'Failed to copy');
    await page.click('.hist-item >> nth=1');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Failed to paste');
  });

  it('clears the history, also an empty one, and shows the empty block', async () => {
    const page = await openHistory();
    await page.click('#btnHistClear');
    await page.locator('.hist-empty').waitFor();
    assert.equal(await page.evaluate(() => window.__fakeHost.store.history), '[]');
    assert.equal(await page.innerHTML('.hist-empty'), 'History is empty.<br>Dictated text will appear here.');
    assert.equal(await toastText(page), 'History cleared');
    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await page.click('#btnHistClear');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'History cleared');
  });
});

describe('adding to the history', () => {
  it('keeps the newest 50 entries and starts afresh over a damaged store', async () => {
    const page = await harness.open({ store: { history: '{"not":"a list"}', aiMode: 'formal' } });
    const stored = await page.evaluate(async () => {
      const { pushHistory } = await import('/personal/history.js');
      for (let i = 1; i <= 51; i += 1) await pushHistory({ text: `t${i}`, raw_text: `r${i}`, lang: 'en' });
      await pushHistory({});
      return JSON.parse(window.__fakeHost.store.history);
    });
    assert.equal(stored.length, 50);
    assert.deepEqual(stored.slice(0, 2).map(({ ts, ...rest }) => rest), [
      { text: '', raw_text: '', lang: '', mode: 'formal' },
      { text: 't51', raw_text: 'r51', lang: 'en', mode: 'formal' },
    ]);
    assert.equal(stored.at(-1).text, 't3');
  });

  it('never fails to its caller when the store refuses', async () => {
    const page = await harness.open({ failing: ['save_setting'] });
    assert.equal(await page.evaluate(async () => {
      const { pushHistory } = await import('/personal/history.js');
      await pushHistory({ text: 'x' });
      return 'done';
    }), 'done');
  });
});
