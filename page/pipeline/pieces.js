// Long dictations travel in pieces. One request must stay under the proxy's body limit (25 MiB), hosted
// transcription limits and the offline engine's audio-length cap, so a long recording is cut into pieces of at
// most two minutes, each cut placed in a pause of the piece's last minute; the pieces are transcribed in order and
// their texts joined. Whatever a piece has given is kept in the pending run, so a retry sends only the rest.
// No DOM here.
import { THRESHOLD, frameLevels, speechFrameSpan } from './speech-frames.js';

export const PIECE_LIMITS = { maxSeconds: 120, searchSeconds: 60 };
const FRAME_SECONDS = 0.03;

/**
 * Where a cut between `from` and `to` (sample indexes) hurts least: the middle of the longest run of quiet frames
 * (the later one of equal runs, so pieces stay long), or, in unbroken speech, the start of the quietest frame.
 */
function cutPoint(samples, from, to, frameSize) {
  const levels = frameLevels(samples.subarray(from, to), frameSize);
  let best = { start: -1, length: 0 };
  let quietest = 0;
  let runStart = -1;
  for (let f = 0; f <= levels.length; f += 1) {
    const quiet = f < levels.length && levels[f] <= THRESHOLD;
    if (f < levels.length && levels[f] <= levels[quietest]) quietest = f;
    if (quiet && runStart < 0) runStart = f;
    if (!quiet && runStart >= 0) {
      if (f - runStart >= best.length) best = { start: runStart, length: f - runStart };
      runStart = -1;
    }
  }
  if (best.length === 0) return from + quietest * frameSize;
  return from + Math.round((best.start + best.length / 2) * frameSize);
}

/**
 * The [start, end) sample ranges that cover the recording in order, each at most `maxSeconds` long; every cut lies
 * in the last `searchSeconds` of its piece.
 */
export function pieceBounds(samples, sampleRate, { maxSeconds, searchSeconds } = PIECE_LIMITS) {
  const { length } = samples;
  const maxLength = Math.floor(maxSeconds * sampleRate);
  const searchLength = Math.min(maxLength, Math.floor(searchSeconds * sampleRate));
  const frameSize = Math.round(sampleRate * FRAME_SECONDS);
  const bounds = [];
  let start = 0;
  while (length - start > maxLength) {
    const end = cutPoint(samples, start + maxLength - searchLength, start + maxLength, frameSize);
    bounds.push([start, end]);
    start = end;
  }
  bounds.push([start, length]);
  return bounds;
}

/**
 * The pieces of a trimmed recording as views of its samples; a piece without speech (a long pause inside the
 * dictation) is left out, since the transcriber would only invent text for it. A recording within the limit is
 * one piece, as it is.
 */
export function cutAtPauses(samples, sampleRate, limits = PIECE_LIMITS) {
  const bounds = pieceBounds(samples, sampleRate, limits);
  if (bounds.length === 1) return [samples];
  const frameSize = Math.round(sampleRate * FRAME_SECONDS);
  return bounds
    .map(([start, end]) => samples.subarray(start, end))
    .filter((piece) => speechFrameSpan(frameLevels(piece, frameSize)) !== null);
}

/** The texts of the pieces as one transcription: each trimmed, empty ones left out, joined by a space. */
export function joinPieceTexts(results) {
  return results.map((result) => result.text).filter((text) => text !== '').join(' ');
}

/**
 * Transcribes the pieces of a pending run that have no result yet, in order, and stores each result in
 * `pending.pieceResults` as soon as it arrives. `send(blob, name)` answers the transcription, `reject(answer,
 * text)` the garbage guard's reason or nothing, `onReject(reason, text)` hears of a rejection. A piece the guard rejects counts as empty: one noisy minute must
 * not block a long dictation. Answers { rawText, language }; raises the request's error (the pieces already
 * transcribed stay stored), or stage "garbage" / "empty" (through `fail`) when no piece gave any text, and then
 * clears the results so that a retry starts again from the audio.
 */
export async function transcribePieces(pending, { send, reject, fail, onReject = () => {} }) {
  pending.pieceResults ??= [];
  for (let i = pending.pieceResults.length; i < pending.pieces.length; i += 1) {
    const { blob, name } = pending.pieces[i];
    const answer = await send(blob, name);
    const text = String(answer?.text ?? '').trim();
    const reason = text ? reject(answer, text) : null;
    if (reason) onReject(reason, text);
    pending.pieceResults.push({ text: reason ? '' : text, language: answer?.language || null, rejected: !!reason });
  }
  const rawText = joinPieceTexts(pending.pieceResults);
  if (!rawText) {
    const rejected = pending.pieceResults.some((result) => result.rejected);
    pending.pieceResults = [];
    throw fail(rejected ? 'garbage' : 'empty');
  }
  const language = pending.pieceResults.find((result) => result.language)?.language ?? null;
  return { rawText, language };
}
