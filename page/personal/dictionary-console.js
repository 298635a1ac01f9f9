// muDict: the dictionary and learning as a developer sees them from the web view's console.
import { state } from '../shared/state.js';
import { DISABLED_BASE, PERSONAL, buildDictionaryHint } from './dictionary-data.js';
import { learnablePairs } from './learning-diff.js';
import { QUARANTINE, learnCorrection } from './learning.js';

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
