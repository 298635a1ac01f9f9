// Cutting the silence before the first and after the last speech, with a plain energy detector over 30-ms frames.
// Only the web platform's decoder, for recordings that are not 16-bit WAV, needs a browser; everything else runs
// in Node too.
import { cutAtPauses } from './pieces.js';
import { THRESHOLD, frameLevels, speechFrameSpan } from './speech-frames.js';
import { encodeWav, readWav } from './wav.js';

export const OUTPUT_RATE = 16000;

/** Frame, margins and shortest span in samples at a sample rate. */
export function trimConstants(sampleRate) {
  return {
    frameSize: Math.round(sampleRate * 0.03),
    preRoll: Math.round(sampleRate * 0.3),
    postRoll: Math.round(sampleRate * 0.3),
    minSpeech: Math.round(sampleRate * 0.2),
  };
}

/** One channel as is; otherwise the mean of the first two (further channels are ignored). */
export function toMono(channels) {
  if (channels.length === 1) return channels[0];
  const [left, right] = channels;
  const mono = new Float32Array(left.length);
  for (let i = 0; i < left.length; i += 1) mono[i] = (left[i] + right[i]) / 2;
  return mono;
}

/** Nearest-sample resampling without a filter. */
export function resampleNearest(samples, fromRate, toRate = OUTPUT_RATE) {
  if (fromRate === toRate) return samples;
  const ratio = toRate / fromRate;
  const length = samples.length;
  const out = new Float32Array(Math.round(length * ratio));
  for (let i = 0; i < out.length; i += 1) out[i] = samples[Math.min(length - 1, Math.round(i / ratio))];
  return out;
}

/**
 * The speech span of decoded audio at 16 kHz: { empty: true } without speech, else { samples, report } where the
 * report carries what the log line needs.
 */
export function trimSamples(channels, sampleRate) {
  const mono = toMono(channels);
  const { frameSize, preRoll, postRoll, minSpeech } = trimConstants(sampleRate);
  const levels = frameLevels(mono, frameSize);
  let speechFrames = 0;
  for (const level of levels) if (level > THRESHOLD) speechFrames += 1;
  const report = { sampleRate, total: mono.length, frames: levels.length, speechFrames, levels };
  const span = speechFrameSpan(levels);
  if (!span) return { empty: true, report };
  const start = Math.max(0, span.first * frameSize - preRoll);
  const end = Math.min(mono.length, span.last * frameSize + frameSize + postRoll);
  if (end - start < minSpeech) return { empty: true, report };
  const samples = resampleNearest(mono.subarray(start, end), sampleRate);
  return { samples, report: { ...report, ...span, kept: end - start } };
}

function logTrim(report) {
  const before = report.total / report.sampleRate;
  const after = report.kept / report.sampleRate;
  const cut = before > 0 ? Math.round((1 - after / before) * 100) : 0;
  console.log(`[VAD] ${before.toFixed(2)} с → ${after.toFixed(2)} с (−${cut}%), `
    + `речь в ${report.speechFrames}/${report.frames} кадрах`);
  if (!globalThis.__vadDebug) return;
  const { levels } = report;
  let min = Infinity;
  let max = 0;
  let sum = 0;
  for (const level of levels) {
    min = Math.min(min, level);
    max = Math.max(max, level);
    sum += level;
  }
  console.log(`[VAD] RMS min ${min.toFixed(4)} / mean ${(sum / levels.length).toFixed(4)} / max ${max.toFixed(4)}, `
    + `порог ${THRESHOLD}, речь с кадра ${report.first} по ${report.last} из ${report.frames}`);
}

/** A recording's chunks as one buffer: byte arrays joined here, anything else read through a Blob. */
async function recordingBytes(chunks) {
  if (!chunks.every((chunk) => chunk instanceof Uint8Array)) return new Blob(chunks).arrayBuffer();
  const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes.buffer;
}

/**
 * Decodes a recording's chunks (Blobs or byte arrays): { channels, sampleRate }. A 16-bit WAV, as the host and the
 * worklet record, is read directly; the web platform's decoder, which opens an audio context and runs its media
 * pipeline, tens of milliseconds on the way to the paste, is left for other containers.
 */
export async function decodeRecording(chunks) {
  const bytes = await recordingBytes(chunks);
  const wav = readWav(bytes);
  if (wav) return wav;
  const context = new AudioContext();
  try {
    const audio = await context.decodeAudioData(bytes);
    const channels = [];
    for (let c = 0; c < Math.min(2, audio.numberOfChannels); c += 1) channels.push(audio.getChannelData(c));
    return { channels, sampleRate: audio.sampleRate };
  } finally {
    context.close().catch(() => {});
  }
}

/**
 * { pieces } with the speech span as 16 kHz WAV files, one for a recording short enough to send in one request,
 * several cut at pauses for a long one; { empty: true } when there is no speech, or nothing when trimming failed
 * (the caller then sends the recording as it is). Never raises.
 */
export async function trimSilence(chunks, decode = decodeRecording) {
  try {
    const { channels, sampleRate } = await decode(chunks);
    const trimmed = trimSamples(channels, sampleRate);
    if (trimmed.empty) {
      console.log(`[VAD] речи нет: ${trimmed.report.speechFrames}/${trimmed.report.frames} кадров`);
      return { empty: true };
    }
    logTrim(trimmed.report);
    return { pieces: cutAtPauses(trimmed.samples, OUTPUT_RATE).map((piece) => encodeWav(piece, OUTPUT_RATE)) };
  } catch (err) {
    console.warn('[VAD] пропускаем, отправляем оригинал:', err);
    return undefined;
  }
}
