// The program's main job, end to end: signed in against the local sign-in service, the user holds the hotkey and
// speaks (espeak-ng played into a PulseAudio virtual microphone), lets go, and the application in front receives
// the rewritten text. The proxy runs its script engine, so the words that come back are the test's own.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BUILD_DIR, Capsule, freshUserFolders, userEnv, waitFor } from './helpers/capsule.js';
import { PasteTarget } from './helpers/paste-target.js';
import { MICROPHONE_SINK, startVirtualMicrophone } from './helpers/virtual-microphone.js';
import { xdotool } from './helpers/x11.js';

const AUTH_URL = 'http://127.0.0.1:54321';  // the build's default service addresses
const PROXY_URL = 'http://127.0.0.1:8787';
const EMAIL = 'dictation-test@example.com';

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

async function stopProcess(child) {
  if (!child || child.exited || child.exitCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await gone;
  clearTimeout(timer);
}

function speechFile(folder, words) {
  const raw = path.join(folder, 'raw.wav');
  const speech = path.join(folder, 'speech.wav');
  execFileSync('espeak-ng', ['-w', raw, words], { timeout: 20000 });
  execFileSync('sox', [raw, '-r', '48000', '-b', '16', '-c', '1', speech, 'pad', '0.3', '0.3'], { timeout: 20000 });
  return speech;
}

describe('the main job', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'murmelo-main-job-'));
  const dirs = freshUserFolders();
  // The capsule's own environment, so that it finds the sound server's socket and cookie.
  const pulseEnv = userEnv(dirs);
  const started = [];
  let capsule;
  let target;

  before(async () => {
    const secret = path.join(folder, 'jwt-secret');
    started.push(await startServer('murmelo-auth', ['--state-dir', path.join(folder, 'auth'), '--jwt-secret-file', secret,
      '--mail-drop', path.join(folder, 'codes')]));
    started.push(await startServer('murmelo-proxy', ['--engine', 'script', '--jwt-secret-file', secret]));

    started.push(await startVirtualMicrophone(pulseEnv));

    capsule = await new Capsule({ dirs }).ready();
    // Sign in the way the page does, with the code the sign-in service mailed.
    await capsule.evaluate(`import('./personal/auth-session.js').then((m) => m.sbSendOtp(${JSON.stringify(EMAIL)}))`);
    const code = await waitFor(() => {
      const codes = existsSync(path.join(folder, 'codes')) ? readFileSync(path.join(folder, 'codes'), 'utf8') : '';
      return (codes.match(new RegExp(`^otp ${EMAIL} (\\d{6})$`, 'm')) ?? [])[1];
    }, { what: 'the sign-in code' });
    await capsule.evaluate(`import('./personal/auth-session.js').then((m) => m.sbVerifyOtp(${JSON.stringify(EMAIL)}, '${code}'))
      .then(() => true)`);
  });

  after(async () => {
    await target?.stop();
    await capsule?.stop();
    for (const child of started.reverse()) await stopProcess(child);
    rmSync(folder, { recursive: true, force: true });
  });

  test('speech while the hotkey is held ends as the rewritten text in the application in front', async () => {
    const speech = speechFile(folder, 'hello world this is a dictation test');
    const queued = await fetch(`${PROXY_URL}/__control/queue`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify([
        { endpoint: 'transcriptions', body: { text: 'hello world this is a dictation test', language: 'english', duration: 2.4,
          segments: [{ start: 0, end: 2.4, text: 'hello world this is a dictation test', avg_logprob: -0.2, compression_ratio: 1.2, no_speech_prob: 0.01 }] } },
        { endpoint: 'chat', body: { choices: [{ message: { role: 'assistant', content: 'Hello, world! This is a dictation test.' } }] } },
      ]),
    });
    assert.equal(queued.status, 204);

    target = await new PasteTarget().ready();
    xdotool('keydown', '--delay', 0, 'ctrl+shift+space');
    try {
      await waitFor(() => capsule.events('hotkey-pressed').length > 0, { what: 'the hotkey press' });
      await waitFor(() => capsule.evaluate("import('./shared/state.js').then((m) => m.state.isRecording)"),
        { what: 'the recording to start', timeout: 15000 });
      execFileSync('paplay', [`--device=${MICROPHONE_SINK}`, speech], { env: pulseEnv, timeout: 20000 });
    } finally {
      xdotool('keyup', '--delay', 0, 'ctrl+shift+space');
    }
    await target.waitForText('Hello, world! This is a dictation test.');

    const records = await (await fetch(`${PROXY_URL}/__control/requests?endpoint=transcriptions`)).json();
    assert.equal(records.requests.length, 1);
    const [request] = records.requests;
    assert.equal(request.status, 200);
    // The spoken second or two, trimmed, as 16 kHz 16-bit mono: far more than a header or a moment of silence.
    const file = request.parts.find((part) => part.name === 'file');
    assert.equal(file.content_type, 'audio/wav');
    assert.ok(file.size > 16000, `audio of ${file.size} bytes`);
    const chats = await (await fetch(`${PROXY_URL}/__control/requests?endpoint=chat`)).json();
    assert.match(JSON.stringify(chats.requests[0].json), /hello world this is a dictation test/);
  });
});
