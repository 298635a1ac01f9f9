// While the capsule waits nothing of WebKit's memory-pressure watch runs: no polling thread in the program, and the
// switch that turns it off stays out of the environment of what the program starts.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { Capsule } from './helpers/capsule.js';

const SWITCH = 'WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR';

function childrenOf(pid) {
  return readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((entry) => {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid;
    } catch { return false; }
  }).map(Number);
}
const name = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
const threadNames = (pid) => readdirSync(`/proc/${pid}/task`).map((task) => {
  try { return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim(); } catch { return ''; }
});
const environment = (pid) => readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');

let capsule;
before(async () => { capsule = await new Capsule().ready(); });
after(async () => { await capsule?.stop(); });

test('the program runs no memory-pressure thread and its web process does not inherit the switch', () => {
  const host = childrenOf(capsule.child.pid).find((pid) => name(pid) === 'murmelo-e2e');
  assert.ok(host, 'the program under dbus-run-session');
  assert.ok(!threadNames(host).includes('PressureMonitor'), threadNames(host).join(', '));
  const web = childrenOf(host).find((pid) => name(pid) === 'WebKitWebProces');
  assert.ok(web, 'the web process');
  assert.ok(!environment(web).some((entry) => entry.startsWith(`${SWITCH}=`)));
});
