// The settings view and the panel's controls: every control saves its key, theme and accent, hotkey recorder.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hostCalls, useHarness } from './helpers/browser.js';
import { pageState } from './helpers/page-hooks.js';

const harness = useHarness();

async function openSettings(hostOptions) {
  const page = await harness.open(hostOptions);
  await page.click('#capsule');
  await page.locator('#capsule.expanded').waitFor();
  await page.click('#btnSettings');
  await page.locator('#view-settings.show').waitFor();
  return page;
}

const stored = (page) => page.evaluate(() => ({ ...window.__fakeHost.store }));
const accentRgb = (page) =>
  page.evaluate(() => document.documentElement.style.getPropertyValue('--accent-rgb'));
const markedSwatch = (page) => page.evaluate(() => [...document.querySelectorAll('.swatch.on')].map((s) => s.dataset.rgb));

describe('panel controls save their settings at once', () => {
  const controls = [
    ['a mode chip', (page) => page.click('.mode-btn[data-mode="formal"]'), { aiMode: 'formal' }],
    ['the translate switch', (page) => page.click('#translateToggle'), { translate: 'true' }],
    ['the target language', (page) => page.selectOption('#translateLang', 'ja'), { translateLang: 'ja' }],
    ['the tech-context chip', (page) => page.click('#techctxChip'), { forceTechContext: 'true' }],
    ['the Enter-after-paste switch', async (page) => {
      await page.click('#btnSettings');
      await page.click('#enterAfterPasteToggle');
    }, { enterAfterPaste: 'true' }],
    ['the clipboard-history switch, on until switched off', async (page) => {
      await page.click('#btnSettings');
      await page.locator('#clipboardHistoryToggle.on[aria-checked="true"]').waitFor();
      await page.click('#clipboardHistoryToggle');
    }, { hideFromClipboardHistory: 'false' }],
    ["the hotkey's way", async (page) => {
      await page.click('#btnSettings');
      await page.selectOption('#hotkeyModeSelect', 'toggle');
      await page.waitForFunction(() => document.getElementById('recHint').textContent.startsWith('Press '));
    }, { hotkeyMode: 'toggle' }],
  ];
  for (const [name, act, expected] of controls) {
    it(name, async () => {
      const page = await harness.open();
      await page.click('#capsule');
      await page.locator('#capsule.expanded').waitFor();
      await act(page);
      await page.waitForFunction((e) => Object.entries(e).every(([k, v]) => window.__fakeHost.store[k] === v),
        expected);
      await page.close();
    });
  }

  it('the translate switch and tech chip flip back and mark their state', async () => {
    const page = await harness.open({ store: { translate: 'true', forceTechContext: 'yes' } });
    assert.ok(await page.locator('#translateToggle.on').count());
    assert.ok(await page.locator('#translateBar.on').count());
    assert.equal(await page.locator('#techctxChip.on').count(), 0, 'a stored text other than "true" reads as off');
    await page.click('#capsule');
    await page.locator('#capsule.expanded').waitFor();
    await page.click('#translateToggle');
    await page.waitForFunction(() => window.__fakeHost.store.translate === 'false');
    assert.equal(await page.locator('#translateBar.on').count(), 0);
    assert.equal(await pageState(page, 'translate'), false);
    await page.close();
  });
});

describe('settings view', () => {
  it('saves the dictation language, empty meaning automatic', async () => {
    const page = await openSettings({ store: { language: 'ru' } });
    assert.equal(await page.inputValue('#langSelect'), 'ru');
    await page.selectOption('#langSelect', '');
    await page.waitForFunction(() => window.__fakeHost.store.language === '');
    assert.equal(await pageState(page, 'language'), '');
    await page.close();
  });

  it('shows the version', async () => {
    const page = await openSettings();
    assert.equal(await page.locator('#view-settings .version').textContent(), 'v1.0.0');
    await page.close();
  });

  it('the light theme swaps in darker accents while the chosen swatch keeps the mark', async () => {
    const page = await openSettings();
    await page.click('.swatch[data-rgb="200,240,96"]');
    assert.equal(await accentRgb(page), '200,240,96');
    await page.click('#themeLightBtn');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    assert.equal(await accentRgb(page), '74,138,0');
    assert.deepEqual(await markedSwatch(page), ['200,240,96']);
    assert.ok(await page.locator('#themeLightBtn.active').count());
    await page.click('#themeDarkBtn');
    assert.equal(await accentRgb(page), '200,240,96');
    await page.waitForFunction(() => window.__fakeHost.store.theme === 'dark');
    assert.equal((await stored(page)).accentRgb, '200,240,96');
    await page.close();
  });

  it('darkens a stored bright colour outside the table on the light theme', async () => {
    const page = await harness.open({ store: { theme: 'light', accentRgb: '240, 240, 240' } });
    assert.equal(await accentRgb(page), '125,125,125');
    assert.deepEqual(await markedSwatch(page), []);
    await page.close();
  });
});

describe('hotkey recorder', () => {
  it('records Ctrl+Shift+K, keeps listening through a lone modifier, and applies it', async () => {
    const page = await openSettings();
    await page.click('#hotkeyRecorder');
    assert.equal(await page.locator('#hotkeyDisplay').textContent(), 'Press a combination...');
    await page.keyboard.press('Alt');
    assert.ok(await page.locator('#hotkeyRecorder.listening').count());
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    await page.keyboard.press('KeyK');
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    assert.equal(await page.locator('#hotkeyDisplay').textContent(), 'Ctrl+Shift+K');
    assert.equal(await page.locator('#hotkeyRecorder.listening').count(), 0);
    assert.deepEqual(await hostCalls(page, 'update_hotkey'), [], 'nothing is registered before Apply');

    await page.click('#btnSaveSettings');
    await page.locator('#toast.show.success').waitFor();
    assert.equal(await page.locator('#toast').textContent(), 'Hotkey applied');
    assert.deepEqual((await hostCalls(page, 'update_hotkey')).map((c) => c.args), [{ hotkey: 'Ctrl+Shift+K' }]);
    assert.equal(await page.locator('#hotkey-badge').textContent(), 'Ctrl+Shift+K');
    assert.match(await page.locator('#recHint').innerHTML(), /<strong>Ctrl\+Shift\+K<\/strong>/);
    await page.close();
  });

  // Leaving the recorder ends its listening: the hotkey in force shows again, and the next key is not taken as a
  // combination but reaches what it was meant for (Escape closes the settings view).
  const leavings = [
    ['it loses the focus', (page) => page.focus('#langSelect')],
    ['the settings view closes', (page) => page.click('#btnSettingsClose')],
  ];
  for (const [name, leave] of leavings) {
    it(`stops listening when ${name}, and swallows no later key`, async () => {
      const page = await openSettings();
      await page.click('#hotkeyRecorder');
      assert.ok(await page.locator('#hotkeyRecorder.listening').count());
      await leave(page);
      assert.equal(await page.locator('#hotkeyRecorder.listening').count(), 0);
      assert.equal(await page.locator('#hotkeyDisplay').textContent(), 'Ctrl+Shift+Space');
      if (!(await page.locator('#view-settings.show').count())) await page.click('#btnSettings');
      await page.focus('#langSelect');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#view-settings.show').count(), 0, 'Escape closed the settings view');
      assert.equal(await pageState(page, 'hotkey'), 'Ctrl+Shift+Space');
      assert.equal(await page.locator('#hotkeyDisplay').textContent(), 'Ctrl+Shift+Space');
      await page.close();
    });
  }

  it('shows the host\'s error text when Apply fails', async () => {
    const page = await openSettings({ store: { uiLang: 'en' }, answers: { update_hotkey: { error: 'key taken' } } });
    await page.click('#btnSaveSettings');
    await page.locator('#toast.show.error').waitFor();
    assert.equal(await page.locator('#toast').textContent(), 'Hotkey error: key taken');
    await page.close();
  });
});

// A desktop that binds the shortcuts itself answers with its own triggers, or with a refusal; the page shows the
// trigger bound wherever it shows the hotkey, and tells the user what to do when there is none.
describe('the desktop\'s own binding of the shortcuts', () => {
  it('describes the shortcuts for the desktop\'s dialog in the interface language', async () => {
    const page = await harness.open({ store: { uiLang: 'ru' } });
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'describe_shortcuts'));
    const [call] = await hostCalls(page, 'describe_shortcuts');
    assert.deepEqual(call.args, {
      dictation: 'Диктовка: удерживайте, говорите, отпустите — текст вставится',
      learnCorrection: 'Запомнить исправление, сделанное после диктовки',
    });
    await page.close();
  });

  const answers = [
    ['another trigger', { outcome: 'bound', dictation: 'Super+D', learnCorrection: 'Ctrl+Shift+L' },
      { shown: 'Super+D', toast: null }],
    ['no trigger for dictation', { outcome: 'bound', dictation: '', learnCorrection: '' },
      { shown: 'no key bound by the desktop',
        toast: 'The desktop left dictation without a key: give it one in the desktop\'s keyboard settings' }],
    ['a dismissed dialog', { outcome: 'dismissed', dictation: '', learnCorrection: '' },
      { shown: 'Ctrl+Shift+Space',
        toast: 'The desktop bound no hotkey: apply the hotkey in the settings to be asked again' }],
  ];
  for (const [name, payload, { shown, toast }] of answers) {
    it(`shows ${name}`, async () => {
      const page = await openSettings({ store: { uiLang: 'en' } });
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'describe_shortcuts'));
      await page.evaluate((p) => window.__fakeHost.emit('shortcuts-bound', p), payload);
      await page.waitForFunction((s) => document.querySelector('#hotkeyDisplay').textContent === s, shown);
      assert.equal(await page.locator('#hotkey-badge').textContent(), shown);
      if (toast) {
        await page.locator('#toast.show.error').waitFor();
        assert.equal(await page.locator('#toast').textContent(), toast);
      } else {
        assert.equal(await page.locator('#toast.show').count(), 0);
      }
      await page.close();
    });
  }
});
