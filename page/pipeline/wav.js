// 16-bit mono PCM in a RIFF/WAVE container: what the proxy receives for trimmed or worklet-captured audio.
// No DOM here.

const HEADER_BYTES = 44;

/** Clamps to −1 … 1 and scales asymmetrically, so that −1 reaches −32768 and 1 reaches 32767. */
function toInt16(sample) {
  if (Number.isNaN(sample)) return 0;
  const s = Math.max(-1, Math.min(1, sample));
  return Math.trunc(s < 0 ? s * 0x8000 : s * 0x7fff);
}

function writeText(view, offset, text) {
  for (let i = 0; i < text.length; i += 1) view.setUint8(offset + i, text.charCodeAt(i));
}

/** The WAV file of floating-point samples in −1 … 1, as an audio/wav Blob of 44 + 2n bytes. */
export function encodeWav(samples, sampleRate) {
  const n = samples.length;
  const buffer = new ArrayBuffer(HEADER_BYTES + 2 * n);
  const view = new DataView(buffer);
  writeText(view, 0, 'RIFF');
  view.setUint32(4, 36 + 2 * n, true);
  writeText(view, 8, 'WAVE');
  writeText(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  writeText(view, 36, 'data');
  view.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i += 1) view.setInt16(HEADER_BYTES + 2 * i, toInt16(samples[i]), true);
  return new Blob([buffer], { type: 'audio/wav' });
}
