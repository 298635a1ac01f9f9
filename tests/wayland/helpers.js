// What the Wayland layer's tests share: the sway session run.sh started (its socket in SWAYSOCK), the Wayland
// clipboard as another program sees it (wl-paste, wl-copy), native Wayland applications to paste into, and
// `murmelo --dictate` launches.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { runToEnd, userEnv, waitFor } from '../e2e/helpers/capsule.js';

/** sway's view of the window with the keyboard focus: { app_id, pid, name }, or null. */
export function focusedWindow() {
  const tree = JSON.parse(execFileSync('swaymsg', ['-t', 'get_tree', '-r'], { encoding: 'utf8', timeout: 5000 }));
  const walk = (node) => {
    if (node.focused && 'pid' in node) return node;
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) {
      const found = walk(child);
      if (found) return found;
    }
    return null;
  };
  return walk(tree);
}

/** The Wayland clipboard's text as another program reads it, or null when it holds none. */
export function waylandClipboard() {
  try {
    return execFileSync('wl-paste', ['--no-newline', '--type', 'text'], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
}

/** The user copies `text` in some Wayland application. */
export async function userCopies(text) {
  execFileSync('wl-copy', [text], { timeout: 5000, stdio: 'ignore' });
  await waitFor(() => waylandClipboard() === text, { what: `the clipboard to hold ${JSON.stringify(text)}` });
}

/** `murmelo --dictate <word>` as the compositor's key binding runs it, for the capsule's user. */
export function dictate(capsule, word) {
  return runToEnd(capsule.binary, ['--dictate', word], { env: userEnv(capsule.dirs) });
}

/** A native Wayland application, started in a process group of its own, known by its app_id to sway. */
class WaylandApplication {
  constructor(command, args, env, appId) {
    Object.assign(this, { appId, lines: [] });
    this.child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'], detached: true });
    this.child.on('exit', () => { this.exited = true; });
    createInterface({ input: this.child.stdout }).on('line', (line) => this.lines.push(line));
  }

  /** Waits until sway has given it the keyboard focus, as a newly opened window gets it. */
  async focused() {
    await waitFor(() => {
      if (this.exited) throw new Error(`${this.appId} ended`);
      return focusedWindow()?.app_id === this.appId;
    }, { what: `${this.appId} to have the focus`, timeout: 20000, every: 100 });
    return this;
  }

  async stop() {
    if (this.exited) return;
    const gone = new Promise((resolve) => this.child.once('exit', resolve));
    try { process.kill(-this.child.pid, 'SIGKILL'); } catch { /* gone */ }
    await gone;
  }
}

/** foot, whose shell writes what it receives straight into `file`. */
export class FootTarget extends WaylandApplication {
  constructor(file) {
    super('foot', ['--app-id', 'murmelo-foot', 'sh', '-c', `stty raw -echo; exec cat > ${file}`], {}, 'murmelo-foot');
    this.file = file;
  }

  get text() { return existsSync(this.file) ? readFileSync(this.file, 'utf8') : ''; }
}
