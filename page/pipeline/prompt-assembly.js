// Putting the chat texts together: the system prompt of a rewriting, the transcript frame and the translation
// instruction. Pure functions of their inputs; no DOM here.
import { PROMPT_TEXTS } from './prompt-texts.js';

const textsFor = (region) => (region === 'ru' ? PROMPT_TEXTS.ru : PROMPT_TEXTS.global);

/**
 * The system prompt for a mode, or null for "none". `dictionaryHint` is one line, "" when no term applies.
 * The role locks frame the mode's rules at both ends; the custom mode gets the user's instruction alone.
 */
export function buildSystemPrompt({ region, aiMode, customPrompt = '', appContext = 'other', dictionaryHint = '' }) {
  const texts = textsFor(region);
  const contextHint = Object.hasOwn(texts.contextHints, appContext) ? texts.contextHints[appContext] : '';
  if (aiMode === 'none') return null;
  const dictionary = dictionaryHint ? `\n\n${dictionaryHint}` : '';
  const instruction = aiMode === 'custom' ? String(customPrompt ?? '').trim() : '';
  if (instruction) return `${instruction}\n\n${texts.customSuffix}${dictionary}`;
  const base = Object.hasOwn(texts.bases, aiMode) ? texts.bases[aiMode] : texts.bases.clean;
  const hint = contextHint ? `${contextHint}\n` : '';
  return `${texts.headLock}\n\n${hint}${base}${dictionary}\n\n${texts.languageLock}\n\n${texts.tailLock}`;
}

/** The transcription inside the region's frame, which keeps the model from answering it. */
export function wrapTranscript(text, region) {
  const texts = textsFor(region);
  return `${texts.frameIntro}\n\n${texts.frameStart}\n${text}\n${texts.frameEnd}`;
}

/** The user message of a rewriting: framed, except in the custom mode (even when it falls back to clean). */
export function rewritingUserMessage(text, { region, aiMode }) {
  return aiMode === 'custom' ? text : wrapTranscript(text, region);
}

/** The translation's system message; a code outside the table is its own name. */
export function translationInstruction(langCode, region) {
  const texts = textsFor(region);
  const name = Object.hasOwn(texts.languageNames, langCode) ? texts.languageNames[langCode] : langCode;
  return `${texts.translatePrefix}${name}${texts.translateSuffix}`;
}
