// The string table and its lookup. No DOM here, so Node can test it.
import { state } from '../state.js';
import { en } from './en.js';
import { ru } from './ru.js';

export const I18N = { ru, en };

/** Looks a key up in one language, falling back to Russian and then to the key itself. */
export function lookupText(lang, key, vars) {
  const table = I18N[lang || 'en'] ?? I18N.en;
  const text = table[key] ?? I18N.ru[key];
  if (text === undefined) return key;
  // One pass over the template: a value that itself looks like a placeholder (a server's message, an address)
  // is put in as it is, never filled in again.
  return text.replace(/\{(\w+)\}/g, (whole, name) => (vars && Object.hasOwn(vars, name) ? String(vars[name]) : whole));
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
