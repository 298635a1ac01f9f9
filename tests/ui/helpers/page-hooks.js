// Reaching the page's own modules from a test, the way the page's later pieces will: through their imports.

/** Calls an exported function of a page module (path relative to page/) and returns its result. */
export function callPage(page, modulePath, fn, ...args) {
  return page.evaluate(async ([path, name, params]) => (await import(path))[name](...params),
    [`/${modulePath}`, fn, args]);
}

/** Reads a field of the page state. */
export function pageState(page, field) {
  return page.evaluate(async (f) => (await import('/shared/state.js')).state[f], field);
}

/**
 * Puts a stand-in recorder into the page's recorder seam: a start switches to recording, a stop to processing,
 * and every request is logged in window.__recorderLog.
 */
export function useFakeRecorder(page) {
  return page.evaluate(async () => {
    const { recorderSeam } = await import('/pipeline/recorder-seam.js');
    const { state } = await import('/shared/state.js');
    const { setUIState } = await import('/shared/ui-state.js');
    window.__recorderLog = [];
    recorderSeam.start = async ({ byHotkey }) => {
      window.__recorderLog.push(byHotkey ? 'start:hotkey' : 'start:click');
      state.isRecording = true;
      await setUIState('recording');
    };
    recorderSeam.stop = async () => {
      window.__recorderLog.push('stop');
      state.isRecording = false;
      state.isProcessing = true;
      await setUIState('processing');
    };
  });
}

export const recorderLog = (page) => page.evaluate(() => window.__recorderLog);
