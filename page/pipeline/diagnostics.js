// The developer's diagnostics switch from the web view's console: muDebug(true) turns it on and remembers it in
// local storage under "mu_debug"; muDebug(false) clears it. With it on the page logs timings ("[perf]"), raw
// transcripts ("[diag]") and the garbage guard's decisions ("[guard]").
import { diagnosticsOn } from '../personal/auth-debug.js';

const STORAGE_KEY = 'mu_debug';

export const isDebug = diagnosticsOn;

/** Logs only with the switch on. */
export function debugLog(...parts) {
  if (isDebug()) console.log(...parts);
}

export function muDebug(on = true) {
  try {
    if (on) globalThis.localStorage?.setItem(STORAGE_KEY, '1');
    else globalThis.localStorage?.removeItem(STORAGE_KEY);
  } catch {
    // Without local storage only __muDebug can turn the switch on.
  }
  return isDebug();
}

globalThis.muDebug = muDebug;
