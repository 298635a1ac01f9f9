// What the agent-bridge script holds while it waits between dictations, as the host runs it, under each set of
// node options: the script starts, journals one dictation from an event line, and its memory is read after it
// has settled. Alternates the option sets over the rounds, so that a change in the machine's load or in who else
// maps node's pages spreads over all of them. Prints PSS, its anonymous part and USS beside the load average;
// asserts nothing. Options: --rounds N (3), --settle-seconds S (5), --script PATH (resources/mcp/dist/index.js).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { pssKiB } from './lib/process-tree.mjs';

const { values: options } = parseArgs({ options: {
  rounds: { type: 'string', default: '3' },
  'settle-seconds': { type: 'string', default: '5' },
  script: { type: 'string', default: path.join(import.meta.dirname, '..', 'resources', 'mcp', 'dist', 'index.js') },
} });
const VARIANTS = [
  ['as started by the host', []],
  ['--max-semi-space-size=1', ['--max-semi-space-size=1']],
  ['--v8-pool-size=0', ['--v8-pool-size=0']],
  ['--single-threaded', ['--single-threaded']],
  ['--jitless', ['--jitless']],
  ['semi-space 1 + single-threaded', ['--max-semi-space-size=1', '--single-threaded']],
  ['semi-space 1 + single-threaded + jitless', ['--max-semi-space-size=1', '--single-threaded', '--jitless']],
];
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const EVENT = `MURMELO_EVENT:${JSON.stringify({ data: { aiMode: 'clean', appContext: 'code', durationMs: 1500,
  language: 'en', rawText: 'raw words', text: 'Final words.' }, type: 'transcription' })}\n`;

async function measure(nodeOptions) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'murmelo-bridge-memory-'));
  const child = spawn(process.execPath, [...nodeOptions, options.script], {
    env: { ...process.env, XDG_DATA_HOME: home, NODE_OPTIONS: '' }, stdio: ['pipe', 'ignore', 'ignore'] });
  try {
    child.stdin.write(EVENT);
    await sleep(Number(options['settle-seconds']) * 1000);
    if (child.exitCode !== null) throw new Error(`node ${nodeOptions.join(' ')} ended with ${child.exitCode}`);
    return pssKiB(child.pid);
  } finally {
    child.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

const sums = VARIANTS.map(() => ({ total: [], anonymous: [], unique: [] }));
const loadBefore = load();
for (let round = 0; round < Number(options.rounds); round += 1) {
  for (const [i, [, nodeOptions]] of VARIANTS.entries()) {
    const pss = await measure(nodeOptions);
    for (const key of Object.keys(sums[i])) sums[i][key].push(pss[key]);
  }
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => (kib / 1024).toFixed(1).padStart(6);
console.log(`agent bridge (node ${process.version}) waiting after one dictation, median of ${options.rounds} (MiB)`
  + `   [load ${loadBefore} → ${load()}]`);
console.log(`  ${'node options'.padEnd(44)}    PSS   anon    USS`);
for (const [i, [label]] of VARIANTS.entries()) {
  console.log(`  ${label.padEnd(44)} ${mib(median(sums[i].total))} ${mib(median(sums[i].anonymous))} ${mib(median(sums[i].unique))}`);
}
