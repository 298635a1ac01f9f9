import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { readSettings, readStoredValue, SETTING_DEFAULTS, SETTING_KEYS } from '../../page/personal/settings-values.js';

const reader = (stored, failAt) => {
  const asked = [];
  const get = async (key) => {
    asked.push(key);
    if (key === failAt) throw new Error('store unreadable');
    return stored[key] ?? null;
  };
  return { get, asked };
};

describe('readSettings', () => {
  it('gives the defaults for a fresh store, reading in the fixed order', async () => {
    const { get, asked } = reader({});
    const result = await readSettings(get);
    assert.deepEqual(result, { values: { ...SETTING_DEFAULTS }, migrated: false, error: null });
    assert.deepEqual(asked, [...SETTING_KEYS]);
    assert.deepEqual(SETTING_KEYS, ['aiMode', 'language', 'hotkey', 'customPrompt', 'accentRgb', 'theme',
      'translate', 'translateLang', 'forceTechContext', 'enterAfterPaste',
      'hotkeyMode', 'hideFromClipboardHistory', 'microphone', 'microphoneName']);
  });

  it('renames the old key-points mode and asks for it to be saved', async () => {
    const { values, migrated } = await readSettings(reader({ aiMode: 'summary' }).get);
    assert.equal(values.aiMode, 'bullets');
    assert.equal(migrated, true);
  });

  it('keeps defaults for everything after a failing read', async () => {
    const stored = { aiMode: 'formal', language: 'ru', hotkey: 'Alt+F9', theme: 'light' };
    const { values, error } = await readSettings(reader(stored, 'hotkey').get);
    assert.match(String(error), /store unreadable/);
    assert.equal(values.aiMode, 'formal');
    assert.equal(values.language, 'ru');
    assert.equal(values.hotkey, SETTING_DEFAULTS.hotkey);
    assert.equal(values.theme, 'dark');
  });
});

describe('readStoredValue', () => {
  const cases = [
    ['empty text is the default', 'aiMode', '', 'clean'],
    ['null is the default', 'translateLang', null, 'en'],
    ['"true" is on', 'translate', 'true', true],
    ['"false" is off', 'translate', 'false', false],
    ['any other text is off', 'forceTechContext', 'TRUE', false],
    ['"1" is off', 'translate', '1', false],
    ['empty boolean is the default', 'translate', '', false],
    ['a switch that is on by default stays on until stored off', 'hideFromClipboardHistory', null, true],
    ['text kept as it stands', 'customPrompt', '  keep spaces ', '  keep spaces '],
    ['a known hotkey way', 'hotkeyMode', 'toggle', 'toggle'],
    ['an unknown hotkey way is holding', 'hotkeyMode', 'Toggle', 'hold'],
  ];
  for (const [name, key, stored, expected] of cases) {
    it(name, () => assert.equal(readStoredValue(key, stored), expected));
  }
});
