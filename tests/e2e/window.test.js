// The capsule window as the desktop sees it (always on top, never activated by a click, focusable while modal) and
// the bridge as the page sees it (window operations, errors, events, the page's own security policy).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { Capsule, waitFor } from './helpers/capsule.js';
import { activeWindow, geometry, isViewable, property, xdotool } from './helpers/x11.js';

describe('the capsule window', () => {
  let capsule;
  let other;
  let otherWindow;
  before(async () => {
    capsule = await new Capsule().ready();
    // Another application that has the keyboard focus while the user clicks the capsule.
    other = spawn('xmessage', ['-name', 'murmelo-e2e-target', '-geometry', '400x200+100+100', 'target'], { stdio: 'ignore' });
    otherWindow = await waitFor(() => {
      try {
        const found = windowsOfClass('murmelo-e2e-target');
        return found.length > 0 && found[0];
      } catch { return null; }
    }, { what: 'the other window' });
  });
  after(async () => {
    other?.kill();
    await capsule?.stop();
  });

  test('a click on the pill reaches the page but leaves the focus where it was', async () => {
    xdotool('windowactivate', '--sync', otherWindow);
    await waitFor(() => activeWindow() === otherWindow, { what: 'the other window to be active' });
    // The page itself asks for the focus when a click expands the capsule; here the click stops at the document.
    await capsule.evaluate(`(window.__clicks = 0, document.addEventListener('mousedown', () => window.__clicks++),
      window.addEventListener('click', (event) => event.stopPropagation(), true), 0)`);
    const g = geometry(capsule.window);
    xdotool('mousemove', '--sync', g.x + g.width / 2, g.y + g.height - 23);
    xdotool('click', 1);
    await waitFor(async () => (await capsule.evaluate('window.__clicks')) > 0, { what: 'the page to see the click' });
    assert.equal(activeWindow(), otherWindow);
    assert.match(property(capsule.window, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
  });

  test('focus_modal_on makes it focusable and focused; focus_modal_off makes it non-activating again', async () => {
    assert.equal(await capsule.invoke('focus_modal_on'), null);
    assert.match(property(capsule.window, 'WM_HINTS'), /accepts input or input focus: True/);
    await waitFor(() => activeWindow() === capsule.window, { what: 'the capsule to take the focus' });
    assert.equal(await capsule.invoke('focus_modal_off'), null);
    assert.match(property(capsule.window, 'WM_HINTS'), /accepts input or input focus: False/);
    await waitFor(() => /\[noactivate\] hwnd=\d+ ex_style 0x88 → 0x8000088/.test(capsule.stderr),
      { what: 'the [noactivate] line of focus_modal_off' });
  });

  test('toggle_window hides and shows it again', async () => {
    await capsule.invoke('toggle_window');
    await waitFor(() => !isViewable(capsule.window), { what: 'hidden' });
    await capsule.invoke('toggle_window');
    await waitFor(() => isViewable(capsule.window), { what: 'shown' });
  });
});

describe('the bridge', () => {
  let capsule;
  before(async () => { capsule = await new Capsule().ready(); });
  after(async () => { await capsule?.stop(); });

  test('window operations answer in physical pixels', async () => {
    const monitor = await capsule.windowOp('currentMonitor');
    assert.deepEqual(monitor, {
      position: { x: 0, y: 0 }, scaleFactor: 1, size: { height: 1080, width: 1920 },
      workArea: { position: { x: 0, y: 0 }, size: { height: 1080, width: 1920 } },
    });
    assert.equal(await capsule.windowOp('scaleFactor'), 1);
    assert.deepEqual(await capsule.windowOp('outerPosition'), { x: 920, y: 960 });
    assert.deepEqual(await capsule.windowOp('innerSize'), { height: 46, width: 80 });
  });

  test('errors reach the page as plain texts', async () => {
    const cases = [
      ['no_such_command', {}, /unknown command: no_such_command/],
      ['get_setting', {}, /missing argument 'key'/],
      ['animate_resize_window', { width: 1, height: 1, durationMs: -5 }, /durationMs.*unsigned integer/],
      ['open_external', { url: 'http://example.com' }, /^only https urls allowed$/],
    ];
    for (const [command, args, expected] of cases) {
      await assert.rejects(capsule.invoke(command, args), (error) => expected.test(error.text), command);
    }
  });

  test('settings written by the page come back; insert_text reaches every listener with the exact text', async () => {
    assert.equal(await capsule.invoke('save_setting', { key: 'theme', value: 'light' }), null);
    assert.equal(await capsule.invoke('get_setting', { key: 'theme' }), 'light');
    const text = 'Привет, "мир" \u2028 — 👋\n';
    const seen = capsule.probes.length;
    await capsule.evaluate(`(window.__second = [], window.__MURMELO__.listen('insert-text', (e) => window.__second.push(e.payload)), 0)`);
    assert.equal(await capsule.invoke('insert_text', { text }), null);
    await waitFor(() => capsule.probes.slice(seen).some((p) => p.event === 'insert-text'), { what: 'insert-text' });
    assert.equal(capsule.probes.slice(seen).find((p) => p.event === 'insert-text').payload, text);
    assert.deepEqual(await capsule.evaluate('window.__second'), [text]);
  });

  test('the page runs under its security policy and cannot replace the bridge', async () => {
    assert.equal(await capsule.evaluate(`(() => { try { eval('1'); return 'allowed'; } catch { return 'blocked'; } })()`),
      'blocked');
    assert.equal(await capsule.evaluate(`(() => { try { window.__MURMELO__ = null; } catch {} return typeof window.__MURMELO__.invoke; })()`),
      'function');
    assert.equal(await capsule.evaluate('location.href'), 'murmelo://app/index.html');
    assert.equal(await capsule.evaluate('document.fonts.check("12px Manrope") && window.isSecureContext'), true);
  });
});

function windowsOfClass(name) {
  const out = execFileSync('xdotool', ['search', '--classname', name],
    { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });
  return out.trim().split('\n').filter(Boolean).map(Number);
}
