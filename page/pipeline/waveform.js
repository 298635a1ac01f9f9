// The live input level in the recording pill: eight bars that follow the microphone's RMS level, read from the
// web view's stream or sent by the host that records the microphone itself.
import { byId } from '../shared/dom.js';
import { listen } from '../shared/host.js';

const FFT_SIZE = 256;
const SMOOTHING = 0.5;
const LEVEL_GAIN = 6;
const PHASE_STEP = 0.9;

let wfAudioCtx = null;
let wfRaf = 0;
let stopListening = null;

const bars = () => [...byId('waveform').querySelectorAll('.wf-bar')];

/** Height in pixels of bar i at level 0 … 1 and time t in seconds. */
export function barHeight(level, t, i) {
  return Math.max(3, 3 + level * (11 + 4 * Math.sin(t * 8 + i * PHASE_STEP)));
}

function rmsOfBytes(data) {
  let sum = 0;
  for (const b of data) {
    const v = (b - 128) / 128;
    sum += v * v;
  }
  return Math.sqrt(sum / data.length);
}

/** Moves the bars on every animation frame by the RMS that `readRms()` answers. */
function animate(readRms) {
  byId('waveform').classList.add('live');
  const list = bars();
  const frame = () => {
    try {
      const level = Math.min(1, readRms() * LEVEL_GAIN);
      const t = performance.now() / 1000;
      list.forEach((bar, i) => {
        bar.style.height = `${barHeight(level, t, i).toFixed(1)}px`;
      });
      wfRaf = requestAnimationFrame(frame);
    } catch (err) {
      console.warn('[waveform]', err);
    }
  };
  wfRaf = requestAnimationFrame(frame);
}

export function startWaveform(stream) {
  try {
    wfAudioCtx = new AudioContext();
    const source = wfAudioCtx.createMediaStreamSource(stream);
    const analyser = wfAudioCtx.createAnalyser();
    analyser.fftSize = FFT_SIZE;
    analyser.smoothingTimeConstant = SMOOTHING;
    // Nothing goes to the speakers.
    source.connect(analyser);
    const data = new Uint8Array(FFT_SIZE);
    animate(() => {
      analyser.getByteTimeDomainData(data);
      return rmsOfBytes(data);
    });
  } catch (err) {
    console.warn('[waveform]', err);
  }
}

/** The level the host measures on the microphone it records, from its "microphone-level" events. */
export function startHostWaveform() {
  let rms = 0;
  const listening = listen('microphone-level', ({ payload }) => { rms = Number(payload?.rms) || 0; });
  stopListening = () => listening.then((remove) => remove()).catch(() => {});
  animate(() => rms);
}

export function stopWaveform() {
  cancelAnimationFrame(wfRaf);
  wfRaf = 0;
  byId('waveform').classList.remove('live');
  for (const bar of bars()) bar.style.height = '';
  wfAudioCtx?.close().catch(() => {});
  wfAudioCtx = null;
  stopListening?.();
  stopListening = null;
}
