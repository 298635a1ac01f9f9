// The program subject of the kill soak: the real program (the probe build) under its own Xvfb saves a counter
// through its command bridge in a loop; each save the bridge answered is acknowledged. SIGKILL goes to the whole
// process group (the program, its web processes and its D-Bus session) at a random moment.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { Capsule, freshUserFolders } from '../../tests/e2e/helpers/capsule.js';
import { randomPause, sleep, stopChild, waitFor } from './process-tools.mjs';

async function startDisplay() {
  let display = 90;
  while (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) display += 1;
  const xvfb = spawn('Xvfb', [`:${display}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  process.env.DISPLAY = `:${display}`;
  const openbox = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await sleep(1500);
  return async () => {
    await stopChild(openbox);
    await stopChild(xvfb);
  };
}

/** The counter as settings.json holds it: a number, -1 when absent, or null when the file does not parse. */
function storedCounter(file) {
  if (!existsSync(file)) return -1;
  try {
    const value = JSON.parse(readFileSync(file, 'utf8')).soakCounter;
    return value === undefined ? -1 : Number(value);
  } catch {
    return null;
  }
}

export async function soakProgram(kills, { build, tally }) {
  const t = tally('program (settings.json)');
  process.env.MURMELO_BUILD_DIR = build;
  if (!existsSync(path.join(build, 'host', 'murmelo-e2e'))) {
    t.notes.push(`skipped: ${build}/host/murmelo-e2e is missing (build it first)`);
    return t;
  }
  const stopDisplay = await startDisplay();
  const dirs = freshUserFolders();
  let acked = -1;
  let next = 0;
  try {
    for (let round = 0; round <= kills; round += 1) {
      const capsule = new Capsule({ dirs });
      try {
        await capsule.ready();
        const stored = Number(await capsule.invoke('get_setting', { key: 'soakCounter' }) ?? -1);
        if (stored < acked) { t.lost += 1; t.notes.push(`round ${round}: the program read ${stored} after ${acked} was acknowledged`); }
      } catch (error) {
        t.failedStarts += 1;
        t.notes.push(`round ${round}: no start (${error.message})`);
        try { process.kill(-capsule.child.pid, 'SIGKILL'); } catch { /* gone */ }
        await capsule.exitPromise;
        continue;
      }
      if (round === kills) {
        await capsule.invoke('save_setting', { key: 'soakCounter', value: String(next) });
        await capsule.stop();
        break;
      }
      capsule.script(`(async () => { for (let k = ${next}; ; k += 1) {
        await window.__MURMELO__.invoke('save_setting', { key: 'soakCounter', value: String(k) });
        window.__probe({ acked: k }); } })()`);
      await waitFor(() => capsule.probes.some((p) => p.acked !== undefined), { timeout: 10_000 });
      await sleep(randomPause(5, 300));
      try { process.kill(-capsule.child.pid, 'SIGKILL'); } catch { /* gone */ }
      await capsule.exitPromise;
      t.kills += 1;
      for (const probe of capsule.probes) if (probe.acked !== undefined) acked = Math.max(acked, probe.acked);
      next = acked + 1000;
      const stored = storedCounter(dirs.settingsFile);
      if (stored === null) { t.broken += 1; t.notes.push(`round ${round}: settings.json does not parse`); }
      else if (stored < acked) { t.lost += 1; t.notes.push(`round ${round}: settings.json holds ${stored}, ${acked} was acknowledged`); }
      // A long soak shows where it is, so that a run cut short still tells what it had found.
      if (t.kills % 50 === 0) console.error(`  program: ${t.kills} kills so far, ${t.broken} broken, ${t.lost} lost, failed starts ${t.failedStarts}`);
    }
    const folder = path.dirname(dirs.settingsFile);
    t.strays = readdirSync(folder).filter((name) => name.includes('.tmp')).length;
  } finally {
    rmSync(dirs.home, { recursive: true, force: true });
    await stopDisplay();
  }
  return t;
}
