// The bridge's round trip as the page sees it: invoke() of a small command and of a 64 KiB argument, awaited one
// after the other inside the page. Prints the figures; asserts nothing.
import { startDisplay } from './capsule-display.mjs';
import { Capsule } from '../tests/e2e/helpers/capsule.js';

const calls = Number(process.argv[2] ?? 1000);
const session = await startDisplay();
const capsule = new Capsule();
await capsule.ready();
// The page's clock ticks in whole milliseconds, so the mean comes from the total time of all calls; the first
// 50 calls warm the path up and are not counted.
const measure = (command, args) => capsule.evaluate(`(async () => {
  for (let i = 0; i < 50; i++) await window.__MURMELO__.invoke(${JSON.stringify(command)}, ${args});
  const times = [];
  const start = performance.now();
  for (let i = 0; i < ${calls}; i++) {
    const t0 = performance.now();
    await window.__MURMELO__.invoke(${JSON.stringify(command)}, ${args});
    times.push(performance.now() - t0);
  }
  const mean = (performance.now() - start) / ${calls};
  times.sort((a, b) => a - b);
  return { mean, median: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)], max: times.at(-1) };
})()`);
const small = await measure('get_app_config', '{}');
const large = await measure('get_setting', `{ key: 'x'.repeat(65536) }`);
console.log(`bridge round trip over ${calls} sequential calls (ms)`);
for (const [name, t] of [['get_app_config', small], ['get_setting, 64 KiB key', large]]) {
  console.log(`  ${name.padEnd(24)} mean ${t.mean.toFixed(3)}  median ${t.median.toFixed(0)}  p95 ${t.p95.toFixed(0)}  max ${t.max.toFixed(0)}`);
}
await capsule.stop();
session.stop();
