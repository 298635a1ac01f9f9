// The three interface states (idle, recording, processing): classes, labels and window size.
import { capsuleEl, isCollapsed, restingWindowSize } from './capsule-view.js';
import { byId, sleep } from './dom.js';
import { escapeHtml, t } from './i18n/index.js';
import { SIZES } from './sizes.js';
import { state } from './state.js';
import { toastHoldsWindowSize } from './toast.js';
import { setWindowSize, setWindowSizeInstant } from './window-size.js';

let currentUIMode = 'idle';

/** The mode last given to setUIState. */
export const getUIMode = () => currentUIMode;

/** The hotkey the user presses: the desktop's own trigger where the desktop binds the shortcuts. */
export function shownHotkey() {
  if (state.boundHotkey === null) return state.hotkey;
  return state.boundHotkey || t('settings.hotkeyUnbound');
}

/** Writes the labels of the pill and the panel for a mode. */
export function applyStateLabels(mode) {
  const hint = byId('recHint');
  const label = byId('idleLabel');
  if (mode === 'recording') {
    hint.innerHTML = t(state.hotkeyMode === 'toggle' ? 'rec.recordingToggle' : 'rec.recording');
    label.textContent = '';
  } else if (mode === 'processing') {
    hint.innerHTML = t('rec.processing');
    label.textContent = t('idle.processing');
  } else {
    hint.innerHTML = t(state.hotkeyMode === 'toggle' ? 'rec.hintToggle' : 'rec.hint', { hotkey: escapeHtml(shownHotkey()) });
    label.textContent = '';
  }
}

/** Copies the hotkey into its badge and, at rest, into the hint line. */
export function updateHotKeyBadge() {
  byId('hotkey-badge').textContent = shownHotkey();
  if (currentUIMode === 'idle') applyStateLabels('idle');
}

export async function setUIState(mode) {
  currentUIMode = mode;
  const capsule = capsuleEl();
  const recordBtn = byId('bigRecordBtn');
  capsule.classList.remove('recording', 'processing');
  recordBtn.classList.remove('active');
  byId('bigMicIcon').hidden = false;
  byId('bigStopIcon').hidden = true;

  if (mode === 'recording') {
    if (isCollapsed()) await setWindowSize(SIZES.recording.w, SIZES.recording.h);
    // The recording may have ended during the resize; the mode set since then decorates.
    if (currentUIMode !== mode) return;
    capsule.classList.add('recording');
    recordBtn.classList.add('active');
    byId('bigMicIcon').hidden = true;
    byId('bigStopIcon').hidden = false;
    applyStateLabels('recording');
  } else if (mode === 'processing') {
    capsule.classList.add('processing');
    applyStateLabels('processing');
  } else {
    applyStateLabels(mode);
    if (isCollapsed() && !toastHoldsWindowSize()) {
      await sleep(200);
      // A new recording, an expansion or a toast in the meantime owns the size now.
      if (currentUIMode === mode && isCollapsed() && !toastHoldsWindowSize()) {
        const size = restingWindowSize();
        await setWindowSize(size.w, size.h);
      }
    }
  }
}

/** Puts the collapsed window at the size that fits what it shows. */
export async function restoreRestingSize() {
  const size = restingWindowSize();
  await setWindowSizeInstant(size.w, size.h);
}
