// Starts the real program under the running test display with fresh per-user folders, inside its own D-Bus session,
// and talks to its page through the probe of the murmelo-e2e build. Everything it starts is stopped by stop().
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { findCapsuleWindow } from './x11.js';

export const BUILD_DIR = process.env.MURMELO_BUILD_DIR ?? path.resolve('build');
export const PROBE_BINARY = path.join(BUILD_DIR, 'host', 'murmelo-e2e');
export const SHIPPED_BINARY = path.join(BUILD_DIR, 'host', 'murmelo');

/** An expression for the running page's own instance of one of its modules, by its path under page/. The
 *  murmelo-e2e program embeds the test build of the bundle, whose app.js hands the modules out as `pageModules` (the
 *  shipped program's does not); a module file imported on its own would be a second copy with its own state. */
export const pageModule = (file) => `import('./app.js').then(({ pageModules }) => pageModules[${JSON.stringify(file)}])`;

/** Waits until `check()` gives a truthy value, polling every `every` ms; fails after `timeout` ms. */
export async function waitFor(check, { timeout = 10000, every = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

/** A fresh HOME with the XDG folders, and optionally a settings.json to start from. */
export function freshUserFolders(settings) {
  const home = mkdtempSync(path.join(tmpdir(), 'murmelo-e2e-'));
  const dirs = { home, config: path.join(home, 'config'), data: path.join(home, 'data'), run: path.join(home, 'run') };
  for (const dir of [dirs.config, dirs.data, dirs.run]) mkdirSync(dir, { recursive: true, mode: 0o700 });
  dirs.settingsFile = path.join(dirs.config, 'com.tolvar.voice', 'settings.json');
  if (settings !== undefined) {
    mkdirSync(path.dirname(dirs.settingsFile), { recursive: true });
    writeFileSync(dirs.settingsFile, typeof settings === 'string' ? settings : JSON.stringify(settings, null, 2));
  }
  return dirs;
}

export function userEnv(dirs) {
  return {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.run,
  };
}

export function readSettings(dirs) {
  return existsSync(dirs.settingsFile) ? JSON.parse(readFileSync(dirs.settingsFile, 'utf8')) : null;
}

export class Capsule {
  /** `bus`: the address of a D-Bus session bus to join, as a desktop session has one; without it the program
   *  gets a session bus of its own for its life. */
  constructor({ binary = PROBE_BINARY, settings, dirs, env = {}, bus } = {}) {
    this.dirs = dirs ?? freshUserFolders(settings);
    this.bus = bus;
    this.extraEnv = env;
    this.ownsDirs = !dirs;
    this.binary = binary;
    this.probes = [];
    this.stderr = '';
    this.nextId = 1;
    this.exited = null;
  }

  start() {
    const [command, args, bus] = this.bus ? [this.binary, [], { DBUS_SESSION_BUS_ADDRESS: this.bus }]
      : ['dbus-run-session', ['--', this.binary], {}];
    this.child = spawn(command, args, {
      env: { ...userEnv(this.dirs), ...bus, ...this.extraEnv }, stdio: ['pipe', 'pipe', 'pipe'], detached: true,
    });
    let pending = '';
    this.child.stdout.on('data', (chunk) => {
      pending += chunk;
      for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        if (line.startsWith('PROBE ')) this.probes.push(JSON.parse(line.slice(6)));
      }
    });
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.exitPromise = new Promise((resolve) => this.child.on('exit', (code, signal) => {
      this.exited = { code, signal };
      resolve(this.exited);
    }));
    return this;
  }

  /** Starts the program and waits for its window and, with the probe, for its page to finish loading. */
  async ready() {
    this.start();
    this.window = await waitFor(() => this.exited ? Promise.reject(new Error(`exited early: ${this.stderr}`))
      : findCapsuleWindow(), { what: 'the capsule window', timeout: 20000, every: 100 });
    if (this.binary === PROBE_BINARY) {
      await waitFor(() => this.probes.find((p) => p.loaded), { what: 'the page to load', timeout: 20000 });
    }
    return this;
  }

  events(name) {
    return this.probes.filter((p) => p.event === name);
  }

  script(js) {
    this.child.stdin.write(`${js.replace(/\n/g, ' ')}\n`);
  }

  async invoke(command, args = {}) {
    return this.#call('__probeInvoke', command, args);
  }

  async windowOp(operation, args) {
    return this.#call('__probeWindow', operation, args);
  }

  /**
   * Runs an expression in the page and resolves with its (awaited) value. A bridge failure the expression lets through
   * comes back as the bridge's { code, message }, anything else thrown as its text.
   */
  async evaluate(expression) {
    const id = this.nextId++;
    this.script(`Promise.resolve().then(() => (${expression})).then((v) => __probe({ id: ${id}, ok: v ?? null }),
      (e) => __probe({ id: ${id}, error: e instanceof Error || e === null || typeof e !== 'object' ? String(e) : e }))`);
    return this.#answer(id);
  }

  async #call(fn, name, args) {
    const id = this.nextId++;
    this.script(`${fn}(${id}, ${JSON.stringify(name)}, ${JSON.stringify(args ?? null)})`);
    return this.#answer(id);
  }

  async #answer(id) {
    const answer = await waitFor(() => this.probes.find((p) => p.id === id), { what: `answer ${id}` });
    if ('error' in answer) {
      // A command's failure comes as the bridge's { code, message }; anything else the page threw, as its text.
      const failure = answer.error && typeof answer.error === 'object' ? answer.error : { message: answer.error };
      const error = new Error(failure.message);
      error.text = failure.message;
      error.code = failure.code;
      throw error;
    }
    return answer.ok;
  }

  async stop() {
    if (this.child && !this.exited) {
      try { process.kill(-this.child.pid, 'SIGTERM'); } catch { /* gone already */ }
      const timer = setTimeout(() => { try { process.kill(-this.child.pid, 'SIGKILL'); } catch { /* gone */ } }, 5000);
      await this.exitPromise;
      clearTimeout(timer);
    }
    if (this.ownsDirs) rmSync(this.dirs.home, { recursive: true, force: true });
  }
}

/** Runs a program to its end with a time limit; resolves with { code, stdout, stderr }. */
export function runToEnd(command, args, { env, timeout = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (c) => { stdout += c; });
    child.stderr.on('data', (c) => { stderr += c; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`${command} did not end in ${timeout} ms`)); }, timeout);
    child.on('exit', (code) => { clearTimeout(timer); resolve({ code, stdout, stderr }); });
  });
}
