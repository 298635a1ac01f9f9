// Runs the built script as the host does: `node dist/index.js` with event lines on its standard input.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const BUILT_SCRIPT = fileURLToPath(new URL('../../dist/index.js', import.meta.url));
const EXIT_LIMIT_MS = 10_000;

/** A fresh XDG_DATA_HOME, removed when the test ends. */
export function makeDataHome(t) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'murmelo-mcp-'));
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  return home;
}

export function bridgeEnv(dataHome) {
  return { ...process.env, XDG_DATA_HOME: dataHome };
}

export function journalFile(dataHome) {
  return path.join(dataHome, 'com.tolvar.voice', 'dictation-journal.json');
}

export function readJournal(dataHome) {
  return JSON.parse(fs.readFileSync(journalFile(dataHome), 'utf8')).dictations;
}

/** A dictation with every member, overridable per case. */
export function dictation(overrides = {}) {
  return {
    aiMode: 'clean',
    appContext: 'code',
    durationMs: 1500,
    language: 'en',
    rawText: 'raw words',
    text: 'Final words.',
    ...overrides,
  };
}

/** The line the host writes: compact JSON with members in name order, UTF-8, LF. */
export function eventLine(data) {
  const sorted = Object.fromEntries(Object.entries(data).sort(([a], [b]) => (a < b ? -1 : 1)));
  return `MURMELO_EVENT:${JSON.stringify({ data: sorted, type: 'transcription' })}\n`;
}

/**
 * Starts the script as the host would and keeps it running until `finish` ends its input.
 * The process is killed when the test ends, whatever happened.
 */
export function startAsHost(t, dataHome, { cwd } = {}) {
  const child = spawn(process.execPath, [BUILT_SCRIPT], {
    env: bridgeEnv(dataHome),
    cwd,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('close', (code, signal) => resolve({ code, signal })));
  t.after(() => child.exitCode === null && child.kill('SIGKILL'));
  return {
    child,
    stderr: () => stderr,
    write: (bytes) => new Promise((resolve, reject) => child.stdin.write(bytes, (error) => (error ? reject(error) : resolve()))),
    /** Ends the input and waits, within a limit, for the script to exit. */
    async finish() {
      child.stdin.end();
      const { code, signal } = await withTimeout(exited, EXIT_LIMIT_MS, 'the script to exit');
      return { code, signal, stdout, stderr };
    },
  };
}

/** Runs the script as the host with these chunks written one after another, then ends its input. */
export async function runAsHost(t, dataHome, chunks) {
  const host = startAsHost(t, dataHome);
  for (const chunk of chunks) await host.write(chunk);
  return host.finish();
}

export function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

/** Checks `condition` every 20 ms until it holds, failing after `ms`. */
export async function waitFor(condition, what, ms = 10_000) {
  const deadline = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
