// Labels of the history cards: the age of an entry and the name of its mode. No DOM here.
import { I18N, lookupText } from '../shared/i18n/index.js';

const MINUTE_MS = 60_000;

const twoDigits = (n) => String(n).padStart(2, '0');

/**
 * The age label of an entry as a string-table key with its values, or { text } for the local day and month
 * from 24 hours on. A time in the future counts as just now.
 */
export function histTimeLabel(ts, now = Date.now()) {
  const minutes = Math.floor((now - ts) / MINUTE_MS);
  if (minutes < 1) return { key: 'time.justNow' };
  if (minutes < 60) return { key: 'time.minAgo', vars: { n: minutes } };
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return { key: 'time.hrAgo', vars: { n: hours } };
  const date = new Date(ts);
  return { text: `${twoDigits(date.getDate())}.${twoDigits(date.getMonth() + 1)}` };
}

/** The display name of a mode in a language, or the mode value itself when neither language names it. */
export function modeLabel(mode, lang) {
  const key = `mode.${mode}.name`;
  return key in I18N.en || key in I18N.ru ? lookupText(lang, key) : String(mode);
}
