// Handing a text to the host's paste: the capsule steps out of the way so that the keystroke reaches the
// application that had the focus; when the paste fails the text still ends up on the clipboard.
import { foldPanel } from '../personal/panel.js';
import { sleep } from '../shared/dom.js';
import { hostWindow, invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { SIZES } from '../shared/sizes.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import { setWindowSizeInstant } from '../shared/window-size.js';

// After an open panel hides, the focus needs a moment to return to the target field before the keystroke.
const PANEL_FOCUS_PAUSE_MS = 180;
const SHOW_AGAIN_PAUSE_MS = 100;

async function copyInstead(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (err) {
    // The web clipboard needs a focused document, which the hidden capsule is not; the host's clipboard is not.
    console.warn('clipboard.writeText:', err);
  }
  try {
    await invoke('write_clipboard', { text });
    return true;
  } catch {
    return false;
  }
}

/**
 * Delivers a text; resolves to whether the host's paste succeeded. `whenAsked` runs once the paste is asked for:
 * work that must not stand between the answer and the keystroke (the host serves its calls in order) goes there.
 */
export async function pasteText(text, { whenAsked = () => {} } = {}) {
  state.lastInserted = text;
  const fromPanel = state.isExpanded;
  if (fromPanel) foldPanel();
  // Not waited for: the host runs the bridge's calls in the order they are sent, so the capsule is hidden before
  // the paste starts, and the paste's own first pause covers the hide's answer coming back.
  const hidden = hostWindow.hide().catch(() => {});
  if (fromPanel) await hidden.then(() => sleep(PANEL_FOCUS_PAUSE_MS));
  let pasted = false;
  try {
    const asked = invoke('paste_text', { text, fromPanel });
    whenAsked();
    await asked;
    pasted = true;
  } catch (err) {
    console.warn('paste_text:', err);
    if (await copyInstead(text)) showToast(t('toast.textCopied'));
    else showToast(t('toast.pasteTextFail'), 'error');
  }
  // Sized while still hidden, so the panel does not flash and the window is not activated before the paste.
  if (fromPanel) await setWindowSizeInstant(SIZES.idle.w, SIZES.idle.h);
  await sleep(SHOW_AGAIN_PAUSE_MS);
  await hostWindow.show().catch(() => {});
  return pasted;
}
