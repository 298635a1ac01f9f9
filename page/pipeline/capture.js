// Opening the microphone and recording one dictation; keeping the audio stack warm so that the first words of a
// dictation are not lost. The microphone is held only while a recording runs.
import { authReady, getAccessToken, showAuthGate } from '../personal/auth.js';
import { debugLog } from '../shared/diagnostics.js';
import { invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import { setUIState } from '../shared/ui-state.js';
import {
  abandonStart, dictationPhase, mayStartRecording, moveDictation, setPendingRun,
} from './dictation.js';
import { microphone, stopTracks } from './microphone.js';
import { processAudio } from './run.js';
import { stopWaveform } from './waveform.js';

/**
 * What the user is told when a start fails: no microphone, a refused one, or the error as it is. The web view
 * names the kind; the host's microphone gives it as the error's code.
 */
function startFailureText(err) {
  // Even a plain request fails its constraints when there is no device to meet them.
  const missing = ['NotFoundError', 'OverconstrainedError'].includes(err?.name) || err?.code === 'microphone-not-found';
  if (missing) return t('toast.noMicFound');
  if (err?.name === 'NotAllowedError' || err?.code === 'microphone-refused') return t('toast.noMic');
  return t('toast.error', { msg: err?.message ?? String(err) });
}

async function inPasswordField() {
  try {
    return (await invoke('get_active_app_context')) === 'password';
  } catch {
    // Without the host's answer the dictation goes on unchecked.
    return false;
  }
}

function logStartTimings(marks) {
  const span = (from, to) => `${(marks[to] - marks[from]).toFixed(0)} мс`;
  const origin = state.perfHotkeyT0 === null || state.perfHotkeyT0 === undefined
    ? 'старт кликом'
    : `хоткей → рекордер ${(marks.recorder - state.perfHotkeyT0).toFixed(0)} мс`;
  debugLog(`[perf] ${origin}; сессия ${span('begin', 'session')}, токен ${span('session', 'token')}, `
    + `контекст ${span('token', 'context')}, микрофон ${span('context', 'mic')}, рекордер ${span('mic', 'recorder')}`);
}

/** The recorder of the recording that runs now, or the one being stopped. */
let recorder = null;

/** Hands one finished recording to the run: only this recording's chunks, whatever started since. */
function onRecordingStopped(stream, startedAt, stopped) {
  return async (chunks) => {
    stopWaveform();
    // The host's recording (no stream) has ended with its stop already.
    stopTracks(stream);
    // The run takes over in this same step, so no start can slip in between.
    moveDictation('processing');
    await processAudio(chunks, Date.now() - startedAt, stopped.mimeType || 'audio/webm');
  };
}

export async function startRecording({ viaHotkey = false } = {}) {
  if (!mayStartRecording()) return;
  moveDictation('starting');
  let started = false;
  const marks = { begin: performance.now() };
  let stream = null;
  let way = null;
  try {
    await authReady;
    marks.session = performance.now();
    const token = await getAccessToken();
    marks.token = performance.now();
    if (!token) {
      showAuthGate().catch((err) => console.warn('[auth] gate:', err));
      return;
    }
    // A new dictation replaces a failed one, without copying its draft.
    setPendingRun(null);
    // Asked before the microphone: the host reads the foreground window while the focus is still there.
    if (await inPasswordField()) {
      showToast(t('toast.passwordBlocked'), 'error');
      return;
    }
    marks.context = performance.now();
    const opening = await microphone();
    stream = await opening.open();
    way = opening;
    marks.mic = performance.now();
    if (viaHotkey && !state.hotkeyHeld) {
      // The hotkey was let go while the microphone was opening.
      await way.release(stream);
      way = null;
      stream = null;
      setUIState('idle');
      return;
    }
    recorder = await way.recorder(stream);
    recorder.onstop = onRecordingStopped(stream, Date.now(), recorder);
    recorder.start();
    marks.recorder = performance.now();
    logStartTimings(marks);
    state.perfHotkeyT0 = null;
    started = true;
    moveDictation('recording');
    way.showLevel(stream);
    // From here the recording owns the microphone and releases it when it stops.
    way = null;
    stream = null;
    setUIState('recording');
  } catch (err) {
    console.warn('[rec] запись не началась:', err?.name, err?.message);
    showToast(startFailureText(err), 'error');
    if (way) way.release(stream);
  } finally {
    if (!started) abandonStart();
  }
}

export function stopRecording() {
  if (dictationPhase() !== 'recording') return;
  // Until the recorder hands its audio over (up to a second on the worklet path) no new recording may start.
  moveDictation('stopping');
  try {
    recorder.stop();
  } catch (err) {
    // A recorder that already ended hands nothing over: nothing is left to wait for.
    console.warn('[rec] остановка записи:', err);
    moveDictation('idle');
    setUIState('idle');
    return;
  }
  setUIState('processing');
}

/** One microphone request whose tracks stop at once warms the audio stack without holding the microphone. */
export async function warmUpMicrophone() {
  if (state.micWarmed) return;
  try {
    const mic = await microphone();
    // Asking which way to the microphone may wait on the host: a warm-up that finished meanwhile is enough.
    if (state.micWarmed) return;
    await mic.warm();
    state.micWarmed = true;
    console.log('[warm] микрофон прогрет');
  } catch (err) {
    console.log('[warm] прогрев микрофона пропущен:', err?.name ?? err);
  }
}

export async function rewarmMicrophone(reason) {
  debugLog(`[warm] перепрогрев микрофона (${reason})`);
  state.micWarmed = false;
  await warmUpMicrophone();
}
