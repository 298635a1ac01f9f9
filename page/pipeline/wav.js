// 16-bit PCM in a RIFF/WAVE container: what the proxy receives for trimmed or worklet-captured audio, and what the
// host's and the worklet's recordings are, read back here without the web platform's decoder. No DOM here.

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

const PCM = 1;

function textAt(view, offset) {
  let text = '';
  for (let i = 0; i < 4; i += 1) text += String.fromCharCode(view.getUint8(offset + i));
  return text;
}

/** Each chunk's body as { offset, size }, by its id; a chunk is an id, a size and its bytes padded to even. */
function chunksOf(view) {
  const chunks = {};
  let offset = 12;
  while (offset + 8 <= view.byteLength) {
    const size = view.getUint32(offset + 4, true);
    chunks[textAt(view, offset)] ??= { offset: offset + 8, size };
    offset += 8 + size + (size % 2);
  }
  return chunks;
}

/**
 * The samples of a 16-bit PCM WAV file as { channels, sampleRate }, with at most its first two channels in
 * −1 … 1; null for any other file (another container or encoding is left to the web platform's decoder). A data
 * chunk longer than the file (a recording whose header was written before its end) is read as far as it goes.
 */
export function readWav(buffer) {
  const view = new DataView(buffer);
  if (view.byteLength < 12 || textAt(view, 0) !== 'RIFF' || textAt(view, 8) !== 'WAVE') return null;
  const { 'fmt ': format, data } = chunksOf(view);
  if (!format || !data || format.size < 16 || format.offset + 16 > view.byteLength) return null;
  const encoding = view.getUint16(format.offset, true);
  const channelCount = view.getUint16(format.offset + 2, true);
  const sampleRate = view.getUint32(format.offset + 4, true);
  const bits = view.getUint16(format.offset + 14, true);
  if (encoding !== PCM || bits !== 16 || channelCount < 1 || sampleRate < 1) return null;
  const frameBytes = 2 * channelCount;
  const frames = Math.floor(Math.min(data.size, view.byteLength - data.offset) / frameBytes);
  const channels = [];
  for (let c = 0; c < Math.min(2, channelCount); c += 1) {
    const samples = new Float32Array(frames);
    for (let i = 0, at = data.offset + 2 * c; i < frames; i += 1, at += frameBytes) {
      samples[i] = view.getInt16(at, true) / 0x8000;
    }
    channels.push(samples);
  }
  return { channels, sampleRate };
}
