#!/usr/bin/env node
// The two services under load from this second process on loopback: sign-in cycles (code, verify, refresh,
// logout) on murmelo-auth, and transcriptions of five seconds of speech plus chat calls on murmelo-proxy (script
// and offline engines), each at 1, 16 and 64 connections for a bounded time. Prints requests/s, p50/p99 latency
// and errors per run with the load average, then the p99 of the same run at 16 connections while 64 slow clients
// trickle their headers from another loopback address. Ends with murmelo-auth killed by SIGKILL in the middle of
// sign-in load: after a restart every session whose last answer arrived before the kill must still refresh.
// The sign-in store: the same sign-in steps at 1, 16 and 64 connections on SQLite (the default), on a real
// PostgreSQL server with one instance, and with two instances behind HAProxy (server/team/haproxy.cfg); then the
// cost of a step at 16 connections with 100 and with 100,000 users (each with a live session) already stored.
// Asserts nothing but exits 1 when a run had errors. Run after `bash scripts/build.sh`:
//   node bench/server-load.mjs             (BUILD=dir for another build folder, SECONDS_PER_RUN=N, default 4;
//                                           PARTS=store for the store's figures only; PARTS=embedded for the
//                                           embedded store alone, also of an older build: BUILD=<its build folder>)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { createHash, randomUUID } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { freePort, startPostgres } from '../tests/clients/helpers/postgres.js';

const BUILD = process.env.BUILD ?? 'build';
const SECONDS_PER_RUN = Number(process.env.SECONDS_PER_RUN ?? 4);
const KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';
const LEVELS = [1, 16, 64];
const PARTS = process.env.PARTS ?? 'all';
const HAPROXY_CONFIG = fileURLToPath(new URL('../server/team/haproxy.cfg', import.meta.url));
const SLOW_CLIENTS = 64;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murmelo-server-load-'));
const children = new Set();
let failed = false;
// An interrupted run still ends the services it started.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const child of children) child.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
    process.exit(130);
  });
}

// Starts a service; `codes` receives every `otp <email> <code>` line of murmelo-auth.
function start(binary, args, codes = () => {}) {
  const child = spawn(path.join(BUILD, 'server', binary), ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'ignore'] });
  children.add(child);
  child.on('exit', () => children.delete(child));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${binary}: not listening within 30 s`)), 30000);
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('listening on ')) {
        clearTimeout(timer);
        resolve({ child, url: new URL(line.slice('listening on '.length)) });
      } else if (line.startsWith('otp ')) {
        const [, email, code] = line.split(' ');
        codes(email, code);
      }
    });
  });
}

// One HTTP request on a kept-alive connection of `agent`; resolves with status and body text.
function request(agent, url, { method = 'POST', pathname, headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ agent, host: url.hostname, port: url.port, method, path: pathname, headers }, (res) => {
      const parts = [];
      res.on('data', (part) => parts.push(part));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(parts).toString() }));
      res.on('error', reject);
    });
    req.setTimeout(600000, () => req.destroy(new Error("no answer within 600 s")));
    req.on('error', reject);
    req.end(body);
  });
}

function percentile(sorted, q) {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN;
}

// Runs `connections` workers, each repeating `step(agent, timed)` until the time is up. `timed` measures one
// request and counts a status outside 2xx, or a failure, as an error.
async function load(connections, step) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: connections });
  const latencies = [];
  let errors = 0;
  const timed = async (send) => {
    const began = performance.now();
    try {
      const answer = await send();
      if (answer.status < 200 || answer.status >= 300) throw new Error(`status ${answer.status}: ${answer.body.slice(0, 200)}`);
      latencies.push(performance.now() - began);
      return answer;
    } catch (error) {
      if (errors === 0) console.error(`  first error: ${error.message}`);
      errors += 1;
      return null;
    }
  };
  const began = performance.now();
  const endAt = began + SECONDS_PER_RUN * 1000;
  await Promise.all(Array.from({ length: connections }, async () => {
    while (performance.now() < endAt) await step(agent, timed);
  }));
  const elapsed = (performance.now() - began) / 1000;
  agent.destroy();
  latencies.sort((a, b) => a - b);
  return { rate: latencies.length / elapsed, p50: percentile(latencies, 0.5), p99: percentile(latencies, 0.99), errors };
}

// Slow clients from 127.0.0.2: each sends one header byte every two seconds and reconnects when cut off.
function slowClients(url) {
  const head = `GET /slow HTTP/1.1\r\nHost: ${url.host}\r\nX-Padding: ${'p'.repeat(200)}\r\n\r\n`;
  const sockets = new Set();
  let running = true;
  const open = () => {
    if (!running) return;
    const socket = net.connect({ host: url.hostname, port: Number(url.port), localAddress: '127.0.0.2' });
    sockets.add(socket);
    let sent = 0;
    const timer = setInterval(() => { if (sent < head.length) socket.write(head[sent++]); }, 2000);
    socket.on('error', () => {});
    socket.on('close', () => { clearInterval(timer); sockets.delete(socket); setTimeout(open, 100); });
  };
  for (let i = 0; i < SLOW_CLIENTS; i += 1) open();
  return () => { running = false; for (const socket of sockets) socket.destroy(); };
}

// The machine's one-minute load average: figures taken on a shared machine mean little without it.
const loadAverage = () => os.loadavg()[0].toFixed(1);

function report(label, connections, quiet, slowed) {
  const ms = (value) => `${value.toFixed(1)} ms`;
  const besides = slowed ? `   | with ${SLOW_CLIENTS} slow clients: p99 ${ms(slowed.p99)}, errors ${slowed.errors}` : '';
  console.log(`${label.padEnd(34)} ${String(connections).padStart(2)} conn: ${quiet.rate.toFixed(1).padStart(7)} req/s, ` +
              `p50 ${ms(quiet.p50)}, p99 ${ms(quiet.p99)}, errors ${quiet.errors}${besides}   (load ${loadAverage()})`);
  if (quiet.errors || slowed?.errors) failed = true;
}

// `prepare` runs before each timed run (the script engine's queue is filled there).
async function scenario(label, url, step, prepare = async () => {}) {
  for (const connections of LEVELS) {
    await prepare();
    const quiet = await load(connections, step);
    let slowed;
    if (connections === 16) {
      const stopSlow = slowClients(url);
      await new Promise((resolve) => setTimeout(resolve, 500));
      await prepare();
      slowed = await load(connections, step);
      stopSlow();
    }
    report(label, connections, quiet, slowed);
  }
}

// Sign-in cycles. Codes arrive on murmelo-auth's standard output and are handed to the waiting cycle. With
// `openSessions`, every other cycle leaves its session open and records there its refresh token once the service
// has answered, so that a kill can be checked against what the service acknowledged.
function signInCycles(url, waiters, openSessions) {
  let next = 0;
  const json = { apikey: KEY, 'Content-Type': 'application/json' };
  const post = (agent, pathname, body, headers = json) => request(agent, url, { pathname, headers, body: JSON.stringify(body) });
  return async (agent, timed) => {
    const cycle = next++;
    const email = `load${process.pid}-${cycle}@example.com`;
    const code = new Promise((resolve) => waiters.set(email, resolve));
    if (!await timed(() => post(agent, '/auth/v1/otp', { email, create_user: true }))) return;
    const token = await Promise.race([code, new Promise((resolve) => setTimeout(resolve, 10000))]);
    if (!token) return;
    const verified = await timed(() => post(agent, '/auth/v1/verify', { type: 'email', email, token }));
    if (!verified) return;
    const refreshed = await timed(() => post(agent, '/auth/v1/token?grant_type=refresh_token', { refresh_token: JSON.parse(verified.body).refresh_token }));
    if (!refreshed) return;
    const session = JSON.parse(refreshed.body);
    if (openSessions && cycle % 2 === 0) {
      openSessions.push(session.refresh_token);
      return;
    }
    await timed(() => post(agent, '/auth/v1/logout', {}, { ...json, Authorization: `Bearer ${session.access_token}` }));
  };
}

// All of the load comes from 127.0.0.1: murmelo-auth's limits on codes would refuse most of it.
const NO_CODE_LIMITS = ['--codes-per-address', '0', '--codes-per-client', '0', '--codes-per-minute', '0'];

function multipartWav(wav) {
  const boundary = 'murmelo-load-boundary';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="speech.wav"\r\nContent-Type: audio/wav\r\n\r\n`),
    wav,
    Buffer.from(`\r\n--${boundary}\r\nContent-Disposition: form-data; name="response_format"\r\n\r\njson\r\n--${boundary}--\r\n`),
  ]);
  return { body, type: `multipart/form-data; boundary=${boundary}` };
}

async function killedInTheMiddle(authArgs) {
  const waiters = new Map();
  const auth = await start('murmelo-auth', authArgs, (email, code) => waiters.get(email)?.(code));
  const acknowledged = [];
  const cycles = signInCycles(auth.url, waiters, acknowledged);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });
  let killed = false;
  const quietly = async (send) => { try { const answer = await send(); return answer.status < 300 ? answer : null; } catch { return null; } };
  const workers = Array.from({ length: 16 }, async () => { while (!killed) await cycles(agent, quietly); });
  await new Promise((resolve) => setTimeout(resolve, 2000));
  // Taken before the kill: only tokens whose answers had arrived.
  const open = [...acknowledged];
  killed = true;
  auth.child.kill('SIGKILL');
  await Promise.race([Promise.allSettled(workers), new Promise((resolve) => setTimeout(resolve, 2000))]);
  agent.destroy();
  const again = await start('murmelo-auth', authArgs);
  const checker = new http.Agent({ keepAlive: true });
  let refreshed = 0;
  for (const token of open) {
    const answer = await request(checker, again.url, { pathname: '/auth/v1/token?grant_type=refresh_token', headers: { apikey: KEY, 'Content-Type': 'application/json' }, body: JSON.stringify({ refresh_token: token }) });
    if (answer.status === 200) refreshed += 1;
  }
  checker.destroy();
  again.child.kill('SIGTERM');
  console.log('murmelo-auth killed by SIGKILL after 2 s of sign-in load at 16 connections, restarted: ' +
              `${refreshed} of ${open.length} sessions acknowledged before the kill refresh   (load ${loadAverage()})`);
  if (refreshed !== open.length || open.length === 0) failed = true;
}

// A JSON state file of an earlier version with `count` users, each with one live session: murmelo-auth moves it
// into its store at the start, which is how the store is filled for the cost-per-step figures.
function writeUsers(stateDir, count) {
  const now = Math.floor(Date.now() / 1000);
  const users = [];
  const sessions = [];
  for (let i = 0; i < count; i += 1) {
    const id = randomUUID();
    users.push({ created_at: now, email: `stored${i}@example.com`, id, last_sign_in_at: now });
    sessions.push({ created_at: now, id: randomUUID(), refresh_token_hash: createHash('sha256').update(`t${i}`).digest('hex'),
      refreshed_at: now, user_id: id });
  }
  fs.mkdirSync(stateDir, { recursive: true });
  fs.writeFileSync(path.join(stateDir, 'auth-state.json'), JSON.stringify({ revoked: [], sessions, users, version: 1 }));
}

// murmelo-auth on `database` (null: its SQLite file), `instances` of them behind HAProxy when more than one.
// Resolves to { url, stop }; `started` is the time the first instance took to start (with the move of a state file).
async function signInStore({ database, instances = 1, users = 0 }, waiters) {
  const run = fs.mkdtempSync(path.join(dir, 'store-'));
  const args = (n) => ['--jwt-secret-file', path.join(run, 'jwt-secret'), '--state-dir', path.join(run, `state${n}`),
    '--otp-resend-interval', '0', ...NO_CODE_LIMITS, ...(database ? ['--database', database] : [])];
  if (users > 0) writeUsers(path.join(run, 'state0'), users);
  const codes = (email, code) => { waiters.get(email)?.(code); waiters.delete(email); };
  const began = performance.now();
  const started = [await start('murmelo-auth', args(0), codes)];
  const startSeconds = (performance.now() - began) / 1000;
  for (let n = 1; n < instances; n += 1) started.push(await start('murmelo-auth', args(n), codes));
  const stopAll = () => { for (const { child } of started) child.kill('SIGTERM'); };
  if (instances === 1) return { url: started[0].url, startSeconds, stop: stopAll };
  const port = await freePort();
  const balancer = spawn('haproxy', ['-db', '-f', HAPROXY_CONFIG], { stdio: 'ignore', env: { ...process.env,
    MURMELO_LB_ADDRESS: '127.0.0.1', MURMELO_LB_AUTH_PORT: String(port), MURMELO_LB_PROXY_PORT: String(await freePort()),
    MURMELO_AUTH_1: started[0].url.host, MURMELO_AUTH_2: started[1].url.host,
    // No proxies in this run: their checks fail and nothing is sent there.
    MURMELO_PROXY_1: '127.0.0.1:9', MURMELO_PROXY_2: '127.0.0.1:9' } });
  children.add(balancer);
  const url = new URL(`http://127.0.0.1:${port}`);
  for (let tries = 0; ; tries += 1) {
    const up = await request(new http.Agent(), url, { method: 'GET', pathname: '/auth/v1/user' }).catch(() => null);
    if (up) break;
    if (tries > 100) throw new Error('HAProxy did not listen');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return { url, startSeconds, stop: () => { stopAll(); balancer.kill('SIGTERM'); } };
}

async function storeFigures() {
  const postgres = await startPostgres();
  try {
    console.log(`sign-in store: steps (code, verify, refresh, logout: one request each); each run ${SECONDS_PER_RUN} s`);
    const engines = [
      ['SQLite', async () => ({ database: null })],
      ['PostgreSQL, one instance', async () => ({ database: await postgres.freshDatabase() })],
      ['PostgreSQL, two behind HAProxy', async () => ({ database: await postgres.freshDatabase(), instances: 2 })],
    ];
    for (const [label, setup] of PARTS === 'embedded' ? [['embedded', engines[0][1]]] : engines) {
      const waiters = new Map();
      const store = await signInStore(await setup(), waiters);
      for (const connections of LEVELS) report(`store ${label}`, connections, await load(connections, signInCycles(store.url, waiters)));
      store.stop();
    }
    for (const [label, setup] of PARTS === 'embedded' ? [] : engines.slice(0, 2)) {
      for (const users of [100, 100_000]) {
        const waiters = new Map();
        const store = await signInStore({ ...(await setup()), users }, waiters);
        const run = await load(16, signInCycles(store.url, waiters));
        const perStep = (1000 / run.rate) * 16;
        console.log(`store ${label} with ${String(users).padStart(6)} users stored: ${run.rate.toFixed(1)} steps/s at 16 conn, ` +
                    `${perStep.toFixed(2)} ms per step, p99 ${run.p99.toFixed(1)} ms, errors ${run.errors}; ` +
                    `start with the move of the state file ${store.startSeconds.toFixed(1)} s   (load ${loadAverage()})`);
        if (run.errors) failed = true;
        store.stop();
      }
    }
  } finally {
    await postgres.remove();
  }
}

// The whole benchmark, or the store's figures only.
async function everything() {
  const secret = ['--jwt-secret-file', path.join(dir, 'jwt-secret')];
  const authArgs = [...secret, '--state-dir', path.join(dir, 'state'), '--otp-resend-interval', '0', ...NO_CODE_LIMITS];
  const waiters = new Map();
  const auth = await start('murmelo-auth', authArgs, (email, code) => { waiters.get(email)?.(code); waiters.delete(email); });
  console.log(`each run ${SECONDS_PER_RUN} s; slow clients send one header byte every 2 s from 127.0.0.2`);
  await scenario('auth: code + verify + refresh + logout', auth.url, signInCycles(auth.url, waiters));

  // Every proxy request needs a session's access token.
  const email = `proxy${process.pid}@example.com`;
  const code = new Promise((resolve) => waiters.set(email, resolve));
  const plain = new http.Agent({ keepAlive: true });
  const json = { apikey: KEY, 'Content-Type': 'application/json' };
  await request(plain, auth.url, { pathname: '/auth/v1/otp', headers: json, body: JSON.stringify({ email, create_user: true }) });
  const session = JSON.parse((await request(plain, auth.url, { pathname: '/auth/v1/verify', headers: json, body: JSON.stringify({ type: 'email', email, token: await code }) })).body);
  const bearer = { Authorization: `Bearer ${session.access_token}` };

  const raw = path.join(dir, 'raw.wav');
  const wavFile = path.join(dir, 'speech.wav');
  execFileSync('flite', ['-voice', 'rms', '-t', 'please send the quarterly report to the whole team before friday afternoon', '-o', raw]);
  execFileSync('sox', ['-V1', raw, '-r', '16000', '-b', '16', '-c', '1', wavFile, 'pad', '0.5', '5', 'trim', '0', '5']);
  const upload = multipartWav(fs.readFileSync(wavFile));
  const chatBody = JSON.stringify({ messages: [{ role: 'user', content: '<<<TEXT START>>>send the report<<<TEXT END>>>' }] });
  const transcribe = (url) => (agent, timed) => timed(() => request(agent, url, { pathname: '/openai/v1/audio/transcriptions', headers: { ...bearer, 'Content-Type': upload.type }, body: upload.body }));
  const chat = (url) => (agent, timed) => timed(() => request(agent, url, { pathname: '/openai/v1/chat/completions', headers: { ...bearer, 'Content-Type': 'application/json' }, body: chatBody }));

  const script = await start('murmelo-proxy-test', [...secret, '--engine', 'script']);
  // The script engine answers from a queue: fill it beyond what one run can take (some 6000 requests/s here).
  const queue = (endpoint) => async () => {
    const answer = endpoint === 'chat' ? { choices: [{ message: { role: 'assistant', content: 'ok' } }] } : { text: 'ok' };
    const items = Array.from({ length: 15000 * SECONDS_PER_RUN }, () => ({ endpoint, body: answer }));
    await request(plain, script.url, { pathname: '/__control/queue', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(items) });
  };
  await scenario('proxy script: 5 s WAV transcription', script.url, transcribe(script.url), queue('transcriptions'));
  await scenario('proxy script: chat', script.url, chat(script.url), queue('chat'));

  const offline = await start('murmelo-proxy', [...secret, '--engine', 'offline']);
  await scenario('proxy offline: 5 s WAV transcription', offline.url, transcribe(offline.url));
  await scenario('proxy offline: chat', offline.url, chat(offline.url));
  plain.destroy();

  await storeFigures();
  await killedInTheMiddle([...secret, '--state-dir', path.join(dir, 'killed-state'), '--otp-resend-interval', '0', ...NO_CODE_LIMITS]);
}

try {
  await (PARTS === 'all' ? everything() : storeFigures());
} finally {
  for (const child of children) child.kill('SIGKILL');
  fs.rmSync(dir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
