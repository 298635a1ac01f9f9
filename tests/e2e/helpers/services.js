// Our two services on loopback, as the program built with its default addresses reaches them: the sign-in service
// (codes dropped into a file) and the proxy on its script engine (answers queued by the caller, given at once);
// a sign-in the way the page does it; and speech made with espeak-ng for the virtual microphone.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { BUILD_DIR, pageModule, waitFor } from './capsule.js';

export const AUTH_URL = 'http://127.0.0.1:54321';  // the build's default service addresses
export const PROXY_URL = 'http://127.0.0.1:8787';

/** Starts a server of server/ and waits for its "listening on" line. */
async function startServer(binary, args) {
  const child = spawn(path.join(BUILD_DIR, 'server', binary), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  child.stderr.on('data', (chunk) => { err += chunk; });
  child.on('exit', () => { child.exited = true; });
  await waitFor(() => {
    if (child.exited) throw new Error(`${binary} ended: ${err}`);
    return out.includes('listening on');
  }, { what: `${binary} to listen`, timeout: 20000 });
  return child;
}

/** Ends a child process with SIGTERM, and SIGKILL if it is still there 5 s later. */
export async function stopProcess(child) {
  if (!child || child.exited || child.exitCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await gone;
  clearTimeout(timer);
}

/** Starts murmelo-auth and murmelo-proxy's test build (script engine) with their state in `folder`; resolves to both. */
export async function startServices(folder) {
  const secret = path.join(folder, 'jwt-secret');
  const auth = await startServer('murmelo-auth', ['--state-dir', path.join(folder, 'auth'), '--jwt-secret-file', secret,
    '--mail-drop', path.join(folder, 'codes')]);
  try {
    return [auth, await startServer('murmelo-proxy-test', ['--engine', 'script', '--jwt-secret-file', secret])];
  } catch (error) {
    await stopProcess(auth);
    throw error;
  }
}

/** Queues the proxy's next answers: [{ endpoint, body }]. */
export async function queueAnswers(answers) {
  const queued = await fetch(`${PROXY_URL}/__control/queue`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(answers),
  });
  if (queued.status !== 204) throw new Error(`the proxy refused the queue: ${queued.status}`);
}

/** Signs the capsule's page in with the code the sign-in service (started in `folder`) mailed. */
export async function signIn(capsule, folder, email) {
  await capsule.evaluate(`${pageModule('personal/auth-session.js')}.then((m) => m.sbSendOtp(${JSON.stringify(email)}))`);
  const code = await waitFor(() => {
    const codes = existsSync(path.join(folder, 'codes')) ? readFileSync(path.join(folder, 'codes'), 'utf8') : '';
    return (codes.match(new RegExp(`^otp ${email} (\\d{6})$`, 'm')) ?? [])[1];
  }, { what: 'the sign-in code' });
  await capsule.evaluate(`${pageModule('personal/auth-session.js')}.then((m) => m.sbVerifyOtp(${JSON.stringify(email)}, '${code}'))
    .then(() => true)`);
}

/** `words` spoken by espeak-ng, 48 kHz 16-bit mono with 0.3 s of silence around, said `times` times. */
export function speechFile(folder, words, { times = 1 } = {}) {
  const raw = path.join(folder, 'raw.wav');
  const speech = path.join(folder, 'speech.wav');
  execFileSync('espeak-ng', ['-w', raw, words], { timeout: 20000 });
  execFileSync('sox', [raw, '-r', '48000', '-b', '16', '-c', '1', speech, 'pad', '0.3', '0.3',
    ...(times > 1 ? ['repeat', String(times - 1)] : [])], { timeout: 20000 });
  return speech;
}
