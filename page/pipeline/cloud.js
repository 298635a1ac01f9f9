// The page's only way to the transcription proxy. No time limit and no automatic repeat: a failed run is
// repeated only when the user asks for it.
import { WORKER_URL } from '../config.js';
import { authHeader } from '../personal/auth.js';
import { state } from '../state.js';
import { CHAT_PATH, TRANSCRIBE_PATH, chatAnswerText, chatBody, transcriptionForm } from './cloud-requests.js';
import { makeNetError } from './net-error.js';
import { isRuZone } from './region.js';

async function post(stage, path, body, contentType) {
  const auth = await authHeader();
  const headers = contentType ? { 'Content-Type': contentType, ...auth } : { ...auth };
  let response;
  try {
    response = await fetch(WORKER_URL + path, { method: 'POST', headers, body });
  } catch (err) {
    throw makeNetError(stage, err, 0);
  }
  if (!response.ok) {
    response.body?.cancel().catch(() => {});
    throw makeNetError(stage, null, response.status);
  }
  // A body that is not JSON raises the parse error as it is.
  return response.json();
}

/** Sends audio for transcription; resolves to the proxy's parsed answer. */
export function workerTranscribe(blob, name) {
  const form = transcriptionForm(blob, name, { language: state.language, ru: isRuZone() });
  return post('transcribe', TRANSCRIBE_PATH, form);
}

/** Sends chat messages; resolves to the answer text, trimmed, or "". */
export async function workerChat(messages, { temperature } = {}) {
  const body = chatBody(messages, { temperature, ru: isRuZone() });
  return chatAnswerText(await post('ai', CHAT_PATH, body, 'application/json'));
}
