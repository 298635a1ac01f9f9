// A desktop session whose global hotkeys cannot reach every application (Wayland, where the program runs through
// XWayland) is told once, at start-up.
import { invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { showToast } from '../shared/toast.js';

export async function noticeDesktopSession() {
  try {
    if ((await invoke('get_desktop_session')) === 'wayland') showToast(t('toast.waylandHotkey'));
  } catch (err) {
    console.warn('[session] unknown desktop session:', err);
  }
}
