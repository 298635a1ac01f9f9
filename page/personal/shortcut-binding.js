// A desktop that binds the global shortcuts itself (the portal of a Wayland desktop) may give them other keys than
// the ones asked for, or none: the page describes the shortcuts for the desktop's dialog, shows the keys the
// desktop bound wherever it shows the hotkey, and says once per answer when the user has something to do.
import { byId } from '../shared/dom.js';
import { invoke, listen } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import { shownHotkey, updateHotKeyBadge } from '../shared/ui-state.js';
import { isRecorderListening } from './hotkey-recorder.js';

const REFUSAL_TOASTS = {
  dismissed: 'toast.shortcutsDismissed',
  failed: 'toast.shortcutsFailed',
};

function onBound({ payload }) {
  const { outcome, dictation } = payload ?? {};
  if (outcome in REFUSAL_TOASTS) {
    showToast(t(REFUSAL_TOASTS[outcome]), 'error');
    return;
  }
  state.boundHotkey = typeof dictation === 'string' ? dictation : '';
  if (!state.boundHotkey) showToast(t('toast.shortcutUnbound'), 'error');
  if (!isRecorderListening()) byId('hotkeyDisplay').textContent = shownHotkey();
  updateHotKeyBadge();
}

/** Listens for the desktop's binding, then gives the host the descriptions it binds with. */
export async function setupShortcutBinding() {
  await listen('shortcuts-bound', onBound);
  try {
    await invoke('describe_shortcuts', {
      dictation: t('shortcut.dictation'),
      learnCorrection: t('shortcut.learnCorrection'),
    });
  } catch (err) {
    console.warn('[hotkey] describe_shortcuts:', err);
  }
}
