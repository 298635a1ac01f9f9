// How fast a dictation reaches an AI agent: from the host writing an event line to the agent-bridge script until
// an MCP client's open wait_for_dictation answers it; and how long journaling one dictation takes when the journal
// is full. Prints figures; run after `npm run build` in resources/mcp: node bench/mcp-handover.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { dictation, eventLine, startAsHost } from '../resources/mcp/test/helpers/bridge-process.js';
import { connectFromEntry, openWait } from '../resources/mcp/test/helpers/mcp-client.js';
import { Journal, JOURNAL_LIMIT } from '../resources/mcp/src/journal.js';

const ROUNDS = 30;
const cleanups = [];
const scope = { after: (fn) => cleanups.push(fn) };

function summary(label, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
  console.log(`${label}: median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${at(1)} ms (${samples.length} runs)`);
}

async function handover(home) {
  const client = await connectFromEntry(scope, home);
  const host = startAsHost(scope, home);
  const samples = [];
  // Round 0 also waits for the host instance to start, which happens once per host run: it is left out.
  for (let round = 0; round <= ROUNDS; round += 1) {
    const { answered } = await openWait(client);
    const written = performance.now();
    await host.write(eventLine(dictation({ text: `round ${round}: ${'слово '.repeat(200)}` })));
    await answered;
    if (round > 0) samples.push(performance.now() - written);
  }
  await host.finish();
  summary('event line written -> wait_for_dictation answered', samples);
}

function fullJournalAppend(home) {
  const journal = new Journal(path.join(home, 'bench', 'dictation-journal.json'));
  const long = dictation({ text: 'Длинная диктовка. '.repeat(120), rawText: 'длинная диктовка '.repeat(120) });
  journal.append(Array.from({ length: JOURNAL_LIMIT }, () => long));
  const samples = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const started = performance.now();
    journal.append([long]);
    samples.push(performance.now() - started);
  }
  const size = fs.statSync(journal.file).size;
  summary(`journal append, full journal of ${JOURNAL_LIMIT} (${(size / 1024).toFixed(0)} KiB)`, samples);
}

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'murmelo-mcp-bench-'));
process.env.XDG_DATA_HOME = home;
try {
  await handover(home);
  fullJournalAppend(home);
} finally {
  for (const cleanup of cleanups.reverse()) await cleanup();
  fs.rmSync(home, { recursive: true, force: true });
}
