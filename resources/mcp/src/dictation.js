// The six members every dictation carries, as the host sends them and as the journal keeps them.
const TEXT_MEMBERS = ['aiMode', 'appContext', 'language', 'rawText', 'text'];

/** @returns {string | null} why `data` is not a dictation, or null when it is one */
export function dictationProblem(data) {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return 'its data is not an object';
  for (const name of TEXT_MEMBERS) {
    if (typeof data[name] !== 'string') return `its data member "${name}" is missing or not a text`;
  }
  if (!Number.isSafeInteger(data.durationMs) || data.durationMs < 0) {
    return 'its data member "durationMs" is missing or not a non-negative integer';
  }
  return null;
}

/** Copies exactly the six members, dropping anything else a newer host may add. */
export function pickDictation(data) {
  const { aiMode, appContext, durationMs, language, rawText, text } = data;
  return { aiMode, appContext, durationMs, language, rawText, text };
}
