// The two ways of recording one dictation, behind one shape { mimeType, start(), stop(), onstop(chunks) }:
// the web platform's MediaRecorder where it records WebM or Ogg, and otherwise raw PCM from an audio worklet,
// handed over as one WAV. (WebKitGTK's MediaRecorder offers only MP4 and was seen dropping audio.)
import { encodeWav } from './wav.js';

export const RECORDER_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/ogg'];
const TIMESLICE_MS = 100;
// The worklet records at the rate the proxy receives, so the trimmed file needs no resampling.
const PCM_RATE = 16000;
const RESUME_WAIT_MS = 1500;
const FLUSH_WAIT_MS = 1000;

/** The first container the media recorder supports, or null when it supports none of them. */
export function chooseRecorderType() {
  if (typeof MediaRecorder === 'undefined') return null;
  return RECORDER_TYPES.find((type) => MediaRecorder.isTypeSupported(type)) ?? null;
}

/** Whether this web view records through the audio worklet. */
export const recordsPcm = () => chooseRecorderType() === null;

/** What getUserMedia is asked for: audio only; the worklet path names its rate (WebKit yields nothing without). */
export const microphoneConstraints = () => (recordsPcm() ? { audio: { sampleRate: PCM_RATE } } : { audio: true });

function mediaRecorderSession(stream, type) {
  const recorder = new MediaRecorder(stream, { mimeType: type });
  const chunks = [];
  const session = {
    onstop: null,
    get mimeType() {
      return recorder.mimeType || type || 'audio/webm';
    },
    start: () => recorder.start(TIMESLICE_MS),
    stop: () => recorder.stop(),
  };
  recorder.ondataavailable = (event) => {
    if (event.data && event.data.size > 0) chunks.push(event.data);
  };
  recorder.onstop = () => session.onstop?.(chunks);
  return session;
}

let pcmContext = null;
let pcmModule = null;

/** The worklet's audio context, kept running between recordings: a cold one delivers its first audio late. */
export async function warmPcmContext() {
  if (!pcmContext || pcmContext.state === 'closed') {
    pcmContext = new AudioContext({ sampleRate: PCM_RATE });
    pcmModule = pcmContext.audioWorklet.addModule(new URL('./pcm-capture-worklet.js', import.meta.url));
  }
  const context = pcmContext;
  await pcmModule;
  if (context.state !== 'running') {
    // A web view that wants a user gesture first keeps resume() pending for ever; a start must not hang on it.
    await Promise.race([context.resume(), new Promise((resolve) => { setTimeout(resolve, RESUME_WAIT_MS); })]);
    if (context.state !== 'running') throw new Error(`audio context ${context.state}`);
  }
  return context;
}

function joinBlocks(blocks, length) {
  const samples = new Float32Array(length);
  let at = 0;
  for (const block of blocks) {
    samples.set(block, at);
    at += block.length;
  }
  return samples;
}

async function pcmSession(stream) {
  const context = await warmPcmContext();
  const source = context.createMediaStreamSource(stream);
  const node = new AudioWorkletNode(context, 'pcm-capture');
  const blocks = [];
  let length = 0;
  let flushed = () => {};
  node.port.onmessage = ({ data }) => {
    if (data.samples) {
      blocks.push(data.samples);
      length += data.samples.length;
    } else if (data.done) {
      flushed();
    }
  };
  const session = {
    onstop: null,
    mimeType: 'audio/wav',
    start() {
      source.connect(node);
      // The node writes silence; being connected keeps it in the rendering graph.
      node.connect(context.destination);
    },
    stop() {
      const flush = new Promise((resolve) => {
        flushed = resolve;
        node.port.postMessage('flush');
      });
      // A stalled audio thread never answers; the recording then ends with what has arrived.
      const stall = new Promise((resolve) => { setTimeout(resolve, FLUSH_WAIT_MS); });
      Promise.race([flush, stall]).then(() => {
        source.disconnect();
        node.disconnect();
        session.onstop?.([encodeWav(joinBlocks(blocks, length), context.sampleRate)]);
      });
    },
  };
  return session;
}

/** A recorder for one recording on the stream; `type` is the chosen container, or null for the worklet. */
export function createRecorder(stream, type) {
  return type ? mediaRecorderSession(stream, type) : pcmSession(stream);
}
