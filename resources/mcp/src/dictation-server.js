// The MCP server an AI coding agent talks to: tools to read recent dictations and to wait for the next one, and
// the latest dictation as a resource. Texts are handed back exactly as they were dictated.
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { SubscribeRequestSchema, UnsubscribeRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import { z } from 'zod';
import { JOURNAL_LIMIT } from './journal.js';
import { nextDictation } from './next-dictation.js';
import { recentDictations } from './recent-dictations.js';
import packageInfo from '../package.json' with { type: 'json' };

export const LATEST_URI = 'murmelo://dictations/latest';
// Below the 60 s request timeout that MCP clients commonly apply, so that an empty wait still gets its answer.
const DEFAULT_WAIT_SECONDS = 50;
const MAX_WAIT_SECONDS = 600;
const PROGRESS_EVERY_MS = 10_000;

const dictationSchema = z.object({
  id: z.string().describe('Unique id of the dictation'),
  receivedAt: z.string().describe('When Murmelo finished the dictation (ISO 8601, UTC)'),
  text: z.string().describe('The final text, as pasted into the application'),
  rawText: z.string().describe('The transcription before any rewriting'),
  aiMode: z.string().describe('The rewriting mode: clean, message, none, formal, bullets, schedule or custom'),
  appContext: z.string().describe('The kind of application dictated into: messenger, email, code, docs or other'),
  language: z.string().describe('The language reported for the transcription'),
  durationMs: z.number().int().describe('Length of the recording in milliseconds'),
});

const INSTRUCTIONS =
  'Murmelo is the user\'s push-to-talk voice dictation tool. Each finished dictation is available here. ' +
  'Call wait_for_dictation when the user says they will dictate something to you, and get_recent_dictations ' +
  'to read what they dictated recently. Each text comes back exactly as dictated.';

/**
 * @param {import('./journal.js').Journal} journal
 * @param {import('./journal-changes.js').JournalChanges} changes
 */
export function createDictationServer(journal, changes) {
  const server = new McpServer(
    { name: 'murmelo', title: 'Murmelo dictations', version: packageInfo.version },
    { instructions: INSTRUCTIONS },
  );

  server.registerTool(
    'get_recent_dictations',
    {
      title: 'Recent dictations',
      description:
        'The user\'s most recent voice dictations, newest first. Each text is one content item, exactly as dictated.',
      inputSchema: {
        limit: z.number().int().min(1).max(JOURNAL_LIMIT).default(10).describe('How many dictations at most'),
        since: z
          .string()
          .optional()
          .describe('Only dictations received after this date and time (ISO 8601, e.g. 2026-01-31T09:30:00Z)'),
      },
      outputSchema: { dictations: z.array(dictationSchema) },
      annotations: { readOnlyHint: true, openWorldHint: false },
    },
    async ({ limit, since }) => {
      const dictations = recentDictations(journal.read(), { limit, since });
      const content = dictations.length > 0 ? dictations.map(({ text }) => textItem(text)) : [textItem('No dictations yet.')];
      return { content, structuredContent: { dictations } };
    },
  );

  server.registerTool(
    'wait_for_dictation',
    {
      title: 'Wait for the next dictation',
      description:
        'Waits until the user finishes their next voice dictation and returns its text exactly as dictated. ' +
        'Returns no dictation when none arrives within the timeout.',
      inputSchema: {
        timeoutSeconds: z
          .number()
          .min(0)
          .max(MAX_WAIT_SECONDS)
          .default(DEFAULT_WAIT_SECONDS)
          .describe(`How long to wait, in seconds (at most ${MAX_WAIT_SECONDS})`),
      },
      outputSchema: { dictation: dictationSchema.nullable() },
      annotations: { readOnlyHint: true, openWorldHint: false },
    },
    async ({ timeoutSeconds }, extra) => {
      const next = nextDictation(journal, changes, timeoutSeconds * 1000, extra.signal);
      const stopProgress = reportProgress(extra, timeoutSeconds);
      try {
        const dictation = await next;
        const content = [textItem(dictation ? dictation.text : `No dictation arrived within ${timeoutSeconds} s.`)];
        return { content, structuredContent: { dictation } };
      } finally {
        stopProgress();
      }
    },
  );

  server.registerResource(
    'latest-dictation',
    LATEST_URI,
    {
      title: 'Latest dictation',
      description: 'The text of the user\'s latest voice dictation, exactly as dictated; empty before the first one.',
      mimeType: 'text/plain',
    },
    async (uri) => ({
      contents: [{ uri: uri.href, mimeType: 'text/plain', text: journal.read().at(-1)?.text ?? '' }],
    }),
  );

  offerLatestUpdates(server, changes);
  return server;
}

// Clients that subscribe to the latest dictation hear about each new one as it is journaled.
function offerLatestUpdates(server, changes) {
  let unsubscribe = null;
  server.server.registerCapabilities({ resources: { subscribe: true } });
  server.server.setRequestHandler(SubscribeRequestSchema, async ({ params }) => {
    if (params.uri === LATEST_URI && !unsubscribe) {
      unsubscribe = changes.subscribe(() => server.server.sendResourceUpdated({ uri: LATEST_URI }).catch(() => {}));
    }
    return {};
  });
  server.server.setRequestHandler(UnsubscribeRequestSchema, async ({ params }) => {
    if (params.uri === LATEST_URI) stop();
    return {};
  });
  const stop = () => {
    unsubscribe?.();
    unsubscribe = null;
  };
  server.server.onclose = stop;
}

// A client that asks for progress hears at once that the wait has begun, and then now and again that it goes on,
// so that its request timeout can reset during a long wait.
function reportProgress(extra, timeoutSeconds) {
  const progressToken = extra._meta?.progressToken;
  if (progressToken === undefined) return () => {};
  const started = Date.now();
  const report = () => {
    const progress = Math.min((Date.now() - started) / 1000, timeoutSeconds);
    extra
      .sendNotification({ method: 'notifications/progress', params: { progressToken, progress, total: timeoutSeconds } })
      .catch(() => {});
  };
  report();
  const timer = setInterval(report, PROGRESS_EVERY_MS);
  return () => clearInterval(timer);
}

function textItem(text) {
  return { type: 'text', text };
}
