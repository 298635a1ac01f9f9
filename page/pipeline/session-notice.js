// What the desktop session lacks (a global hotkey, a way to type into other applications) is told once, at
// start-up: one toast per notice the host found, one after the other.
import { sleep } from '../shared/dom.js';
import { invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { TOAST_MS } from '../shared/sizes.js';
import { showToast } from '../shared/toast.js';

const NOTICE_TEXTS = {
  'no-global-shortcuts': 'toast.noGlobalShortcuts',
  'no-virtual-keyboard': 'toast.noTypingHere',
  'no-data-control': 'toast.noTypingHere',
  'no-wtype': 'toast.needsWtype',
  'no-wl-clipboard': 'toast.needsWlClipboard',
};

export async function noticeDesktopSession() {
  let notices;
  try {
    notices = await invoke('get_desktop_notices');
  } catch (err) {
    console.warn('[session] desktop notices unknown:', err);
    return;
  }
  for (const [index, notice] of (notices ?? []).entries()) {
    if (index > 0) await sleep(TOAST_MS);
    if (NOTICE_TEXTS[notice]) showToast(t(NOTICE_TEXTS[notice]));
    else console.warn('[session] unknown desktop notice:', notice);
  }
}
