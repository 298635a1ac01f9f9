// Reads one event line from the host: "MURMELO_EVENT:" followed by a transcription event as compact JSON.
import { dictationProblem, pickDictation } from './dictation.js';

export const EVENT_PREFIX = 'MURMELO_EVENT:';

const utf8 = new TextDecoder('utf-8', { fatal: true });

/**
 * @param {Buffer} bytes one line without its LF
 * @returns {{ dictation: object } | { problem: string }}
 */
export function parseEventLine(bytes) {
  let line;
  try {
    line = utf8.decode(bytes);
  } catch {
    return { problem: 'it is not valid UTF-8' };
  }
  if (line.endsWith('\r')) line = line.slice(0, -1);
  if (!line.startsWith(EVENT_PREFIX)) return { problem: `it does not start with "${EVENT_PREFIX}"` };
  let event;
  try {
    event = JSON.parse(line.slice(EVENT_PREFIX.length));
  } catch {
    return { problem: 'its event is not valid JSON' };
  }
  if (event === null || typeof event !== 'object' || event.type !== 'transcription') {
    return { problem: 'its event type is not "transcription"' };
  }
  const problem = dictationProblem(event.data);
  return problem ? { problem } : { dictation: pickDictation(event.data) };
}
