// Seams where the pieces that come later (sign-in, capture, the dictation run, dictionary, history, learning)
// attach to the interface. Each seam starts as a harmless default, so the interface runs on its own;
// a module fills its seams with plugIn() when it is imported by app.js.

const notConnected = (name) => async () => {
  console.warn(`[plug] ${name}: not connected yet`);
};
const nothing = async () => {};

export const plug = {
  // Sign-in (session restore with at most one refresh, then the token warm-up).
  restoreSession: nothing,
  startTokenWarmup: nothing,
  // Audio capture: a start request ({ byHotkey }) and a stop request.
  startRecording: notConnected('startRecording'),
  stopRecording: notConnected('stopRecording'),
  // The dictation run's delivery of a text, as for the host's insert-text event.
  deliverText: notConnected('deliverText'),
  // Correction learning, from the learn hotkey.
  learnCorrection: notConnected('learnCorrection'),
  // Start-up loads: base dictionary, personal dictionary, learning quarantine; then the microphone warm-up.
  loadDictionary: nothing,
  loadPersonalDict: nothing,
  loadLearningQuarantine: nothing,
  warmUpMicrophone: nothing,
  // Warming the microphone again after the system slept ({reason} for the diagnostic log).
  rewarmMicrophone: nothing,
  // Listener set-up of the error bar, the dictionary, history and sign-in controls.
  setupErrorBarListeners: nothing,
  setupDictionaryListeners: nothing,
  setupHistoryListeners: nothing,
  setupAuthListeners: nothing,
  // Redrawing what the overlays and the error bar show (on opening and on a language change).
  renderHistory: nothing,
  renderDictionary: nothing,
  updateAccountUI: nothing,
  redrawAuthGate: nothing,
  redrawErrorMessage: nothing,
  // The dictionary's edit in progress: whether one runs, and ending it.
  dictionaryEditActive: () => false,
  cancelDictionaryEdit: nothing,
};

export function plugIn(name, fn) {
  if (!(name in plug)) throw new Error(`unknown plug: ${name}`);
  if (typeof fn !== 'function') throw new TypeError(`plug ${name} needs a function`);
  plug[name] = fn;
}
