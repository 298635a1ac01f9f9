// The page's only way to the transcription proxy. Every request has a time limit (a proxy that accepts and never
// answers must not hold the run forever) and none is repeated on its own: a failed run is repeated only when the
// user asks for it.
import { authHeader } from '../personal/auth.js';
import { WORKER_URL } from '../shared/config.js';
import { state } from '../shared/state.js';
import { withinLimit } from '../shared/time-limit.js';
import { CHAT_PATH, MODELS_PATH, TRANSCRIBE_PATH, chatAnswerCut, chatAnswerText, chatBody, transcriptionForm } from './cloud-requests.js';
import { makeNetError } from './net-error.js';
import { isRuZone } from './region.js';

/** A transcription may take a while for a long recording: a base plus twice the recording's length. */
const TRANSCRIBE_BASE_LIMIT_MS = 30000;
const CHAT_LIMIT_MS = 45000;
const MODELS_LIMIT_MS = 10000;

/** The time limit of a transcription of a recording `durationMs` long. */
export const transcribeLimitMs = (durationMs) => TRANSCRIBE_BASE_LIMIT_MS + 2 * Math.max(0, Number(durationMs) || 0);

async function request(stage, limitMs, path, { method = 'POST', body, contentType } = {}) {
  const auth = await authHeader();
  const headers = contentType ? { 'Content-Type': contentType, ...auth } : { ...auth };
  let outcome;
  try {
    // The limit covers the whole exchange, reading the answer included: a body can stall halfway too.
    outcome = await withinLimit(limitMs, async (signal) => {
      const response = await fetch(WORKER_URL + path, { method, headers, body, signal });
      if (!response.ok) {
        response.body?.cancel().catch(() => {});
        return { status: response.status };
      }
      return { status: 0, text: await response.text() };
    });
  } catch (err) {
    throw makeNetError(stage, err, 0);
  }
  if (outcome.status) throw makeNetError(stage, null, outcome.status);
  // A body that is not JSON raises the parse error as it is.
  return JSON.parse(outcome.text);
}

/** Sends audio for transcription; resolves to the proxy's parsed answer. */
export function workerTranscribe(blob, name, { durationMs = 0 } = {}) {
  const form = transcriptionForm(blob, name, { language: state.language, ru: isRuZone() });
  return request('transcribe', transcribeLimitMs(durationMs), TRANSCRIBE_PATH, { body: form });
}

/**
 * Sends chat messages; resolves to the answer text, trimmed, or "". An answer that stopped at its token limit fails
 * with the stage "cut": a text cut short is never taken for the whole.
 */
export async function workerChat(messages, { temperature } = {}) {
  const body = chatBody(messages, { temperature, ru: isRuZone() });
  const answer = await request('ai', CHAT_LIMIT_MS, CHAT_PATH, { body, contentType: 'application/json' });
  if (chatAnswerCut(answer)) throw makeNetError('cut');
  return chatAnswerText(answer);
}

/** The proxy's list of what it serves (OpenAI's model list). */
export function workerModels() {
  return request('models', MODELS_LIMIT_MS, MODELS_PATH, { method: 'GET' });
}
