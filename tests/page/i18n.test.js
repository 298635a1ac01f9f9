import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { escapeHtml, I18N, lookupText, t } from '../../page/shared/i18n/index.js';
import { state } from '../../page/shared/state.js';

describe('string table', () => {
  it('holds the same keys in both languages, every text non-empty', () => {
    assert.deepEqual(Object.keys(I18N.ru).sort(), Object.keys(I18N.en).sort());
    for (const lang of ['ru', 'en']) {
      for (const [key, text] of Object.entries(I18N[lang])) assert.ok(text.trim(), `${lang} ${key} is empty`);
    }
  });

  it('uses the same placeholders in both languages', () => {
    const names = (text) => (text.match(/\{[a-z]+\}/g) ?? []).sort();
    for (const key of Object.keys(I18N.en)) assert.deepEqual(names(I18N.ru[key]), names(I18N.en[key]), key);
  });

  it('keeps markup only in the markup texts', () => {
    const markupKeys = new Set(['rec.hint', 'rec.hintToggle', 'hist.empty']);
    for (const lang of ['ru', 'en']) {
      for (const [key, text] of Object.entries(I18N[lang])) {
        assert.equal(/<[a-z]/i.test(text), markupKeys.has(key), `${lang} ${key}`);
      }
    }
  });
});

describe('lookupText', () => {
  const cases = [
    ['English text', ['en', 'toast.copied'], 'Copied'],
    ['Russian text', ['ru', 'toast.copied'], 'Скопировано'],
    ['empty language counts as English', ['', 'toast.copied'], 'Copied'],
    ['unknown language counts as English', ['de', 'toast.copied'], 'Copied'],
    ['placeholder filled', ['en', 'time.minAgo', { n: 5 }], '5 min ago'],
    ['placeholder without a value stays', ['en', 'time.minAgo'], '{n} min ago'],
    ['unknown key yields itself, unsubstituted', ['en', 'no.such.key', { key: 'k' }], 'no.such.key'],
    ['value inserted as it stands', ['en', 'toast.error', { msg: '$& {msg}' }], 'Error: $& {msg}'],
    ['hotkey hint has bold and a line break', ['en', 'rec.hint', { hotkey: 'Ctrl+Shift+Space' }],
      'Hold <strong>Ctrl+Shift+Space</strong><br>Space or click — start/stop'],
  ];
  for (const [name, args, expected] of cases) {
    it(name, () => assert.equal(lookupText(...args), expected));
  }

  it('falls back to Russian for a key only Russian has, and replaces every occurrence', () => {
    I18N.ru['test.onlyRu'] = '{n} из {n}';
    try {
      assert.equal(lookupText('en', 'test.onlyRu', { n: 3 }), '3 из 3');
    } finally {
      delete I18N.ru['test.onlyRu'];
    }
  });

  it('t follows the interface language of the page state', () => {
    const before = state.uiLang;
    try {
      state.uiLang = 'ru';
      assert.equal(t('mode.bullets.name'), 'Главное');
      state.uiLang = 'en';
      assert.equal(t('mode.bullets.name'), 'Key Points');
    } finally {
      state.uiLang = before;
    }
  });
});

describe('escapeHtml', () => {
  it('neutralises every markup character', () => {
    assert.equal(escapeHtml(`<img src=x onerror="a('b')">&`), '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;');
  });
});
