#!/usr/bin/env node
// What the sign-in service's state costs as it grows: a state file with many sessions (12,000 unused for 100
// days, or 12,000 live ones) beside one session the benchmark renews. Prints the file's size before and after,
// the renewal time (each renewal rewrites the file) and the service's resident memory. Asserts nothing. Run
// after `bash scripts/build.sh`:   node bench/auth-state.mjs        (BUILD=dir for another build folder)
import { spawn } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const BUILD = process.env.BUILD ?? 'build';
const KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';
const SESSIONS = 12_000;
const RENEWALS = 50;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murmelo-auth-state-bench-'));
const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;

// A state file as the service writes it, with `count` sessions last renewed at `renewedAt` and one more session
// of a known refresh token.
function writeState(stateDir, count, renewedAt, refreshToken) {
  const now = Math.floor(Date.now() / 1000);
  const users = [];
  const sessions = [];
  for (let i = 0; i < 1000; i += 1) users.push({ created_at: now, email: `u${i}@example.com`, id: randomUUID(), last_sign_in_at: now });
  for (let i = 0; i < count; i += 1) {
    sessions.push({ created_at: renewedAt, id: randomUUID(), refresh_token_hash: sha256(`t${i}`), refreshed_at: renewedAt,
      user_id: users[i % users.length].id });
  }
  sessions.push({ created_at: now, id: randomUUID(), refresh_token_hash: sha256(refreshToken), refreshed_at: now, user_id: users[0].id });
  fs.mkdirSync(stateDir, { recursive: true });
  fs.writeFileSync(path.join(stateDir, 'auth-state.json'), JSON.stringify({ revoked: [], sessions, users, version: 1 }));
}

function start(args) {
  const child = spawn(path.join(BUILD, 'server', 'murmelo-auth'), ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('murmelo-auth did not start within 20 s')), 20000);
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve({ child, url: line.replace('listening on ', '') });
    });
  });
}

async function renew(url, refreshToken) {
  const answer = await fetch(`${url}/auth/v1/token?grant_type=refresh_token`, {
    method: 'POST', headers: { apikey: KEY, 'Content-Type': 'application/json' }, body: JSON.stringify({ refresh_token: refreshToken }),
  });
  if (!answer.ok) throw new Error(`refresh answered ${answer.status}`);
  return (await answer.json()).refresh_token;
}

async function scenario(label, renewedAt) {
  const stateDir = path.join(dir, label.replace(/\W+/g, '-'));
  let token = 'bench-refresh-token';
  writeState(stateDir, SESSIONS, renewedAt, token);
  const file = path.join(stateDir, 'auth-state.json');
  const before = fs.statSync(file).size;
  const { child, url } = await start(['--state-dir', stateDir, '--jwt-secret-file', path.join(dir, 'jwt-secret')]);
  try {
    let began = performance.now();
    token = await renew(url, token);
    const first = performance.now() - began;
    const samples = [];
    for (let i = 0; i < RENEWALS; i += 1) {
      began = performance.now();
      token = await renew(url, token);
      samples.push(performance.now() - began);
    }
    samples.sort((a, b) => a - b);
    const rss = fs.readFileSync(`/proc/${child.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1];
    console.log(`${label}: state file ${kib(before)} -> ${kib(fs.statSync(file).size)}; first renewal ${first.toFixed(1)} ms, `
      + `then median ${samples[Math.floor(RENEWALS / 2)].toFixed(1)} ms, max ${samples.at(-1).toFixed(1)} ms (${RENEWALS} runs); `
      + `resident memory ${(Number(rss) / 1024).toFixed(1)} MiB`);
  } finally {
    child.kill('SIGTERM');
  }
}

try {
  const now = Math.floor(Date.now() / 1000);
  await scenario(`${SESSIONS} sessions unused for 100 days`, now - 100 * 24 * 3600);
  await scenario(`${SESSIONS} live sessions`, now);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
