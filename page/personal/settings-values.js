// The page's settings as stored texts: keys, defaults and how stored texts read. No DOM here.

export const SETTING_DEFAULTS = Object.freeze({
  aiMode: 'clean',
  language: '',
  hotkey: 'Ctrl+Shift+Space',
  customPrompt: '',
  accentRgb: '255,122,26',
  theme: 'dark',
  translate: false,
  translateLang: 'en',
  forceTechContext: false,
  enterAfterPaste: false,
  hotkeyMode: 'hold',
  hideFromClipboardHistory: true,
  microphone: '',
  microphoneName: '',
});

/** Settings whose text is one of a few choices; any other stored text is the default. */
const CHOICES = Object.freeze({ hotkeyMode: ['hold', 'toggle'] });

const BOOLEAN_KEYS = new Set(['translate', 'forceTechContext', 'enterAfterPaste', 'hideFromClipboardHistory']);

/** The order in which the settings are read at start-up. */
export const SETTING_KEYS = Object.freeze(Object.keys(SETTING_DEFAULTS));

export const boolText = (on) => (on ? 'true' : 'false');

/** A stored text as the setting's value: absent or empty is the default; booleans are "true" or false. */
export function readStoredValue(key, stored) {
  if (stored === null || stored === undefined || stored === '') return SETTING_DEFAULTS[key];
  if (BOOLEAN_KEYS.has(key)) return stored === 'true';
  if (CHOICES[key] && !CHOICES[key].includes(stored)) return SETTING_DEFAULTS[key];
  return String(stored);
}

/**
 * Reads every setting through `get` in order. A failing read stops the reading: what was not read keeps its
 * default. Returns the values, whether the key-points mode needs saving under its new name, and the error.
 */
export async function readSettings(get) {
  const values = { ...SETTING_DEFAULTS };
  let migrated = false;
  try {
    for (const key of SETTING_KEYS) {
      values[key] = readStoredValue(key, await get(key));
      if (key === 'aiMode' && values.aiMode === 'summary') {
        values.aiMode = 'bullets';
        migrated = true;
      }
    }
  } catch (error) {
    return { values, migrated, error };
  }
  return { values, migrated, error: null };
}
