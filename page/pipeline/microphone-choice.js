// The settings view's microphone list: "System default" first, then the system's microphones (the sound server's,
// through the host, where the host records; else the web view's), kept current while the view is open so that a
// microphone plugged in appears. The choice is kept with its name, so a microphone that is away still shows as
// chosen until it comes back.
import { registerOverlay } from '../personal/overlays.js';
import { byId } from '../shared/dom.js';
import { invoke, saveSetting } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { hostRecordsMicrophone } from './host-microphone.js';

const SETTINGS_VIEW = 'view-settings';
/** The host's list is asked again this often while the view is open; the web view reports changes itself. */
const REFRESH_MS = 2000;
let refreshTimer = null;

// The web view's own entries for "whatever the system's default is" are the first option already.
const SYSTEM_ALIASES = new Set(['', 'default', 'communications']);

async function listMicrophones() {
  if (await hostRecordsMicrophone()) return invoke('list_microphones');
  const devices = await navigator.mediaDevices.enumerateDevices();
  return devices.filter((device) => device.kind === 'audioinput' && !SYSTEM_ALIASES.has(device.deviceId))
    .map((device) => ({ id: device.deviceId, label: device.label }));
}

/** The options in order; the chosen one is listed even while it is not connected. */
function microphoneOptions(devices, chosen, chosenName) {
  const options = [{ id: '', label: t('settings.micDefault') }];
  for (const { id, label } of devices) options.push({ id, label: label || id });
  if (chosen && !devices.some((device) => device.id === chosen)) {
    options.push({ id: chosen, label: t('settings.micAway', { name: chosenName || chosen }) });
  }
  return options;
}

function drawList(devices) {
  const select = byId('micSelect');
  const options = microphoneOptions(devices, state.microphone, state.microphoneName);
  // Drawn again only when something changed, so that an open drop-down is not closed under the user's pointer.
  const drawn = JSON.stringify(options);
  if (select.dataset.drawn === drawn) return;
  select.dataset.drawn = drawn;
  select.replaceChildren(...options.map(({ id, label }) => new Option(label, id)));
  select.value = state.microphone;
}

async function refresh() {
  let devices = [];
  try {
    devices = await listMicrophones();
  } catch (err) {
    console.warn('[mic] the microphones could not be listed:', err);
  }
  drawList(Array.isArray(devices) ? devices : []);
}

function choose(select) {
  state.microphone = select.value;
  state.microphoneName = state.microphone ? select.selectedOptions[0]?.textContent ?? '' : '';
  saveSetting('microphone', state.microphone).catch(() => {});
  saveSetting('microphoneName', state.microphoneName).catch(() => {});
}

export function setupMicrophoneChoice() {
  const select = byId('micSelect');
  select.addEventListener('change', () => choose(select));
  navigator.mediaDevices?.addEventListener?.('devicechange', refresh);
  registerOverlay(SETTINGS_VIEW, {
    draw: () => {
      refresh();
      clearInterval(refreshTimer);
      refreshTimer = setInterval(refresh, REFRESH_MS);
    },
    closed: () => {
      clearInterval(refreshTimer);
      refreshTimer = null;
    },
  });
}
