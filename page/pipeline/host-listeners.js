// The host's events: the push-to-talk hotkey, texts to insert, the tray's settings item, the learn hotkey.
import { listen } from '../host.js';
import { showSettings } from '../personal/overlays.js';
import { plug } from '../plug.js';
import { state } from '../state.js';
import { expandCapsule } from './capsule.js';
import { isCollapsed } from './capsule-view.js';
import { mayStartRecording } from './recording-guard.js';

const OPEN_SETTINGS_DELAY_MS = 150;

function onHotkeyPressed() {
  if (!mayStartRecording()) return;
  state.perfHotkeyT0 = performance.now();
  state.hotkeyHeld = true;
  plug.startRecording({ byHotkey: true });
}

function onHotkeyReleased() {
  state.hotkeyHeld = false;
  if (state.isRecording) plug.stopRecording();
}

async function onInsertText({ payload }) {
  await plug.deliverText(typeof payload === 'string' ? payload : String(payload ?? ''));
}

function onOpenSettings() {
  if (isCollapsed()) expandCapsule();
  setTimeout(showSettings, OPEN_SETTINGS_DELAY_MS);
}

/** Registers the five listeners in order, each waited for. */
export async function setupHostListeners() {
  await listen('hotkey-pressed', onHotkeyPressed);
  await listen('hotkey-released', onHotkeyReleased);
  await listen('insert-text', onInsertText);
  await listen('open-settings', onOpenSettings);
  await listen('learn-correction', () => plug.learnCorrection());
}
