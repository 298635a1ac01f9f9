// The capsule stays above other always-on-top windows. Under openbox, which publishes the window order, it comes back
// on top when another window is raised over it, stays where it is while modal, and wakes for nothing while nothing
// moves; on a display without a window manager it falls back to raising itself on a timer.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { Capsule, waitFor } from './helpers/capsule.js';
import { xdotool } from './helpers/x11.js';

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

function x(command, args, display = process.env.DISPLAY) {
  return execFileSync(command, args, { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'],
    env: { ...process.env, DISPLAY: display } });
}

/** The managed windows, bottom to top, as the window manager publishes them. */
function stacking() {
  const text = x('xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
  return (text.split('#')[1] ?? '').split(',').map((id) => Number.parseInt(id.trim(), 16)).filter(Number.isFinite);
}
const topmost = () => stacking().at(-1);

/** An xmessage window that the window manager keeps above ordinary windows, as the capsule is. */
async function alwaysOnTopWindow(name) {
  const child = spawn('xmessage', ['-name', name, '-geometry', '300x100+880+940', name], { stdio: 'ignore' });
  try {
    const id = await waitFor(() => {
      try {
        return Number(x('xdotool', ['search', '--classname', `^${name}$`]).trim().split('\n')[0]) || null;
      } catch { return null; }  // xdotool fails until the window exists
    }, { what: `the window ${name}` });
    // The state a client asks for before it is mapped is the one the window manager takes on when it manages it.
    xdotool('windowunmap', '--sync', id);
    x('xprop', ['-id', String(id), '-f', '_NET_WM_STATE', '32a', '-set', '_NET_WM_STATE', '_NET_WM_STATE_ABOVE']);
    xdotool('windowmap', '--sync', id);
    return { id, stop: () => child.kill() };
  } catch (error) {
    child.kill();
    throw error;
  }
}

/** How many times the window order is published over `ms` (a re-assert publishes it anew). */
async function stackingPublishedDuring(ms) {
  const spy = spawn('xprop', ['-spy', '-root', '_NET_CLIENT_LIST_STACKING'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let lines = 0;
  spy.stdout.on('data', (chunk) => { lines += String(chunk).split('\n').filter(Boolean).length; });
  await sleep(ms);
  spy.kill();
  return lines - 1;  // the first line is the value at the start
}

describe('under a window manager that publishes the window order', () => {
  let capsule;
  let other;
  before(async () => {
    capsule = await new Capsule().ready();
    other = await alwaysOnTopWindow('murmelo-e2e-on-top');
  });
  after(async () => {
    other?.stop();
    await capsule?.stop();
  });

  test('the watchdog says it works by the window order', async () => {
    await waitFor(() => /\[topmost-watchdog\] запущен, hwnd=\d+, по событиям стека окон \(reassert, если окно не сверху\)/
      .test(capsule.stderr), { what: 'the [topmost-watchdog] line' });
  });

  test('another always-on-top window raised over the capsule is put back under it', async () => {
    await waitFor(() => topmost() === capsule.window, { what: 'the capsule on top after the other window appeared' });
    for (let i = 0; i < 3; i += 1) {
      xdotool('windowraise', other.id);
      await waitFor(() => topmost() === capsule.window, { what: `the capsule back on top (raise ${i + 1})` });
    }
  });

  test('with nothing happening the capsule re-asserts nothing', async () => {
    await waitFor(() => topmost() === capsule.window, { what: 'the capsule on top' });
    assert.equal(await stackingPublishedDuring(2500), 0);
  });

  test('while modal it stays under a window raised over it, and leaving modal puts it back on top', async () => {
    assert.equal(await capsule.invoke('focus_modal_on'), null);
    try {
      xdotool('windowraise', other.id);
      await waitFor(() => topmost() === other.id, { what: 'the other window on top' });
      await sleep(1500);  // three periods of the old timer
      assert.equal(topmost(), other.id);
    } finally {
      assert.equal(await capsule.invoke('focus_modal_off'), null);
    }
    await waitFor(() => topmost() === capsule.window, { what: 'the capsule back on top after modal' });
  });
});

describe('on a display without a window manager', () => {
  let display;
  let server;
  let capsule;
  let other;
  before(async () => {
    display = [...Array(60).keys()].map((n) => n + 150)
      .find((n) => !existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`));
    server = spawn('Xvfb', [`:${display}`, '-screen', '0', '1280x720x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    await waitFor(() => { try { x('xset', ['q'], `:${display}`); return true; } catch { return false; } },
      { what: 'the second display' });
    capsule = new Capsule({ env: { DISPLAY: `:${display}` } }).start();
  });
  after(async () => {
    other?.kill();
    await capsule?.stop();
    server?.kill();
  });

  test('the watchdog falls back to its 500 ms timer and raises the capsule over a window mapped above it', async () => {
    await waitFor(() => /\[topmost-watchdog\] запущен, hwnd=\d+, период 500мс \(безусловный reassert\)/.test(capsule.stderr),
      { what: 'the [topmost-watchdog] line of the timer', timeout: 20000 });
    const id = Number(/\[topmost-watchdog\] запущен, hwnd=(\d+)/.exec(capsule.stderr)[1]);
    // Without a window manager a newly mapped window goes to the top of the root's children.
    other = spawn('xmessage', ['-name', 'murmelo-e2e-over', '-geometry', '300x100+500+600', 'over'],
      { stdio: 'ignore', env: { ...process.env, DISPLAY: `:${display}` } });
    const children = () => x('xwininfo', ['-root', '-children'], `:${display}`);
    await waitFor(() => /murmelo-e2e-over/.test(children()), { what: 'the other window mapped' });
    // xwininfo lists the root's children from the top down.
    await waitFor(() => {
      const ids = [...children().matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => Number.parseInt(m[1], 16));
      return ids[0] === id;
    }, { what: 'the capsule raised over the other window' });
  });
});
