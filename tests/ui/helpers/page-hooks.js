// Reaching the page's own modules from a test, the way the page's later pieces will: through their imports.

/** Calls an exported function of a page module (path relative to page/) and returns its result. */
export function callPage(page, modulePath, fn, ...args) {
  return page.evaluate(async ([path, name, params]) => (await import(path))[name](...params),
    [`/${modulePath}`, fn, args]);
}

/** Reads a field of the page state. */
export function pageState(page, field) {
  return page.evaluate(async (f) => (await import('/state.js')).state[f], field);
}

/**
 * Plugs a stand-in recorder into the capture seams: a start switches to recording, a stop to processing,
 * and every request is logged in window.__recorderLog.
 */
export function plugFakeRecorder(page) {
  return page.evaluate(async () => {
    const { plugIn } = await import('/plug.js');
    const { state } = await import('/state.js');
    const { setUIState } = await import('/pipeline/ui-state.js');
    window.__recorderLog = [];
    plugIn('startRecording', async ({ byHotkey }) => {
      window.__recorderLog.push(byHotkey ? 'start:hotkey' : 'start:click');
      state.isRecording = true;
      await setUIState('recording');
    });
    plugIn('stopRecording', async () => {
      window.__recorderLog.push('stop');
      state.isRecording = false;
      state.isProcessing = true;
      await setUIState('processing');
    });
  });
}

export const recorderLog = (page) => page.evaluate(() => window.__recorderLog);
