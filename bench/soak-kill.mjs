// Kills writers with SIGKILL at random moments and checks what they leave: the agent-bridge script while it
// journals, murmelo-auth while it issues and refreshes sessions, and the program while it saves settings through
// its command bridge. After each kill the file must parse and hold every write acknowledged before the kill, and
// the next start must work; at the end no temporary files may have piled up. Prints per subject:
// "kills, broken files, lost acknowledged writes" (the goal: 0 broken, 0 lost).
//   node bench/soak-kill.mjs [--kills N] [--only bridge|auth|program]...      (default 500 kills each)
// The program subject needs a build with host/murmelo-e2e (MURMELO_BUILD_DIR, default build/) and runs under its
// own Xvfb. Everything runs on loopback and in temporary folders; each wait has a time limit.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { soakProgram } from './soak/program.mjs';
import { randomPause, sleep, stopChild, waitFor } from './soak/process-tools.mjs';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const BUILD = process.env.MURMELO_BUILD_DIR ?? path.join(ROOT, 'build');
const { values: options } = parseArgs({
  options: { kills: { type: 'string', default: '500' }, only: { type: 'string', multiple: true } },
});
const KILLS = Number(options.kills);

/** A tally of one subject; printed as one line. */
function tally(subject) {
  return { subject, kills: 0, broken: 0, lost: 0, failedStarts: 0, strays: 0, notes: [] };
}

function report(t) {
  console.log(`${t.subject}: ${t.kills} kills, ${t.broken} broken files, ${t.lost} lost acknowledged writes`
    + ` (failed starts ${t.failedStarts}, stray temporary files ${t.strays})`);
  for (const note of t.notes.slice(0, 5)) console.log(`  ${note}`);
}

// --- the agent-bridge script ------------------------------------------------------------------------------------

function eventLine(k) {
  const data = { aiMode: 'clean', appContext: 'code', durationMs: k, language: 'en', rawText: `raw ${k}`, text: `${k}` };
  return `MURMELO_EVENT:${JSON.stringify({ data, type: 'transcription' })}\n`;
}

/** The dictation numbers in the journal, or null when the file does not parse. */
function journalNumbers(file) {
  if (!existsSync(file)) return [];
  try {
    return JSON.parse(readFileSync(file, 'utf8')).dictations.map((d) => Number(d.text));
  } catch {
    return null;
  }
}

async function soakBridge(kills) {
  const t = tally('agent bridge (journal)');
  const home = mkdtempSync(path.join(tmpdir(), 'soak-bridge-'));
  const folder = path.join(home, 'com.tolvar.voice');
  const journal = path.join(folder, 'dictation-journal.json');
  const script = path.join(ROOT, 'resources', 'mcp', 'dist', 'index.js');
  let next = 1;
  try {
    for (let round = 0; round <= kills; round += 1) {
      const child = spawn(process.execPath, [script], {
        env: { ...process.env, XDG_DATA_HOME: home }, stdio: ['pipe', 'ignore', 'ignore'],
      });
      child.stdin.on('error', () => {});
      const first = next;
      let acked = 0;
      // The host writes dictations as they finish; a journaled one is acknowledged once the file holds it.
      const writer = setInterval(() => { child.stdin.write(eventLine(next)); next += 1; }, 2);
      const started = await waitFor(() => journalNumbers(journal)?.some((k) => k >= first), { timeout: 10_000 });
      if (!started) { t.failedStarts += 1; t.notes.push(`round ${round}: dictation ${first} was not journaled within 10 s`); }
      if (round === kills) {
        // The last start ends as the host ends it: its input closes.
        clearInterval(writer);
        child.stdin.end();
        await stopChild(child, { grace: 10_000, signal: null });
        break;
      }
      const until = Date.now() + randomPause(5, 300);
      while (Date.now() < until) {
        const numbers = journalNumbers(journal);
        if (numbers?.length) acked = Math.max(acked, numbers.at(-1));
        await sleep(1);
      }
      child.kill('SIGKILL');
      clearInterval(writer);
      await stopChild(child);
      t.kills += 1;
      const after = journalNumbers(journal);
      if (after === null) { t.broken += 1; t.notes.push(`round ${round}: the journal does not parse`); continue; }
      // The journal keeps the latest 200: an entry may only give way to later ones.
      if (acked && !after.includes(acked) && !(after[0] > acked)) { t.lost += 1; t.notes.push(`round ${round}: dictation ${acked} is gone`); }
    }
    const strays = readdirSync(folder).filter((name) => name.endsWith('.tmp'));
    t.strays = strays.length;
    if (strays.length) t.notes.push(`left beside the journal: ${strays.join(', ')}`);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
  return t;
}

// --- murmelo-auth -----------------------------------------------------------------------------------------------

const PUBLISHABLE_KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';

function startAuth(stateDir, secretFile) {
  const child = spawn(path.join(BUILD, 'server', 'murmelo-auth'), [
    '--port', '0', '--state-dir', stateDir, '--jwt-secret-file', secretFile, '--otp-resend-interval', '0',
    '--publishable-key', PUBLISHABLE_KEY,
  ], { stdio: ['ignore', 'pipe', 'ignore'] });
  const service = { child, url: null, codes: new Map() };
  let pending = '';
  child.stdout.on('data', (chunk) => {
    pending += chunk;
    for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      const listening = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (listening) service.url = listening[1];
      const code = /^otp (\S+) (\d+)$/.exec(line);
      if (code) service.codes.set(code[1], code[2]);
    }
  });
  return service;
}

async function post(service, route, body) {
  const response = await fetch(service.url + route, {
    method: 'POST', headers: { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' },
    body: JSON.stringify(body), signal: AbortSignal.timeout(10_000),
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

async function signIn(service, email) {
  service.codes.delete(email);
  if ((await post(service, '/auth/v1/otp', { email, create_user: true })).status !== 200) return null;
  if (!await waitFor(() => service.codes.has(email), { timeout: 5000 })) return null;
  const verified = await post(service, '/auth/v1/verify', { type: 'email', email, token: service.codes.get(email) });
  return verified.status === 200 ? verified.body.refresh_token : null;
}

async function soakAuth(kills) {
  const t = tally('murmelo-auth (sessions)');
  const home = mkdtempSync(path.join(tmpdir(), 'soak-auth-'));
  const stateDir = path.join(home, 'auth');
  const stateFile = path.join(stateDir, 'auth-state.json');
  const secretFile = path.join(home, 'jwt-secret');
  // Each user's refresh token as last acknowledged by a 200 answer.
  const tokens = new Map();
  let users = 0;
  try {
    for (let round = 0; round <= kills; round += 1) {
      const service = startAuth(stateDir, secretFile);
      if (!await waitFor(() => service.url, { timeout: 10_000 })) {
        t.failedStarts += 1;
        await stopChild(service.child);
        continue;
      }
      // The sessions acknowledged before the last kill must all still refresh; the one whose refresh was in
      // flight may have been used up by that refresh and is not counted.
      for (const [email, token] of [...tokens]) {
        if (token.inFlight) { tokens.delete(email); continue; }
        const refreshed = await post(service, '/auth/v1/token?grant_type=refresh_token', { refresh_token: token.value });
        if (refreshed.status === 200) tokens.set(email, { value: refreshed.body.refresh_token });
        else { t.lost += 1; t.notes.push(`round ${round}: the session of ${email} is gone (${refreshed.status})`); tokens.delete(email); }
      }
      if (round === kills) { await stopChild(service.child); break; }
      let stopped = false;
      const work = (async () => {
        while (!stopped) {
          if (tokens.size < 3 || Math.random() < 0.1) {
            users += 1;
            const email = `soak${users}@example.com`;
            const token = await signIn(service, email).catch(() => null);
            if (token && !stopped) tokens.set(email, { value: token });
            continue;
          }
          const emails = [...tokens.keys()];
          const email = emails[Math.floor(Math.random() * emails.length)];
          const token = tokens.get(email);
          token.inFlight = true;
          const refreshed = await post(service, '/auth/v1/token?grant_type=refresh_token', { refresh_token: token.value })
            .catch(() => null);
          // After the kill an answer may be missing or late: that token stays marked as in flight.
          if (stopped) return;
          if (refreshed?.status === 200) {
            tokens.set(email, { value: refreshed.body.refresh_token });
          } else if (refreshed) {
            t.lost += 1;
            t.notes.push(`round ${round}: the acknowledged session of ${email} was refused (${refreshed.status})`);
            tokens.delete(email);
          } else {
            delete token.inFlight;
          }
        }
      })();
      await sleep(randomPause(5, 300));
      stopped = true;
      service.child.kill('SIGKILL');
      await stopChild(service.child);
      await work;
      t.kills += 1;
      try {
        if (existsSync(stateFile)) JSON.parse(readFileSync(stateFile, 'utf8'));
      } catch {
        t.broken += 1;
        t.notes.push(`round ${round}: auth-state.json does not parse`);
        rmSync(stateFile);
        tokens.clear();
      }
    }
    const strays = readdirSync(stateDir).filter((name) => name !== 'auth-state.json');
    t.strays = strays.length;
    if (strays.length) t.notes.push(`left beside the state: ${strays.join(', ')}`);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
  return t;
}

const subjects = { bridge: soakBridge, auth: soakAuth, program: (kills) => soakProgram(kills, { build: BUILD, tally }) };
for (const [name, soak] of Object.entries(subjects)) {
  if (options.only && !options.only.includes(name)) continue;
  const started = Date.now();
  const t = await soak(KILLS);
  report(t);
  console.log(`  (${((Date.now() - started) / 1000).toFixed(0)} s)`);
}
