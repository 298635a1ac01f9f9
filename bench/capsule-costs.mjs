// What the capsule costs, in one run on a private display (Xvfb, openbox, xcompmgr, dbus-run-session):
//   start-up over cold launches (fresh per-user folders) and warm ones (the same folders, filled by an earlier
//   launch), median and where the time goes, the host's own steps among it (MURMELO_TRACE);
//   idle memory (PSS, and USS, which other runs of the same libraries on a shared machine leave alone) of every
//   process, before and after the first dictation's event starts the agent bridge;
//   idle CPU and wake-ups (context switches of all threads) per minute of each process, from /proc, and the host's
//   threads that woke, one by one;
//   the two hold figures in the real program (bench/hold-latency.mjs), and the page's alone in Chromium
//   (bench/pipeline-latency.mjs), with 10 s recordings.
// Prints the figures beside the load average; asserts nothing. Options: --runs N (5; 0 skips start-up),
// --idle-seconds S (60; 0 skips the idle figures), --no-hold (skips the hold figures), --mappings N (0; prints
// each process's N largest mapped objects beside its memory: libraries, font caches, heaps), --against BINARY
// (another murmelo-e2e, say main's: its warm launches take turns with this build's, so that both see the same load).
import { spawnSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startDisplay, startSessionBus } from './capsule-display.mjs';
import { CLOCK_TICKS_PER_SECOND, activity, mappingsKiB, processTree, pssKiB, startedAt, switchesBetween, switchesByThread, threadName } from './lib/process-tree.mjs';
import { Capsule, PROBE_BINARY, freshUserFolders, waitFor } from '../tests/e2e/helpers/capsule.js';
import { findCapsuleWindow } from '../tests/e2e/helpers/x11.js';

const { values: options } = parseArgs({ options: {
  runs: { type: 'string', default: '5' },
  'idle-seconds': { type: 'string', default: '60' },
  'no-hold': { type: 'boolean', default: false },
  mappings: { type: 'string', default: '0' },
  against: { type: 'string' },
} });
const HOST = path.basename(PROBE_BINARY);
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const role = (name) => ({ [HOST]: 'host', WebKitWebProces: 'web process', WebKitNetworkPr: 'network process',
  node: 'agent bridge (node)' }[name] ?? name);

/** The host's own steps ("[trace] <step> <epoch ms>" lines), ms from the spawn, each the first time it was seen;
 *  the page files served are counted, with the times the first and the last were served. */
function hostSteps(stderr, t0) {
  const steps = {};
  const served = [];
  for (const [, step, at] of stderr.matchAll(/^\[trace\] (.+) ([\d.]+)$/gm)) {
    if (step.startsWith('served ')) served.push({ file: step.slice(7), at: Number(at) - t0 });
    else steps[step] ??= Number(at) - t0;
  }
  return { steps, served };
}

/** One launch; times (ms) of each step, measured from the spawn. With `dirs` and `bus`, the per-user folders of an
 *  earlier launch are used again and the session bus is shared (warm); without, fresh ones are made (cold). */
async function launch(dirs, bus, binary = PROBE_BINARY) {
  const capsule = new Capsule({ binary, dirs, bus, env: { MURMELO_TRACE: '1' } });
  const seen = {};
  const t0 = Date.now();
  const now = () => Date.now() - t0;
  capsule.start();
  const painted = await waitFor(() => capsule.probes.find((p) => p.painted), { timeout: 30000, every: 5, what: 'first paint' });
  await waitFor(() => findCapsuleWindow(), { timeout: 30000, every: 10, what: 'window' });
  seen.placed = now();
  const host = path.basename(binary).slice(0, 15);  // the kernel keeps 15 characters of a process's name
  for (const { pid, name } of processTree(host)) {
    if (name === host) seen.host = startedAt(pid) - t0;
    if (name === 'WebKitWebProces') seen.webProcess = startedAt(pid) - t0;
  }
  const page = await capsule.evaluate(`(async () => {
    const nav = performance.getEntriesByType('navigation')[0] ?? {};
    await document.fonts.ready;
    const fonts = performance.getEntriesByType('resource').filter((r) => /\\.(woff2?|ttf|otf)$/.test(r.name));
    return { origin: performance.timeOrigin, domReady: nav.domContentLoadedEventEnd, loaded: nav.loadEventEnd,
      fonts: fonts.length ? Math.max(...fonts.map((r) => r.responseEnd)) : null };
  })()`);
  const fromPage = (ms) => (ms == null ? null : page.origin + ms - t0);
  Object.assign(seen, { navigation: fromPage(0), domReady: fromPage(page.domReady), loaded: fromPage(page.loaded),
    fonts: fromPage(page.fonts), painted: fromPage(painted.painted) });
  await capsule.stop();
  const { steps, served } = hostSteps(capsule.stderr, t0);
  Object.assign(seen, { steps, served });
  return seen;
}

function printStartup(runs, kind) {
  console.log(`start-up over ${runs.length} ${kind}, median (ms)   [load ${load()}]`);
  const steps = [['process spawn (spawn → host process)', null, 'host'],
    ['web process start (host → web process)', 'host', 'webProcess'],
    ['page request (web process → navigation)', 'webProcess', 'navigation'],
    ['page load (navigation → DOMContentLoaded)', 'navigation', 'domReady'],
    ['page load (DOMContentLoaded → load)', 'domReady', 'loaded'],
    ['first paint (load → two frames)', 'loaded', 'painted']];
  for (const [label, from, to] of steps) {
    const deltas = runs.map((r) => r[to] - (from ? r[from] : 0));
    console.log(`  ${label.padEnd(46)} ${median(deltas).toFixed(0).padStart(5)}`);
  }
  const fonts = runs.map((r) => r.fonts).filter((v) => v != null);
  console.log(`  ${'fonts loaded (from spawn)'.padEnd(46)} ${fonts.length ? median(fonts).toFixed(0).padStart(5) : '  n/a (no resource timing for fonts)'}`);
  for (const [label, key] of [['painted pill (from spawn)', 'painted'], ['placed, viewable window (from spawn)', 'placed']]) {
    const all = runs.map((r) => r[key]);
    console.log(`  ${label.padEnd(46)} ${median(all).toFixed(0).padStart(5)}   (min ${Math.min(...all).toFixed(0)}, max ${Math.max(...all).toFixed(0)})`);
  }
  printHostSteps(runs);
}

/** The host's own steps, each as the median time from the spawn at which it ended. */
function printHostSteps(runs) {
  console.log('  inside the host, step ended at (ms from spawn):');
  for (const step of Object.keys(runs[0].steps)) {
    const all = runs.map((r) => r.steps[step]).filter((v) => v != null);
    console.log(`    ${step.padEnd(44)} ${median(all).toFixed(0).padStart(5)}`);
  }
  const served = runs.map((r) => r.served);
  const first = median(served.map((s) => s[0]?.at ?? NaN));
  const last = median(served.map((s) => s.at(-1)?.at ?? NaN));
  console.log(`    ${`page files served: ${median(served.map((s) => s.length))}, first at`.padEnd(44)} ${first.toFixed(0).padStart(5)}, last at ${last.toFixed(0)}`);
}

function printMemory(label) {
  const total = { total: 0, file: 0, anonymous: 0, unique: 0, dirty: 0 };
  const mib = (kib) => (kib / 1024).toFixed(1).padStart(6);
  console.log(`idle memory, PSS (MiB), ${label}   [load ${load()}]`);
  console.log(`  ${''.padEnd(24)}    all   files (libraries, fonts)   anonymous (heaps)   unique set (USS)   private dirty`);
  const line = (who, pss) => console.log(`  ${who.padEnd(24)} ${mib(pss.total)}   ${mib(pss.file)}${' '.repeat(19)}`
    + `${mib(pss.anonymous)}${' '.repeat(14)}${mib(pss.unique)}${' '.repeat(13)}${mib(pss.dirty)}`);
  for (const { pid, name } of processTree(HOST)) {
    if (name === 'dbus-daemon') continue;
    const pss = pssKiB(pid);
    for (const key of Object.keys(total)) total[key] += pss[key];
    line(role(name), pss);
  }
  line('total', total);
  if (Number(options.mappings) > 0) printMappings(Number(options.mappings));
}

function printMappings(count) {
  const mib = (kib) => (kib / 1024).toFixed(1).padStart(6);
  for (const { pid, name } of processTree(HOST)) {
    if (name === 'dbus-daemon') continue;
    const all = mappingsKiB(pid);
    const sum = (list, key) => list.reduce((kib, m) => kib + m[key], 0);
    console.log(`  ${role(name)}: largest ${count} of ${all.length} mapped objects (MiB)     PSS    RSS  private dirty`);
    const shown = all.slice(0, count);
    for (const m of shown) console.log(`    ${m.name.slice(-56).padEnd(56)} ${mib(m.pss)} ${mib(m.rss)} ${mib(m.privateDirty)}`);
    const rest = all.slice(count);
    console.log(`    ${`(the other ${rest.length})`.padEnd(56)} ${mib(sum(rest, 'pss'))} ${mib(sum(rest, 'rss'))} ${mib(sum(rest, 'privateDirty'))}`);
  }
}

async function printIdle(seconds) {
  const tree = processTree(HOST).filter(({ name }) => name !== 'dbus-daemon');
  const before = new Map(tree.map(({ pid }) => [pid, activity(pid)]));
  const loadBefore = load();
  await sleep(seconds * 1000);
  console.log(`idle over ${seconds} s, per minute   [load ${loadBefore} → ${load()}]`);
  for (const { pid, name } of tree) {
    const after = activity(pid);
    const cpu = (after.ticks - before.get(pid).ticks) / CLOCK_TICKS_PER_SECOND / seconds * 100;
    const wakeups = switchesBetween(before.get(pid), after) * 60 / seconds;
    console.log(`  ${role(name).padEnd(24)} CPU ${cpu.toFixed(3).padStart(6)} % of a core   ${wakeups.toFixed(0).padStart(6)} context switches/min`);
    if (name !== HOST) continue;
    // Which of the host's threads still wake, and under what name (the main thread carries the program's name).
    for (const [task, count] of switchesByThread(before.get(pid), after)) {
      if (count === 0) continue;
      const label = `${threadName(pid, task)}${task === String(pid) ? ' (event loop)' : ''}`;
      console.log(`    thread ${label.padEnd(36)} ${(count * 60 / seconds).toFixed(0).padStart(6)} context switches/min`);
    }
  }
}

const session = await startDisplay();
try {
  const cold = [];
  for (let i = 0; i < Number(options.runs); i += 1) cold.push(await launch());
  if (cold.length > 0) printStartup(cold, 'cold launches (fresh per-user folders)');
  if (Number(options.runs) > 0) {
    const dirs = freshUserFolders();
    const bus = await startSessionBus();
    try {
      await launch(dirs, bus.address);  // fills the per-user folders and caches, starts the accessibility bus
      const warm = [];
      const against = [];
      for (let i = 0; i < Number(options.runs); i += 1) {
        warm.push(await launch(dirs, bus.address));
        if (options.against) against.push(await launch(dirs, bus.address, options.against));
      }
      const kind = 'warm launches (the same per-user folders, filled by an earlier launch, in a running desktop '
        + 'session bus)';
      printStartup(warm, `${kind}${options.against ? ' of this build' : ''}`);
      if (options.against) printStartup(against, `${kind} of ${options.against}, taking turns with this build's`);
    } finally {
      bus.stop();
      rmSync(dirs.home, { recursive: true, force: true });
    }
  }

  const capsule = await new Capsule().ready();
  try {
    await waitFor(() => capsule.probes.find((p) => p.painted), { timeout: 30000, what: 'first paint' });
    await sleep(10000);
    printMemory('10 s after start-up');
    if (Number(options['idle-seconds']) > 0) await printIdle(Number(options['idle-seconds']));
    await capsule.invoke('send_to_mcp', { text: 'bench', rawText: 'bench', aiMode: 'clean', language: 'en',
      durationMs: 1000, appContext: 'other' });
    await sleep(10000);
    printMemory('10 s after the first dictation was sent to the agent bridge');
  } finally {
    await capsule.stop();
  }
} finally {
  session.stop();
}

if (!options['no-hold']) {
  spawnSync(process.execPath, [path.join(import.meta.dirname, 'hold-latency.mjs')], { stdio: 'inherit' });
  console.log(`hold figures of the page alone (headless Chromium, the fake host; 10 s recordings)   [load ${load()}]`);
  spawnSync(process.execPath, [path.join(import.meta.dirname, 'pipeline-latency.mjs')], {
    stdio: 'inherit', env: { ...process.env, RUNS: process.env.RUNS ?? '5', HOLD_MS: '10000' },
  });
}
