// The two ways to the microphone behind one shape: the host's own reader where the host offers one, else the web
// view's getUserMedia with a recorder from recorders.js. `name` says which; `open()` starts hearing (answers the web view's stream,
// or null for the host), `recorder(stream)` makes the recording's recorder, `release(stream)` gives up a
// microphone that was opened but will not record, `showLevel(stream)` starts the live level, `warm()` warms the
// way to the microphone without holding it.
import {
  checkHostMicrophone, discardHostRecording, hostRecorder, hostRecordsMicrophone, startHostMicrophone,
} from './host-microphone.js';
import {
  chooseRecorderType, createRecorder, microphoneConstraints, recordsPcm, warmPcmContext,
} from './recorders.js';
import { startHostWaveform, startWaveform } from './waveform.js';

export const stopTracks = (stream) => stream?.getTracks().forEach((track) => track.stop());

/**
 * Opens the web view's microphone. The recording's rate is only a wish: a web view that cannot meet it (WebKitGTK
 * refuses it with an OverconstrainedError, also when no microphone is present) is asked again plainly, and the
 * audio graph resamples what it gets.
 */
async function openWebMicrophone() {
  const constraints = microphoneConstraints();
  try {
    return await navigator.mediaDevices.getUserMedia(constraints);
  } catch (err) {
    if (err?.name !== 'OverconstrainedError' || constraints.audio === true) throw err;
    console.log('[rec] микрофон не принял ограничения, запрос без них:', err?.constraint ?? '');
    return navigator.mediaDevices.getUserMedia({ audio: true });
  }
}

const webMicrophone = {
  name: 'web view',
  open: openWebMicrophone,
  recorder: (stream) => createRecorder(stream, chooseRecorderType()),
  release: stopTracks,
  showLevel: startWaveform,
  async warm() {
    stopTracks(await openWebMicrophone());
    if (recordsPcm()) await warmPcmContext();
  },
};

const hostMicrophone = {
  name: 'host',
  open: async () => {
    await startHostMicrophone();
    return null;
  },
  recorder: hostRecorder,
  release: discardHostRecording,
  showLevel: startHostWaveform,
  warm: checkHostMicrophone,
};

/** The way this program reaches the microphone. */
export const microphone = async () => ((await hostRecordsMicrophone()) ? hostMicrophone : webMicrophone);
