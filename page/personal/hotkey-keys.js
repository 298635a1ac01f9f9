// Turning key presses into hotkey texts such as "Ctrl+Shift+Space". No DOM here.

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);

export const isModifierKey = (key) => MODIFIER_KEYS.has(key);

/** The main key's name: from the physical key where it is unambiguous, else from the reported key. */
export function mainKeyName(code, key) {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (code === 'Space') return 'Space';
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  if (key === ' ') return 'Space';
  if (Array.from(key).length === 1) return key.toUpperCase();
  return key;
}

/** The combination of a key press, modifiers in the fixed order Ctrl, Shift, Alt, Super; null for a bare modifier. */
export function comboFromKey({ key, code, ctrlKey, shiftKey, altKey, metaKey }) {
  if (isModifierKey(key)) return null;
  const parts = [];
  if (ctrlKey) parts.push('Ctrl');
  if (shiftKey) parts.push('Shift');
  if (altKey) parts.push('Alt');
  if (metaKey) parts.push('Super');
  parts.push(mainKeyName(code ?? '', key ?? ''));
  return parts.join('+');
}
