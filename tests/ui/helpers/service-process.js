// Runs one of the server binaries for a test: a fresh state folder, the `listening on` line waited for with a
// time limit, every stdout line kept, and a stop that always ends the process and removes the folder.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const REPO_DIR = fileURLToPath(new URL('../../../', import.meta.url));
const LISTENING = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/;

/** The build folder the binaries come from: MURMELO_BUILD_DIR, else <repo>/build. */
export function buildDir() {
  return process.env.MURMELO_BUILD_DIR || join(REPO_DIR, 'build');
}

/** The proxy's binary for an engine: the script engine and its control routes are in its test build only. */
export function proxyBinaryFor(engine) {
  return engine === 'script' ? 'murmelo-proxy-test' : 'murmelo-proxy';
}

/**
 * Starts build/server/<name> with the given arguments; `args` may be a function of the fresh state folder, and
 * `beforeStart` may fill that folder first. Resolves to { url, stateDir, lines, waitForLine, stop } once the
 * service listens. Stop it in an after hook.
 */
export async function startService(name, args = [], { startTimeout = 10_000, stopTimeout = 3000, beforeStart } = {}) {
  const stateDir = await mkdtemp(join(tmpdir(), `${name}-`));
  if (beforeStart) await beforeStart(stateDir);
  const argv = typeof args === 'function' ? args(stateDir) : args;
  const child = spawn(join(buildDir(), 'server', name), argv, { stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const waiters = new Set();
  let stderr = '';
  let exited = null;
  const exitPromise = new Promise((resolve) => {
    child.once('exit', (code, signal) => {
      exited = { code, signal };
      for (const waiter of waiters) waiter.fail(new Error(`${name} exited (${signal ?? code}): ${stderr.trim()}`));
      resolve();
    });
  });
  child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
  createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    for (const waiter of waiters) waiter.check(line);
  });

  /** Resolves to the first stdout line (already seen or still to come) that matches, within the time limit. */
  function waitForLine(pattern, { timeout = 5000, after = 0 } = {}) {
    const seen = lines.slice(after).find((line) => pattern.test(line));
    if (seen) return Promise.resolve(seen);
    if (exited) return Promise.reject(new Error(`${name} has exited: ${stderr.trim()}`));
    return new Promise((resolve, reject) => {
      const waiter = {
        check(line) { if (pattern.test(line)) finish(() => resolve(line)); },
        fail(err) { finish(() => reject(err)); },
      };
      const timer = setTimeout(() => finish(() => reject(
        new Error(`${name}: no line matching ${pattern} within ${timeout} ms`))), timeout);
      function finish(settle) {
        clearTimeout(timer);
        waiters.delete(waiter);
        settle();
      }
      waiters.add(waiter);
    });
  }

  async function stop() {
    if (!exited) {
      // A paused process would not see the termination signal.
      child.kill('SIGCONT');
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), stopTimeout);
      await exitPromise;
      clearTimeout(timer);
    }
    await rm(stateDir, { recursive: true, force: true });
  }

  try {
    const url = (await waitForLine(LISTENING, { timeout: startTimeout })).match(LISTENING)[1];
    // A paused service still accepts connections (the kernel queues them) but answers nothing: a hung server.
    const pause = () => child.kill('SIGSTOP');
    const resume = () => child.kill('SIGCONT');
    // As a crash would end it: no clean shutdown. Resolves once it is gone.
    const kill = async () => { child.kill('SIGKILL'); await exitPromise; };
    return { url, stateDir, lines, waitForLine, stop, pause, resume, kill, stderr: () => stderr };
  } catch (err) {
    await stop();
    throw err;
  }
}
