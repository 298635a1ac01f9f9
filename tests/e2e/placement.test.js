// Where the capsule appears: the idle placement by the anchor on a 1920 x 1080 screen, a stored anchor outside the
// screen, the window's styles, a second launch, and the fatal start-up path.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';
import { Capsule, SHIPPED_BINARY, PROBE_BINARY, readSettings, runToEnd, userEnv, waitFor } from './helpers/capsule.js';
import { capsuleWindows, geometry, isViewable, property } from './helpers/x11.js';

const running = [];
async function started(options) {
  const capsule = new Capsule(options);
  running.push(capsule);
  return capsule.ready();
}
after(async () => { await Promise.all(running.map((c) => c.stop())); });

const at = (window, x, y, width, height) =>
  waitFor(() => {
    const g = geometry(window);
    return g.x === x && g.y === y && g.width === width && g.height === height && g;
  }, { what: `window at ${x},${y} ${width}x${height} (is ${JSON.stringify(geometry(window))})`, timeout: 5000 });

describe('the shipped program', () => {
  test('with no settings it shows the idle pill 74 px above the bottom centre and stores nothing', async (t) => {
    const capsule = await started({ binary: SHIPPED_BINARY });
    t.after(() => capsule.stop());
    await at(capsule.window, 920, 960, 80, 46);
    const state = property(capsule.window, '_NET_WM_STATE');
    for (const flag of ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER']) {
      assert.match(state, new RegExp(flag));
    }
    assert.match(property(capsule.window, 'WM_HINTS'), /accepts input or input focus: False/);
    await waitFor(() => /\[noactivate\] hwnd=\d+ ex_style 0x[0-9a-f]+ → 0x[0-9a-f]+/.test(capsule.stderr),
      { what: 'the [noactivate] line' });
    await waitFor(() => /\[topmost-watchdog\] запущен, hwnd=\d+, по событиям стека окон \(reassert, если окно не сверху\)/.test(capsule.stderr),
      { what: 'the [topmost-watchdog] line' });
    assert.equal(readSettings(capsule.dirs)?.capsuleAnchorX, undefined);
  });

  test('without a display it ends with "Murmelo error" and a non-zero code', async () => {
    const { DISPLAY, ...rest } = userEnv(new Capsule().dirs);
    const result = await runToEnd(SHIPPED_BINARY, [], { env: { ...rest, DISPLAY: '' } });
    assert.notEqual(result.code, 0);
    assert.match(result.stderr, /^Murmelo error: .+/m);
  });
});

describe('the anchor', () => {
  test('a stored anchor outside the screen is clamped, written back and used', async (t) => {
    const capsule = await started({ settings: { capsuleAnchorX: 5000, capsuleAnchorY: 5000, theme: 'light' } });
    t.after(() => capsule.stop());
    // No panel under openbox: the work area is the whole 1920 x 1080 screen.
    await at(capsule.window, 1840, 1034, 80, 46);
    const settings = readSettings(capsule.dirs);
    assert.equal(settings.capsuleAnchorX, 1920);
    assert.equal(settings.capsuleAnchorY, 1080);
    assert.equal(settings.theme, 'light');
  });

  test('a drag saved with save_capsule_position becomes the anchor of every later resize', async (t) => {
    const capsule = await started();
    t.after(() => capsule.stop());
    await capsule.windowOp('setPosition', { x: 100, y: 200 });
    await at(capsule.window, 100, 200, 80, 46);
    assert.equal(await capsule.invoke('save_capsule_position'), null);
    const settings = readSettings(capsule.dirs);
    assert.equal(settings.capsuleAnchorX, 140);
    assert.equal(settings.capsuleAnchorY, 246);
    await capsule.invoke('resize_window', { width: 120, height: 60 });
    await at(capsule.window, 80, 186, 120, 60);
  });

  test('animate_resize_window keeps the bottom centre and ends exactly at the target', async (t) => {
    const capsule = await started();
    t.after(() => capsule.stop());
    await at(capsule.window, 920, 960, 80, 46);
    assert.equal(await capsule.invoke('animate_resize_window', { width: 120, height: 50, durationMs: 300 }), null);
    await at(capsule.window, 900, 956, 120, 50);
    // A second animation overrides the first; the window ends at the later target.
    await capsule.invoke('animate_resize_window', { width: 320, height: 460, durationMs: 300 });
    await new Promise((resolve) => setTimeout(resolve, 100));
    await capsule.invoke('animate_resize_window', { width: 96, height: 60, durationMs: 300 });
    await at(capsule.window, 912, 946, 96, 60);
  });
});

describe('a second launch', () => {
  test('hands over, ends with 0 and brings the hidden capsule back at its idle place', async (t) => {
    const capsule = await started();
    t.after(() => capsule.stop());
    await capsule.invoke('resize_window', { width: 320, height: 460 });
    await capsule.windowOp('hide');
    await waitFor(() => !isViewable(capsule.window), { what: 'the capsule to hide' });

    const second = await runToEnd(SHIPPED_BINARY, [], { env: userEnv(capsule.dirs) });
    assert.equal(second.code, 0);
    assert.doesNotMatch(second.stderr, /Murmelo error/);
    await waitFor(() => isViewable(capsule.window), { what: 'the capsule to show again' });
    await at(capsule.window, 920, 960, 80, 46);
    assert.deepEqual(capsuleWindows().filter(isViewable), [capsule.window]);
  });
});

describe('two users side by side', () => {
  test('launches with different runtime folders do not hand over to each other', async (t) => {
    const first = await started();
    t.after(() => first.stop());
    const second = await started({ binary: PROBE_BINARY });
    t.after(() => second.stop());
    assert.equal(second.exited, null);
    assert.equal(capsuleWindows().filter(isViewable).length, 2);
  });
});
