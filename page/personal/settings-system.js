// The settings that belong to the desktop rather than to the page: "Start with the system", whose truth is the
// desktop's own autostart entry, asked from the host each time the page starts.
import { byId } from '../shared/dom.js';
import { invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { showToast } from '../shared/toast.js';

function showAutostart(on) {
  const toggle = byId('autostartToggle');
  toggle.classList.toggle('on', on === true);
  toggle.setAttribute('aria-checked', String(on === true));
}

async function flipAutostart() {
  const wanted = !byId('autostartToggle').classList.contains('on');
  try {
    showAutostart(await invoke('set_autostart', { enabled: wanted }));
  } catch (err) {
    showToast(t('toast.autostartFail', { err: String(err?.text ?? err?.message ?? err) }), 'error');
  }
}

export function setupSystemSettings() {
  byId('autostartToggle').addEventListener('click', flipAutostart);
  invoke('get_autostart').then(showAutostart, (err) => console.warn('[autostart] state unknown:', err));
}
