// muDict: the dictionary and learning as a developer sees them from the web view's console.
import { state } from '../state.js';
import { DISABLED_BASE, PERSONAL, buildDictionaryHint } from './dictionary-data.js';
import { QUARANTINE, learnCorrection } from './learning.js';
import { learnablePairs } from './learning-diff.js';

globalThis.muDict = Object.freeze({
  terms: (context = 'code') => buildDictionaryHint(context),
  personal: () => PERSONAL,
  disabledBase: () => [...DISABLED_BASE],
  quarantine: () => QUARANTINE,
  setLast: (text) => {
    state.lastInserted = String(text ?? '');
  },
  diff: (orig, corr) => learnablePairs(orig, corr),
  learn: () => learnCorrection(),
});
