// The dictionary's data: the base terms from the resource file, the personal list and the switched-off base terms
// from the settings store, and the hint built from them for every rewriting.
import { REGION } from '../shared/config.js';
import { invoke } from '../shared/host.js';
import { hintDisabledBase } from './dictionary-entries.js';
import { composeDictionaryHint } from './dictionary-hint.js';
import { loadUntilRead, storedList } from './stored-list.js';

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

const storedPersonal = storedList('personalDict', '[A4]');
const storedDisabledBase = storedList('dictDisabledBase', '[A4]');

/**
 * Reads both lists; resolves to whether both could be read. A list that could not be read keeps what this run
 * holds (changes the user was told are not saved).
 */
async function readPersonalDict() {
  const personal = await storedPersonal.read();
  const disabled = await storedDisabledBase.read();
  if (personal !== null) PERSONAL.splice(0, PERSONAL.length, ...personal);
  if (disabled !== null) {
    DISABLED_BASE.clear();
    for (const form of disabled) DISABLED_BASE.add(form);
  }
  return personal !== null && disabled !== null;
}

/**
 * Loads the personal list and the switched-off base terms once. Every change of the dictionary waits for this
 * first, so that a change made in the first moments after start-up never saves a list without the stored entries.
 * A load that could not read the store is tried again by the next change, which then works on the stored lists.
 */
export const loadPersonalDict = loadUntilRead(readPersonalDict, '[A4] personalDict');

async function saveGuarded(list, value) {
  try {
    await list.write(value);
  } catch (err) {
    console.warn('[A4] словарь не сохранён:', err);
  }
}

export const savePersonalDict = () => saveGuarded(storedPersonal, PERSONAL);
export const saveDisabledBase = () => saveGuarded(storedDisabledBase, [...DISABLED_BASE]);

/** The hint paragraph for an application context, in the build region's language; "" when no term applies. */
export function buildDictionaryHint(appContext = 'other') {
  const lists = { base: DICTIONARY, personal: PERSONAL, disabledBase: DISABLED_BASE };
  return composeDictionaryHint({ ...lists, disabledBase: hintDisabledBase(lists), appContext, region: REGION });
}
