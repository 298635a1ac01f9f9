// Reads the window system's view of the capsule with the X utilities, and drives keys and the mouse through XTest.
import { execFileSync } from 'node:child_process';

function run(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 5000 });
  } catch {
    return '';
  }
}

/** The X window id of the visible capsule window, or null. */
export function findCapsuleWindow() {
  const ids = run('xdotool', ['search', '--onlyvisible', '--name', '^Tolvar$']).trim().split('\n').filter(Boolean);
  return ids.length > 0 ? Number(ids[0]) : null;
}

export function capsuleWindows() {
  return run('xdotool', ['search', '--name', '^Tolvar$']).trim().split('\n').filter(Boolean).map(Number);
}

export function isViewable(id) {
  return /Map State:\s+IsViewable/.test(run('xwininfo', ['-id', String(id)]));
}

/** Absolute position and size of a window as the X server has it. */
export function geometry(id) {
  const info = run('xwininfo', ['-id', String(id)]);
  const field = (name) => Number((info.match(new RegExp(`${name}:\\s+(-?\\d+)`)) ?? [])[1]);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
}

export function property(id, name) {
  return run('xprop', ['-id', String(id), name]);
}

export function activeWindow() {
  const id = run('xdotool', ['getactivewindow']).trim();
  return id ? Number(id) : null;
}

export function xdotool(...args) {
  execFileSync('xdotool', args.map(String), { stdio: 'ignore', timeout: 10000 });
}

export function xset(...args) {
  execFileSync('xset', args, { stdio: 'ignore', timeout: 5000 });
}
