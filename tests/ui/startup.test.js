// Start-up order, the settings it loads, the interface language and its switching, and the page's policy.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hostCalls, useHarness } from './helpers/browser.js';
import { eventually } from './helpers/eventually.js';
import { pageState } from './helpers/page-hooks.js';

const harness = useHarness();

const RU_CONFIG = {
  region: 'ru', workerUrl: 'http://127.0.0.1:8787', siteUrl: 'https://murmelo.ru',
  supabaseUrl: 'http://127.0.0.1:54321', supabaseKey: 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT',
};

describe('start-up', () => {
  it('runs in order: configuration, language, settings, session, listeners, with nothing stored on a first start', async () => {
    const page = await harness.open();
    // The last steps (dictionaries, quarantine) finish after the page has loaded.
    const names = async () => (await hostCalls(page)).filter((c) => c.kind !== 'window')
      .map((c) => (c.name === 'get_setting' ? `get:${c.args.key}` : `${c.kind}:${c.name}`));
    await eventually(names, [
      'command:get_app_config',
      'get:uiLang',
      'get:aiMode', 'get:language', 'get:hotkey', 'get:customPrompt', 'get:accentRgb', 'get:theme',
      'get:translate', 'get:translateLang', 'get:forceTechContext', 'get:enterAfterPaste', 'get:hotkeyMode',
      'get:hideFromClipboardHistory', 'get:microphone', 'get:microphoneName',
      'get:sb_access', 'get:sb_refresh',
      // the settings controls: the desktop's own autostart entry
      'command:get_autostart',
      'listen:hotkey-pressed', 'listen:hotkey-released', 'listen:insert-text', 'listen:open-settings',
      'listen:learn-correction', 'listen:microphone-lost',
      // the descriptions of the shortcuts, for a desktop that binds them in a dialog of its own
      'listen:shortcuts-bound', 'command:describe_shortcuts',
      'command:get_desktop_notices',
      'command:load_dictionary', 'get:personalDict', 'get:dictDisabledBase', 'get:dictQuarantine',
      // last, the microphone warm-up, which first asks whether the host records the microphone itself
      'command:host_records_microphone',
    ]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('starts a fresh store with the defaults', async () => {
    const page = await harness.open();
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.mode-btn.active')]
      .map((b) => b.dataset.mode)), ['clean']);
    assert.equal(await page.inputValue('#langSelect'), '');
    assert.equal(await page.locator('#hotkeyDisplay').textContent(), 'Ctrl+Shift+Space');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent-rgb')),
      '255,122,26');
    assert.equal(await page.locator('#translateToggle.on').count(), 0);
    assert.equal(await page.inputValue('#translateLang'), 'en');
    assert.equal(await page.locator('#techctxChip.on').count(), 0);
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.locator('#recHint').innerHTML(),
      'Hold <strong>Ctrl+Shift+Space</strong><br>Space or click — start/stop');
    await page.close();
  });

  it('moves the old key-points mode to its new name and stores it', async () => {
    const page = await harness.open({ store: { aiMode: 'summary' } });
    assert.equal(await pageState(page, 'aiMode'), 'bullets');
    assert.ok(await page.locator('.mode-btn.active[data-mode="bullets"]').count());
    await page.waitForFunction(() => window.__fakeHost.store.aiMode === 'bullets');
    await page.close();
  });

  it('keeps going with the defaults when the configuration cannot be read', async () => {
    const page = await harness.open({ failing: ['get_app_config'], store: { theme: 'light' } });
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    assert.equal(await pageState(page, 'siteUrl'), 'https://murmelo.app');
    await page.close();
  });

  it('shows the hotkey as text, never as markup', async () => {
    const page = await harness.open({ store: { hotkey: '<img src=x>' } });
    assert.equal(await page.locator('#recHint img').count(), 0);
    assert.equal(await page.locator('#recHint strong').textContent(), '<img src=x>');
    await page.close();
  });

  it('loads its fonts and breaks no rule of its content security policy', async () => {
    const page = await harness.open();
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
    });
    assert.ok(fonts.includes('Manrope'), `loaded fonts: ${fonts}`);
    const violations = page.errors.filter((e) => /Content Security Policy/i.test(String(e)));
    assert.deepEqual(violations, []);
    await page.close();
  });
});

describe('interface language', () => {
  const firstStarts = [
    ['a ru build with an empty store starts in Russian', { answers: { get_app_config: RU_CONFIG } }, 'ru'],
    ['a global build with an empty store starts in English', {}, 'en'],
    ['a stored choice beats the region', { answers: { get_app_config: RU_CONFIG }, store: { uiLang: 'en' } }, 'en'],
    ['a stored "de" gives English', { store: { uiLang: 'de' } }, 'en'],
    ['an unreadable setting falls back to the region', {
      answers: { get_app_config: RU_CONFIG, get_setting: { error: 'store locked' } },
    }, 'ru'],
  ];
  for (const [name, options, lang] of firstStarts) {
    it(name, async () => {
      const page = await harness.open(options);
      assert.equal(await page.getAttribute('html', 'lang'), lang);
      assert.equal(await page.inputValue('#uiLangSelect'), lang);
      assert.equal(await page.locator('.mode-btn[data-mode="bullets"] .mode-name').textContent(),
        lang === 'ru' ? 'Главное' : 'Key Points');
      assert.deepEqual(await hostCalls(page, 'save_setting'), [], 'a first start stores nothing');
      await page.close();
    });
  }

  it('switching redraws static and page-drawn texts at once and stores the choice', async () => {
    const page = await harness.open();
    await page.click('#capsule');
    await page.locator('#capsule.expanded').waitFor();
    await page.click('#btnSettings');
    await page.selectOption('#uiLangSelect', 'ru');
    await page.waitForFunction(() => window.__fakeHost.store.uiLang === 'ru');
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    assert.equal(await page.locator('#view-settings .overlay-title').textContent(), 'Настройки');
    assert.equal(await page.getAttribute('#btnHistory', 'title'), 'История');
    assert.equal(await page.getAttribute('#customInput', 'placeholder'),
      'Например: переведи на английский и исправь стиль...');
    assert.equal(await page.locator('#recHint').innerHTML(),
      'Зажмите <strong>Ctrl+Shift+Space</strong><br>Пробел или клик — старт/стоп');
    await page.selectOption('#uiLangSelect', 'en');
    assert.equal(await page.locator('.mode-btn[data-mode="none"] .mode-name').textContent(), 'Verbatim');
    assert.equal(await page.locator('#uiLangSelect option[value="ru"]').textContent(), 'Русский');
    await page.close();
  });

  it('with the error bar shown, switching shows the retry hint and leaves the pill label alone', async () => {
    const page = await harness.open();
    await page.evaluate(async () => {
      const { setErrorMessage } = await import('/shared/error-message.js');
      setErrorMessage({ key: 'err.timeout' });
      document.getElementById('errorBar').classList.add('show');
      document.getElementById('idleLabel').textContent = 'kept';
      const { setUiLang } = await import('/personal/interface-language.js');
      setUiLang('ru');
    });
    assert.equal(await page.locator('#recHint').textContent(), 'Ошибка сети. Нажмите «Повторить».');
    assert.equal(await page.locator('#idleLabel').textContent(), 'kept');
    // The bar's own message is said again in the new language.
    assert.equal(await page.locator('#errorMsg').textContent(), 'Сервер не ответил вовремя');
    await page.close();
  });
});
