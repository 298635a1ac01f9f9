// The hotkey recorder of the settings view: records a combination, and Apply hands it to the host.
import { byId } from '../shared/dom.js';
import { invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import { shownHotkey, updateHotKeyBadge } from '../shared/ui-state.js';
import { comboFromKey } from './hotkey-keys.js';
import { registerOverlay } from './overlays.js';

let listening = false;

/** Whether the recorder is waiting for a combination (Escape then belongs to it). */
export const isRecorderListening = () => listening;

function startListening() {
  listening = true;
  const recorder = byId('hotkeyRecorder');
  recorder.classList.add('listening');
  // Keys belong to the recorder only while it has the focus; some web views do not focus a clicked button.
  recorder.focus();
  byId('hotkeyDisplay').textContent = t('settings.hotkeyPress');
}

/** Ends listening without a new combination: the recorder shows the hotkey in force again. */
function stopListening() {
  if (!listening) return;
  listening = false;
  byId('hotkeyRecorder').classList.remove('listening');
  byId('hotkeyDisplay').textContent = shownHotkey();
}

function onKeyDown(event) {
  if (!listening) return;
  if (document.activeElement !== byId('hotkeyRecorder')) {
    // The focus went elsewhere without a blur (the window lost it): the key is not the recorder's.
    stopListening();
    return;
  }
  event.preventDefault();
  // Nothing else (Escape's closing, Space's recording toggle) may act on a key that belongs to the combination.
  event.stopImmediatePropagation();
  const combo = comboFromKey(event);
  if (!combo) return;
  listening = false;
  byId('hotkeyRecorder').classList.remove('listening');
  byId('hotkeyDisplay').textContent = combo;
  state.hotkey = combo;
}

async function applyHotkey() {
  try {
    await invoke('update_hotkey', { hotkey: state.hotkey });
    updateHotKeyBadge();
    showToast(t('toast.hotkeyApplied'), 'success');
  } catch (err) {
    showToast(t('toast.hotkeyError', { err: String(err) }), 'error');
  }
}

export function setupHotkeyRecorder() {
  byId('hotkeyRecorder').addEventListener('click', startListening);
  byId('hotkeyRecorder').addEventListener('blur', stopListening);
  registerOverlay('view-settings', { closed: stopListening });
  byId('btnSaveSettings').addEventListener('click', applyHotkey);
  // Capture phase on the window: the combination is taken before any other key handler sees it.
  window.addEventListener('keydown', onKeyDown, true);
}
