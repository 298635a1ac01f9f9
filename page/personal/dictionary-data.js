// The dictionary's data: the base terms from the resource file, the personal list and the switched-off base terms
// from the settings store, and the hint built from them for every rewriting.
import { REGION } from '../config.js';
import { getSetting, invoke, saveSetting } from '../host.js';
import { plugIn } from '../plug.js';
import { hintDisabledBase } from './dictionary-entries.js';
import { composeDictionaryHint } from './dictionary-hint.js';

/** Base entries in file order; never changed after loading. */
export let DICTIONARY = [];
/** Personal entries: new ones at the front, imported ones at the end. */
export const PERSONAL = [];
/** Written forms of switched-off base terms, compared with their exact letter case. */
export const DISABLED_BASE = new Set();

export async function loadDictionary() {
  try {
    const file = await invoke('load_dictionary');
    DICTIONARY = Array.isArray(file?.entries) ? file.entries : [];
    console.log(`[A4] словарь загружен: ${DICTIONARY.length} терминов`);
  } catch (err) {
    DICTIONARY = [];
    console.warn('[A4] словарь не загружен (работаем без него):', err);
  }
}

async function readStoredList(key) {
  const text = await getSetting(key);
  if (!text) return [];
  const parsed = JSON.parse(text);
  return Array.isArray(parsed) ? parsed : [];
}

export async function loadPersonalDict() {
  PERSONAL.length = 0;
  DISABLED_BASE.clear();
  try {
    PERSONAL.push(...await readStoredList('personalDict'));
  } catch (err) {
    console.warn('[A4] personalDict не загружен:', err);
  }
  try {
    for (const form of await readStoredList('dictDisabledBase')) DISABLED_BASE.add(form);
  } catch {
    // An unreadable set starts empty; the next save overwrites it.
  }
}

export async function savePersonalDict() {
  try {
    await saveSetting('personalDict', JSON.stringify(PERSONAL));
  } catch (err) {
    console.warn('[A4] save personalDict:', err);
  }
}

export async function saveDisabledBase() {
  try {
    await saveSetting('dictDisabledBase', JSON.stringify([...DISABLED_BASE]));
  } catch (err) {
    console.warn('[A4] save dictDisabledBase:', err);
  }
}

/** The hint paragraph for an application context, in the build region's language; "" when no term applies. */
export function buildDictionaryHint(appContext = 'other') {
  const lists = { base: DICTIONARY, personal: PERSONAL, disabledBase: DISABLED_BASE };
  return composeDictionaryHint({ ...lists, disabledBase: hintDisabledBase(lists), appContext, region: REGION });
}

plugIn('loadDictionary', loadDictionary);
plugIn('loadPersonalDict', loadPersonalDict);
