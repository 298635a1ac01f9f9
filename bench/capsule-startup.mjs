// Start-up of the capsule: from launch to the window on screen and to the first painted pill, over several cold
// launches with fresh per-user folders. Prints the figures; asserts nothing.
import { startDisplay } from './capsule-display.mjs';
import { Capsule, waitFor } from '../tests/e2e/helpers/capsule.js';
import { findCapsuleWindow } from '../tests/e2e/helpers/x11.js';

const runs = Number(process.argv[2] ?? 5);
const session = await startDisplay();
const windowMs = [];
const paintedMs = [];
for (let i = 0; i < runs; i += 1) {
  const capsule = new Capsule();
  const t0 = performance.now();
  capsule.start();
  await waitFor(() => findCapsuleWindow(), { timeout: 30000, every: 10, what: 'window' });
  windowMs.push(performance.now() - t0);
  await waitFor(() => capsule.probes.find((p) => p.painted), { timeout: 30000, every: 5, what: 'first paint' });
  paintedMs.push(performance.now() - t0);
  await capsule.stop();
}
session.stop();
const describe = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms`;
};
console.log(`capsule start-up over ${runs} cold launches (Xvfb, openbox, xcompmgr, dbus-run-session)`);
console.log(`  window on screen:    ${describe(windowMs)}`);
console.log(`  first painted pill:  ${describe(paintedMs)}`);
