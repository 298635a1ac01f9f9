// Idle memory of the whole capsule: proportional set size of the host and every process it started (the web view's
// web and network processes), read from /proc after the page has settled. Prints the figures; asserts nothing.
import { readFileSync, readdirSync } from 'node:fs';
import { startDisplay } from './capsule-display.mjs';
import { Capsule, waitFor } from '../tests/e2e/helpers/capsule.js';

const settleMs = Number(process.argv[2] ?? 5000);

function processes() {
  const table = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.set(Number(entry), { ppid: Number(fields[1]), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch { /* ended meanwhile */ }
  }
  return table;
}

function pssKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(rollup.match(/^Pss:\s+(\d+) kB/m)[1]);
}

const session = await startDisplay();
const capsule = new Capsule();
await capsule.ready();
await waitFor(() => capsule.probes.find((p) => p.painted), { timeout: 30000, what: 'first paint' });
await new Promise((resolve) => setTimeout(resolve, settleMs));
const table = processes();
const host = [...table].find(([, p]) => p.name === 'murmelo-e2e')?.[0];
const family = [host];
for (let i = 0; i < family.length; i += 1) {
  for (const [pid, p] of table) if (p.ppid === family[i]) family.push(pid);
}
let total = 0;
console.log(`capsule idle memory ${settleMs} ms after the first paint (PSS)`);
for (const pid of family) {
  const kib = pssKiB(pid);
  total += kib;
  console.log(`  ${table.get(pid).name.padEnd(24)} ${(kib / 1024).toFixed(1)} MiB`);
}
console.log(`  ${'total'.padEnd(24)} ${(total / 1024).toFixed(1)} MiB`);
await capsule.stop();
session.stop();
