// The page's side of the bridge against its one description (host/core/bridge_contract.json): every command the
// page calls, with the argument names it passes, every event it listens to, and every window operation the host's
// bridge script offers. The host's command table is held to the same description by its own test, and the UI
// tests' fake host by the fake itself.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

const PAGE = path.resolve('page');
const CONTRACT = JSON.parse(readFileSync(path.resolve('host/core/bridge_contract.json'), 'utf8'));

function pageSources(folder = '') {
  return readdirSync(path.join(PAGE, folder), { withFileTypes: true }).flatMap((entry) => {
    const relative = path.posix.join(folder, entry.name);
    if (entry.isDirectory()) return pageSources(relative);
    return entry.name.endsWith('.js') ? [[relative, readFileSync(path.join(PAGE, relative), 'utf8')]] : [];
  });
}

/** The argument names of an object literal as written in a call: `{ text, fromPanel: x }` → text, fromPanel. */
const argumentNames = (literal) => (literal ?? '').replace(/\([^)]*\)/g, '').split(',')
  .map((member) => member.trim().match(/^([A-Za-z_$][\w$]*)\s*(?::|$)/)?.[1]).filter(Boolean).sort();

/** Every `invoke('name'[, { ... }])` of the page, with where it stands. */
function commandCalls() {
  return pageSources().flatMap(([file, text]) => [...text.matchAll(/\binvoke\(\s*'([^']+)'\s*(?:,\s*\{([^}]*)\})?/g)]
    .map((m) => ({ file, name: m[1], args: m[2] === undefined ? null : argumentNames(m[2]) })));
}

describe('the page speaks the bridge as its contract describes it', () => {
  const calls = commandCalls();

  test('the page calls commands, and each one it calls is described', () => {
    assert.ok(calls.length > 20, `found only ${calls.length} calls: the pattern no longer finds them`);
    const unknown = calls.filter((call) => !(call.name in CONTRACT.commands));
    assert.deepEqual(unknown, []);
  });

  test('each call passes exactly the described arguments', () => {
    const wrong = calls.filter((call) => call.args !== null || Object.keys(CONTRACT.commands[call.name]?.args ?? {}).length)
      .filter((call) => JSON.stringify(call.args ?? []) !== JSON.stringify(Object.keys(CONTRACT.commands[call.name].args).sort()))
      .map((call) => `${call.file}: ${call.name}(${(call.args ?? []).join(', ')})`);
    assert.deepEqual(wrong, []);
  });

  test('the page listens only to described events', () => {
    const listened = pageSources().flatMap(([file, text]) => [...text.matchAll(/\blisten\(\s*'([^']+)'/g)]
      .map((m) => ({ file, name: m[1] })));
    assert.ok(listened.length >= 6);
    assert.deepEqual(listened.filter((event) => !(event.name in CONTRACT.events)), []);
  });

  test('the host\'s bridge script offers exactly the described window operations', () => {
    const script = readFileSync(path.resolve('host/core/bridge_script.cpp'), 'utf8');
    const offered = [...script.matchAll(/^\s*(\w+): \([^)]*\) => call\('window', '(\w+)'/gm)];
    assert.ok(offered.every((m) => m[1] === m[2]), 'a window operation calls another one');
    assert.deepEqual(offered.map((m) => m[1]).sort(), Object.keys(CONTRACT.window).sort());
  });
});
