// The developer's diagnostic switch as the sign-in reads it: "mu_debug" = "1" in local storage, or __muDebug set
// for one page load.

export function diagnosticsOn() {
  if (globalThis.__muDebug) return true;
  try {
    return globalThis.localStorage?.getItem('mu_debug') === '1';
  } catch {
    return false;
  }
}

/** Logs only with the switch on. */
export function debugLog(...parts) {
  if (diagnosticsOn()) console.log(...parts);
}
