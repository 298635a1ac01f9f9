// The garbage guard: rejects the transcriber's loops and its output on noise before anything is pasted.
// No DOM here.

const MAX_COMPRESSION_RATIO = 2.4;
const MIN_AVG_LOGPROB = -1.0;
const MAX_NO_SPEECH_PROB = 0.8;
const LOOP_MIN_PARTS = 3;
const LOOP_MAX_FIRST_PART = 40;

const isNumber = (value) => typeof value === 'number';

/** A loop such as "4 метра.4 метра.4 метра.": the same short sentence repeated in (nearly) every part. */
export function isRepetitionLoop(text) {
  const parts = String(text ?? '')
    .split(/[.!?…\n]+/)
    .map((part) => part.trim().toLowerCase())
    .filter((part) => part !== '');
  if (parts.length < LOOP_MIN_PARTS) return false;
  const [first] = parts;
  if (Array.from(first).length > LOOP_MAX_FIRST_PART) return false;
  const same = parts.filter((part) => part === first).length;
  return same >= LOOP_MIN_PARTS && same >= parts.length - 1;
}

function segmentReason(segment) {
  if (isNumber(segment?.compression_ratio) && segment.compression_ratio > MAX_COMPRESSION_RATIO) {
    return 'compression_ratio';
  }
  if (isNumber(segment?.avg_logprob) && segment.avg_logprob < MIN_AVG_LOGPROB) return 'avg_logprob';
  if (isNumber(segment?.no_speech_prob) && segment.no_speech_prob > MAX_NO_SPEECH_PROB) return 'no_speech_prob';
  return null;
}

/** Why a transcription answer is rejected ("compression_ratio", ..., "repetition"), or null when it is not. */
export function looksLikeGarbage(tr, text) {
  const segments = Array.isArray(tr?.segments) ? tr.segments : [];
  for (const segment of segments) {
    const reason = segmentReason(segment);
    if (reason) return reason;
  }
  return isRepetitionLoop(text) ? 'repetition' : null;
}
