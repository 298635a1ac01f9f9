#!/usr/bin/env node
// How long the page takes from navigation to the end of its start-up (every host listener registered and the
// hotkey hint drawn), in headless Chromium with the fake host of the ui tests. Prints the figures; asserts nothing.
import { startHarness } from '../tests/ui/helpers/browser.js';

const RUNS = Number(process.env.RUNS ?? 15);

const harness = await startHarness();
try {
  const times = [];
  for (let i = 0; i < RUNS; i += 1) {
    const page = await harness.open();
    // performance.now() counts from the navigation, so the last registration's mark is the start-up time.
    times.push(await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.kind === 'listen').at(-1).at));
    await page.close();
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`page start-up, ${RUNS} loads: median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, `
    + `min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms`);
} finally {
  await harness.close();
}
