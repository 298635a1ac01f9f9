// The string table and its lookup. No DOM here, so Node can test it.
import { state } from '../../state.js';
import { en } from './en.js';
import { ru } from './ru.js';

export const I18N = { ru, en };

/** Looks a key up in one language, falling back to Russian and then to the key itself. */
export function lookupText(lang, key, vars) {
  const table = I18N[lang || 'en'] ?? I18N.en;
  const text = table[key] ?? I18N.ru[key];
  if (text === undefined) return key;
  let out = text;
  for (const [name, value] of Object.entries(vars ?? {})) {
    out = out.split(`{${name}}`).join(String(value));
  }
  return out;
}

/** The text of a key in the interface language, with `{name}` placeholders filled in. */
export function t(key, vars) {
  return lookupText(state.uiLang, key, vars);
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Makes a value safe to substitute into one of the table's markup texts. */
export function escapeHtml(value) {
  return String(value).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}
