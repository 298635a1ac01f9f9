// The bridge's round trip as the page sees it: invoke() of a small command and of a 64 KiB argument, awaited one
// after the other inside the page. Prints the figures; asserts nothing.
import { startDisplay } from './capsule-display.mjs';
import { Capsule } from '../tests/e2e/helpers/capsule.js';

const calls = Number(process.argv[2] ?? 1000);
const session = await startDisplay();
const capsule = new Capsule();
await capsule.ready();
const measure = (command, args) => capsule.evaluate(`(async () => {
  const times = [];
  for (let i = 0; i < ${calls}; i++) {
    const t0 = performance.now();
    await window.__MURMELO__.invoke(${JSON.stringify(command)}, ${args});
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { median: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)], max: times.at(-1) };
})()`);
const small = await measure('get_app_config', '{}');
const large = await measure('get_setting', `{ key: 'x'.repeat(65536) }`);
console.log(`bridge round trip over ${calls} sequential calls (ms)`);
for (const [name, t] of [['get_app_config', small], ['get_setting, 64 KiB key', large]]) {
  console.log(`  ${name.padEnd(24)} median ${t.median.toFixed(3)}  p95 ${t.p95.toFixed(3)}  max ${t.max.toFixed(3)}`);
}
await capsule.stop();
session.stop();
