// The microphone read by the host, where the host offers it (the Linux program: WebKitGTK's own capture lost
// audio while the machine was busy). The host records from the start request on and keeps the whole recording;
// after the stop the page reads it back as one WAV file in parts, so a page busy with other work loses nothing.
// The level arrives as "microphone-level" events while recording.
import { invoke } from '../shared/host.js';
import { logLosses } from './recorders.js';

let offered = null;

/** Whether the host records the microphone; asked once. A host without the command (Windows) answers no. */
export function hostRecordsMicrophone() {
  offered ??= invoke('host_records_microphone').then((answer) => answer === true, () => false);
  return offered;
}

/**
 * Starts the host's recording of microphone `device` (the sound server's name; "" is the system's default); fails
 * with the host's error, whose code tells a missing or refused microphone.
 */
export const startHostMicrophone = (device) => invoke('start_microphone', { device });
export const checkHostMicrophone = (device) => invoke('check_microphone', { device });

/** Ends a recording nobody wants (the hotkey let go while the microphone was opening). */
export async function discardHostRecording() {
  await invoke('stop_microphone').catch(() => {});
}

function bytesOf(base64) {
  // The engine's own decoder where it has one: a character loop costs tens of milliseconds on a long recording.
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

async function takeRecording() {
  const answer = await invoke('stop_microphone');
  const parts = [];
  for (let part = 0; part < answer.parts; part += 1) parts.push(bytesOf(await invoke('read_recording', { part })));
  return { parts, losses: { lostMs: answer.lostMs, lateMs: answer.lateMs, gapMs: 0, sourceLost: answer.sourceLost } };
}

/** The recorder of a host recording, in the shape of recorders.js; the host already records when it is made. */
export function hostRecorder() {
  const session = {
    onstop: null,
    mimeType: 'audio/wav',
    losses: null,
    start() {},
    stop() {
      // The parts are handed over as bytes: a Blob made of them would only be read back for the trimming.
      takeRecording().then(({ parts, losses }) => {
        session.losses = losses;
        logLosses(losses);
        session.onstop?.(parts);
      }, (err) => {
        // Said, never silent: the run then finds no audio and ends as a recording that was too short does.
        console.warn('[capture] запись не получена от хоста:', err);
        session.onstop?.([]);
      });
    },
  };
  return session;
}
