// The host's events: the push-to-talk hotkey, texts to insert, the tray's settings item, the learn hotkey, and a
// microphone the host records that went away.
import { learnCorrection } from '../personal/learning.js';
import { showSettings } from '../personal/overlays.js';
import { expandCapsule } from '../personal/panel.js';
import { isCollapsed } from '../shared/capsule-view.js';
import { listen } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import { pasteText } from './delivery.js';
import { dictationPhase, mayStartRecording } from './dictation.js';
import { HANDS_FREE_LIMIT_MS, HANDS_FREE_WARNING_MS, hotkeyGestures } from './hotkey-mode.js';
import { recorderSeam } from './recorder-seam.js';

const OPEN_SETTINGS_DELAY_MS = 150;

const gestures = hotkeyGestures(() => state.hotkeyMode);
const recordingRuns = () => ['starting', 'recording'].includes(dictationPhase());
let handsFreeTimers = [];

/** Ends the recording, or calls off its start: the microphone, once open, is let go. */
function stopRecordingByHotkey() {
  state.hotkeyHeld = false;
  if (dictationPhase() === 'recording') recorderSeam.stop();
}

function stopHandsFreeTimers() {
  for (const timer of handsFreeTimers) clearTimeout(timer);
  handsFreeTimers = [];
}

/** A recording nobody holds must not run for ever: the user is warned, then it ends and goes on to its run. */
function startHandsFreeTimers() {
  stopHandsFreeTimers();
  const stillHandsFree = () => gestures.handsFree() && recordingRuns();
  handsFreeTimers = [
    setTimeout(() => {
      if (stillHandsFree()) showToast(t('toast.handsFreeEnding', { seconds: HANDS_FREE_WARNING_MS / 1000 }));
    }, HANDS_FREE_LIMIT_MS - HANDS_FREE_WARNING_MS),
    setTimeout(() => {
      if (!stillHandsFree()) return;
      gestures.endHandsFree();
      stopRecordingByHotkey();
    }, HANDS_FREE_LIMIT_MS),
  ];
}

function onHotkeyPressed() {
  if (gestures.press(performance.now(), recordingRuns()) === 'stop') {
    stopHandsFreeTimers();
    stopRecordingByHotkey();
    return;
  }
  if (!mayStartRecording()) return;
  state.perfHotkeyT0 = performance.now();
  state.hotkeyHeld = true;
  recorderSeam.start({ byHotkey: true });
}

function onHotkeyReleased() {
  const action = gestures.release(performance.now(), recordingRuns());
  if (action === 'keep') startHandsFreeTimers();
  if (action === 'stop') stopRecordingByHotkey();
}

async function onInsertText({ payload }) {
  await pasteText(typeof payload === 'string' ? payload : String(payload ?? ''));
}

/** The recording so far goes on to its run as at a release; the user learns why it ended. */
function onMicrophoneLost() {
  if (dictationPhase() !== 'recording') return;
  showToast(t('toast.micLost'), 'error');
  recorderSeam.stop();
}

function onOpenSettings() {
  if (isCollapsed()) expandCapsule();
  setTimeout(showSettings, OPEN_SETTINGS_DELAY_MS);
}

/** Registers the six listeners in order, each waited for. */
export async function setupHostListeners() {
  await listen('hotkey-pressed', onHotkeyPressed);
  await listen('hotkey-released', onHotkeyReleased);
  await listen('insert-text', onInsertText);
  await listen('open-settings', onOpenSettings);
  await listen('learn-correction', () => learnCorrection());
  await listen('microphone-lost', onMicrophoneLost);
}
