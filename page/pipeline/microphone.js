// The two ways to the microphone behind one shape: the host's own reader where the host offers one, else the web
// view's getUserMedia with a recorder from recorders.js. `name` says which; `open()` starts hearing (answers the web view's stream,
// or null for the host), `recorder(stream)` makes the recording's recorder, `release(stream)` gives up a
// microphone that was opened but will not record, `showLevel(stream)` starts the live level, `warm()` warms the
// way to the microphone without holding it.
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import {
  checkHostMicrophone, discardHostRecording, hostRecorder, hostRecordsMicrophone, startHostMicrophone,
} from './host-microphone.js';
import {
  chooseRecorderType, createRecorder, microphoneConstraints, recordsPcm, warmPcmContext,
} from './recorders.js';
import { startHostWaveform, startWaveform } from './waveform.js';

export const stopTracks = (stream) => stream?.getTracks().forEach((track) => track.stop());

/** Whether an opening failed because the device asked for is not there (unplugged since it was chosen). */
const deviceMissing = (err) => err?.name === 'NotFoundError' || err?.code === 'microphone-not-found'
  || (err?.name === 'OverconstrainedError' && err?.constraint === 'deviceId');

let toldMissing = false;

/**
 * Opens the user's chosen microphone through `open(device)`; one that is gone is replaced by the system's default,
 * told once (`tell`) until it opens again, and the choice is kept for when it comes back.
 */
async function openChosen(open, { tell = true } = {}) {
  const chosen = state.microphone;
  if (!chosen) return open('');
  try {
    const opened = await open(chosen);
    toldMissing = false;
    return opened;
  } catch (err) {
    if (!deviceMissing(err)) throw err;
    console.warn('[rec] выбранного микрофона нет, берём системный:', chosen);
    if (tell && !toldMissing) showToast(t('toast.micFallback'));
    toldMissing ||= tell;
    return open('');
  }
}

/**
 * Opens the web view's microphone `device` ("" for the default). The recording's rate is only a wish: a web view
 * that cannot meet it (WebKitGTK refuses it with an OverconstrainedError, also when no microphone is present) is
 * asked again without it, and the audio graph resamples what it gets.
 */
async function openWebMicrophone(device) {
  const wanted = device ? { deviceId: { exact: device } } : null;
  const { audio } = microphoneConstraints();
  const asked = audio === true ? (wanted ?? true) : { ...audio, ...wanted };
  try {
    return await navigator.mediaDevices.getUserMedia({ audio: asked });
  } catch (err) {
    if (err?.name !== 'OverconstrainedError' || err?.constraint === 'deviceId' || asked === true) throw err;
    console.log('[rec] микрофон не принял ограничения, запрос без них:', err?.constraint ?? '');
    return navigator.mediaDevices.getUserMedia({ audio: wanted ?? true });
  }
}

const webMicrophone = {
  name: 'web view',
  open: () => openChosen(openWebMicrophone),
  recorder: (stream) => createRecorder(stream, chooseRecorderType()),
  release: stopTracks,
  showLevel: startWaveform,
  async warm() {
    stopTracks(await openChosen(openWebMicrophone, { tell: false }));
    if (recordsPcm()) await warmPcmContext();
  },
};

const hostMicrophone = {
  name: 'host',
  open: async () => {
    await openChosen(startHostMicrophone);
    return null;
  },
  recorder: hostRecorder,
  release: discardHostRecording,
  showLevel: startHostWaveform,
  warm: () => openChosen(checkHostMicrophone, { tell: false }),
};

/** The way this program reaches the microphone. */
export const microphone = async () => ((await hostRecordsMicrophone()) ? hostMicrophone : webMicrophone);
