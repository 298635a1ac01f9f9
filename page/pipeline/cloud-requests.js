// The two proxy requests as data: the multipart form of a transcription and the JSON body of a chat.
// The region decides the optional members. No DOM here.

export const TRANSCRIBE_PATH = '/openai/v1/audio/transcriptions';
export const CHAT_PATH = '/openai/v1/chat/completions';
export const MODELS_PATH = '/openai/v1/models';
/** The model list's entry of a proxy whose chat requests reach a language model. */
const CHAT_MODEL_ENTRY = 'murmelo-chat';
const TRANSCRIPTION_MODEL = 'whisper-large-v3-turbo';
const CHAT_MODEL = 'openai/gpt-oss-120b';
/** The most tokens a chat answer may hold; a longer text is sent in parts (chat-parts.js). */
export const ANSWER_TOKEN_LIMIT = 1024;

/** Parts in order: file, language (when one is set), then model and response_format in region global. */
export function transcriptionForm(blob, name, { language, ru }) {
  const form = new FormData();
  form.append('file', blob, name);
  if (language) form.append('language', language);
  if (!ru) {
    form.append('model', TRANSCRIPTION_MODEL);
    form.append('response_format', 'verbose_json');
  }
  return form;
}

/** Members in order: messages, max_tokens, temperature (only a number), model (region global only). */
export function chatBody(messages, { temperature, ru }) {
  const body = { messages, max_tokens: ANSWER_TOKEN_LIMIT };
  if (typeof temperature === 'number') body.temperature = temperature;
  if (!ru) body.model = CHAT_MODEL;
  return JSON.stringify(body);
}

/** choices[0].message.content trimmed, or "" when any step of that path is missing. */
export function chatAnswerText(answer) {
  const content = answer?.choices?.[0]?.message?.content;
  return typeof content === 'string' ? content.trim() : '';
}

/** Whether the answer stopped at its token limit rather than at its end: its text is not the whole. */
export const chatAnswerCut = (answer) => answer?.choices?.[0]?.finish_reason === 'length';

/**
 * Whether a model list says that chat requests reach a language model. Only a list that names what it serves and
 * leaves the chat out says no: a proxy that answers no list leaves the question to the chat requests themselves.
 */
export function listOffersChat(list) {
  if (!Array.isArray(list?.data)) return true;
  return list.data.some((model) => model?.id === CHAT_MODEL_ENTRY);
}

/** Whether a failed chat request says the proxy has no language model (501: the chat is not implemented there). */
export const isNoLanguageModel = (err) => err?.stage === 'ai' && err.status === 501;
