// The dictionary and correction learning from a test's side: waiting for their start-up loads, and one
// learning pass from the learn hotkey.

/** Resolves once the quarantine, the last of the three loads, has been read and taken in. */
export async function dictionariesLoaded(page) {
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'get_setting'
    && c.args.key === 'dictQuarantine'));
  // The fake host answers after one timer turn; the quarantine is taken in right after.
  await page.evaluate(() => new Promise((resolve) => {
    setTimeout(() => setTimeout(resolve, 0), 0);
  }));
}

/**
 * Emits the learn hotkey with `clipboard` as read_clipboard_text's answer (a text, null, or { error }) and resolves
 * to the toast the pass ends with: [text, type].
 */
export function learnFromHotkey(page, clipboard) {
  return page.evaluate(async (answer) => {
    const toast = document.getElementById('toast');
    toast.textContent = '';
    toast.className = 'toast';
    window.__fakeHost.answers.read_clipboard_text = answer;
    window.__fakeHost.emit('learn-correction');
    await new Promise((resolve) => {
      const poll = () => (toast.classList.contains('show') ? resolve() : setTimeout(poll, 10));
      poll();
    });
    return [toast.textContent, toast.className.replace(/^toast show ?/, '')];
  }, clipboard);
}
