import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { comboFromKey, mainKeyName } from '../../page/personal/hotkey-keys.js';

describe('mainKeyName', () => {
  const cases = [
    ['letter key by its physical code, whatever the layout', 'KeyK', 'л', 'K'],
    ['space bar', 'Space', ' ', 'Space'],
    ['F-keys keep their names', 'F12', 'F12', 'F12'],
    ['F13 is not one of them', 'F13', 'F13', 'F13'],
    ['space character on another key', 'Unidentified', ' ', 'Space'],
    ['single character upper-cased', 'Digit1', '!', '!'],
    ['single letter from an unusual code', '', 'q', 'Q'],
    ['named key', 'Enter', 'Enter', 'Enter'],
    ['arrow', 'ArrowUp', 'ArrowUp', 'ArrowUp'],
    ['escape is an ordinary key here', 'Escape', 'Escape', 'Escape'],
  ];
  for (const [name, code, key, expected] of cases) {
    it(name, () => assert.equal(mainKeyName(code, key), expected));
  }
});

describe('comboFromKey', () => {
  it('orders modifiers Ctrl, Shift, Alt, Super', () => {
    const combo = comboFromKey({ key: 'k', code: 'KeyK', ctrlKey: true, shiftKey: true, altKey: true, metaKey: true });
    assert.equal(combo, 'Ctrl+Shift+Alt+Super+K');
  });

  it('builds Ctrl+Shift+Space', () => {
    assert.equal(comboFromKey({ key: ' ', code: 'Space', ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+Space');
  });

  it('gives nothing for a modifier pressed alone', () => {
    for (const key of ['Control', 'Shift', 'Alt', 'Meta']) {
      assert.equal(comboFromKey({ key, code: `${key}Left`, altKey: key === 'Alt' }), null, key);
    }
  });

  it('takes a key without modifiers', () => {
    assert.equal(comboFromKey({ key: 'F8', code: 'F8' }), 'F8');
  });
});
