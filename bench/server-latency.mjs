#!/usr/bin/env node
// What the local services cost: start-up to the `listening` line, a sign-in (code + verify), a token refresh, a
// 1 MiB upload through the proxy's token check, an offline transcription of a sentence flite speaks (4.75 s),
// and the offline proxy's resident memory. Prints figures; asserts nothing. Run after `bash scripts/build.sh`:
//   node bench/server-latency.mjs            (BUILD=dir to use another build folder)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const BUILD = process.env.BUILD ?? 'build';
const KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murmelo-server-bench-'));
const children = [];

function summary(label, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
  console.log(`${label}: median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${at(1)} ms (${samples.length} runs)`);
}

// Starts a binary and resolves once it announces its address; `lines` yields its later stdout lines.
function start(binary, args) {
  const began = performance.now();
  const child = spawn(path.join(BUILD, 'server', binary), ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(child);
  const waiting = [];
  const queued = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const next = waiting.shift();
    if (next) next(line); else queued.push(line);
  });
  const nextLine = () => new Promise((resolve, reject) => {
    if (queued.length) return resolve(queued.shift());
    const timer = setTimeout(() => reject(new Error(`${binary}: no output within 20 s`)), 20000);
    waiting.push((line) => { clearTimeout(timer); resolve(line); });
  });
  return nextLine().then((line) => ({
    url: line.replace('listening on ', ''), startup: performance.now() - began, pid: child.pid, nextLine,
  }));
}

async function timed(samples, action) {
  const began = performance.now();
  await action();
  samples.push(performance.now() - began);
}

async function post(url, body, headers = {}) {
  const answer = await fetch(url, { method: 'POST', body, headers });
  if (!answer.ok) throw new Error(`${url} answered ${answer.status}`);
  return answer.status === 204 ? null : answer.json();
}

const json = (value) => JSON.stringify(value);
const withKey = { apikey: KEY, 'Content-Type': 'application/json' };

try {
  const common = ['--jwt-secret-file', path.join(dir, 'jwt-secret')];
  const auth = await start('murmelo-auth', [...common, '--state-dir', path.join(dir, 'state'), '--otp-resend-interval', '0']);
  console.log(`murmelo-auth start-up: ${auth.startup.toFixed(1)} ms`);

  const signIns = [];
  let session;
  for (let i = 0; i < 20; i += 1) {
    await timed(signIns, async () => {
      const email = `bench${i}@example.com`;
      await post(`${auth.url}/auth/v1/otp`, json({ email, create_user: true }), withKey);
      const code = (await auth.nextLine()).split(' ')[2];
      session = await post(`${auth.url}/auth/v1/verify`, json({ type: 'email', email, token: code }), withKey);
    });
  }
  summary('sign-in (code + verify, each saving the state file)', signIns);

  const refreshes = [];
  for (let i = 0; i < 50; i += 1) {
    await timed(refreshes, async () => {
      session = await post(`${auth.url}/auth/v1/token?grant_type=refresh_token`, json({ refresh_token: session.refresh_token }), withKey);
    });
  }
  summary('refresh', refreshes);

  const bearer = { Authorization: `Bearer ${session.access_token}` };
  const script = await start('murmelo-proxy-test', [...common, '--engine', 'script']);
  const upload = new Blob([new Uint8Array(1024 * 1024)], { type: 'audio/wav' });
  const uploads = [];
  for (let i = 0; i < 20; i += 1) {
    await post(`${script.url}/__control/queue`, json({ endpoint: 'transcriptions', body: { text: 'x' } }));
    const form = new FormData();
    form.append('file', upload, 'audio.wav');
    form.append('response_format', 'verbose_json');
    await timed(uploads, () => post(`${script.url}/openai/v1/audio/transcriptions`, form, bearer));
  }
  summary('1 MiB upload through the script engine', uploads);

  const offline = await start('murmelo-proxy', [...common, '--engine', 'offline']);
  console.log(`murmelo-proxy offline start-up (loads the en-us model): ${offline.startup.toFixed(1)} ms`);
  const raw = path.join(dir, 'raw.wav');
  const wav = path.join(dir, 'speech.wav');
  execFileSync('flite', ['-voice', 'rms', '-t', 'please send the quarterly report to the whole team before friday', '-o', raw]);
  execFileSync('sox', [raw, '-r', '16000', '-b', '16', '-c', '1', wav, 'pad', '0.3', '0.3']);
  const speech = new Blob([fs.readFileSync(wav)], { type: 'audio/wav' });
  const transcriptions = [];
  let seconds = 0;
  for (let i = 0; i < 5; i += 1) {
    const form = new FormData();
    form.append('file', speech, 'audio.wav');
    form.append('response_format', 'verbose_json');
    await timed(transcriptions, async () => { seconds = (await post(`${offline.url}/openai/v1/audio/transcriptions`, form, bearer)).duration; });
  }
  summary(`offline transcription of ${seconds.toFixed(2)} s of speech`, transcriptions);
  const rss = fs.readFileSync(`/proc/${offline.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1];
  console.log(`offline proxy resident memory: ${(Number(rss) / 1024).toFixed(1)} MiB`);
} finally {
  for (const child of children) child.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
}
