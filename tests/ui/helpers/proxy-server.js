// The real transcription proxy for a test: murmelo-proxy's test build with its script engine on a free loopback
// port, sharing the sign-in service's secret so that the page's real tokens are checked, and its control endpoint
// for queuing answers and reading back what the page sent.
import { createHash } from 'node:crypto';

import { proxyBinaryFor, startService } from './service-process.js';

/**
 * Starts murmelo-proxy-test --engine script. `jwtSecretFile` is murmelo-auth's secret. Resolves to
 * { url, queue, requests, reset, stop }.
 */
export async function startProxyServer({ jwtSecretFile, origins = [] }) {
  const service = await startService(proxyBinaryFor('script'), [
    '--port', '0', '--engine', 'script', '--jwt-secret-file', jwtSecretFile,
    ...origins.flatMap((origin) => ['--allow-origin', origin]),
  ]);
  const control = async (path, init) => {
    const response = await fetch(`${service.url}/__control/${path}`, init);
    if (!response.ok) throw new Error(`proxy control ${path}: ${response.status} ${await response.text()}`);
    return response.status === 204 ? null : response.json();
  };

  return {
    url: service.url,
    /** Queues answers: { endpoint: "transcriptions" | "chat", status, body | raw, delay_ms }. */
    queue: (...answers) => control('queue', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(answers),
    }),
    /** The recorded requests, oldest first, optionally of one endpoint. */
    requests: async (endpoint) => (await control(`requests${endpoint ? `?endpoint=${endpoint}` : ''}`)).requests,
    /** Answers still queued per endpoint. */
    queued: () => control('queue'),
    reset: () => control('reset', { method: 'POST' }),
    stop: service.stop,
  };
}

/** How a record shows the bearer token a request carried: a fingerprint, never the token itself. */
export const recordedBearer = (token) => `Bearer sha256:${createHash('sha256').update(token).digest('hex').slice(0, 16)}`;

/** A transcription answer as the proxy's verbose JSON gives it. */
export const transcription = (text, { language = 'en', segments } = {}) => ({
  endpoint: 'transcriptions',
  body: {
    text, language, duration: 1.5,
    segments: segments ?? [{ text, compression_ratio: 1.1, avg_logprob: -0.2, no_speech_prob: 0 }],
  },
});

/** A chat answer holding one message. */
export const chatAnswer = (content) => ({ endpoint: 'chat', body: { choices: [{ message: { content } }] } });

/** A refusal or failure of an endpoint with a status. */
export const refusal = (endpoint, status) => ({ endpoint, status, body: { error: { message: `status ${status}` } } });
