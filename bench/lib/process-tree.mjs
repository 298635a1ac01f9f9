// What /proc says about a process and everything it started: the tree under a named process, and per process its
// proportional set size, its CPU time and its context switches (every thread's, voluntary or not: each one is a
// wake-up of that thread or a preemption of it).
import { readFileSync, readdirSync } from 'node:fs';

export const CLOCK_TICKS_PER_SECOND = 100;

function processTable() {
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

function descendants(table, root) {
  const family = [root];
  for (let i = 0; i < family.length; i += 1) {
    for (const [pid, p] of table) if (p.ppid === family[i]) family.push(pid);
  }
  return family;
}

/** The first process named `rootName` among this process's descendants (never another user's run of the same
 * program on a shared machine) and its own descendants, as [{ pid, name }], that one first. */
export function processTree(rootName) {
  const table = processTable();
  const root = descendants(table, process.pid).find((pid) => table.get(pid)?.name === rootName);
  if (root === undefined) return [];
  return descendants(table, root).map((pid) => ({ pid, name: table.get(pid).name }));
}

/** When the process started, in epoch milliseconds (to the kernel's clock tick, 10 ms). */
export function startedAt(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticksSinceBoot = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const bootedAt = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  return bootedAt + ticksSinceBoot * 1000 / CLOCK_TICKS_PER_SECOND;
}

/** Proportional set size in KiB: in all, of files mapped (libraries, fonts) and anonymous (heaps, stacks); and
 * the unique set size (pages no other process maps), which other programs that map the same libraries leave as
 * it is, unlike the PSS of the files. */
export function pssKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
  return { total: field('Pss'), file: field('Pss_File'), anonymous: field('Pss_Anon') + field('Pss_Shmem'),
    unique: field('Private_Clean') + field('Private_Dirty') };
}

/** User plus system CPU time in clock ticks, and the context switches of each of its threads by thread id. */
export function activity(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const switches = new Map();
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const status = readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
      const count = (kind) => Number(status.match(new RegExp(`^${kind}:\\s+(\\d+)`, 'm'))[1]);
      switches.set(task, count('voluntary_ctxt_switches') + count('nonvoluntary_ctxt_switches'));
    } catch { /* thread ended meanwhile */ }
  }
  return { ticks: Number(fields[11]) + Number(fields[12]), switches };
}

/** Context switches between two readings of activity(): threads started meanwhile count from zero, threads that
 * ended meanwhile are lost. */
export function switchesBetween(before, after) {
  let total = 0;
  for (const count of switchesByThread(before, after).values()) total += count;
  return total;
}

/** Context switches of each thread between two readings of activity(), by thread id, as switchesBetween counts them. */
export function switchesByThread(before, after) {
  const byThread = new Map();
  for (const [task, count] of after.switches) byThread.set(task, count - (before.switches.get(task) ?? 0));
  return byThread;
}

/** Where a process's memory is, per mapped object from /proc/<pid>/smaps: every mapping of one file counts
 * together (its code, data and relocations), anonymous mappings under their kernel name ([heap], [stack]) or,
 * having none, as "[anonymous]". Returns [{ name, pss, rss, privateDirty }] in KiB, the largest PSS first. */
export function mappingsKiB(pid) {
  const byName = new Map();
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const header = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (header) {
      const name = header[1].trim() || '[anonymous]';
      current = byName.get(name) ?? { name, pss: 0, rss: 0, privateDirty: 0 };
      byName.set(name, current);
      continue;
    }
    const field = line.match(/^(Pss|Rss|Private_Dirty):\s+(\d+) kB/);
    if (field && current) current[{ Pss: 'pss', Rss: 'rss', Private_Dirty: 'privateDirty' }[field[1]]] += Number(field[2]);
  }
  return [...byName.values()].sort((a, b) => b.pss - a.pss);
}

/** A thread's name (the main thread carries the program's), or '?' once it has ended. */
export function threadName(pid, task) {
  try {
    return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}
