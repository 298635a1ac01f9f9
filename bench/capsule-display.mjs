// A private X display for the capsule benchmarks: Xvfb 1920 x 1080 with openbox and xcompmgr, stopped on exit.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startDisplay() {
  let number = 150;
  while (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) number += 1;
  const display = `:${number}`;
  const children = [spawn('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' })];
  const env = { ...process.env, DISPLAY: display };
  for (let i = 0; i < 100; i += 1) {
    try { execFileSync('xset', ['q'], { env, stdio: 'ignore' }); break; } catch { await sleep(100); }
  }
  children.push(spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }));
  children.push(spawn('xcompmgr', [], { env, stdio: 'ignore' }));
  await sleep(500);
  process.env.DISPLAY = display;
  const stop = () => { for (const child of children.reverse()) child.kill(); };
  process.on('exit', stop);
  return { display, stop };
}

/** A D-Bus session bus that outlives single launches, as a desktop session's does (with its accessibility bus,
 *  started by the first program that asks for it); stopped with the display's children on exit. */
export async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    daemon.on('exit', () => reject(new Error('dbus-daemon ended before it gave its address')));
  });
  const stop = () => daemon.kill();
  process.on('exit', stop);
  return { address, stop };
}
