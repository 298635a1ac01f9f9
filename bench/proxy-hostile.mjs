// What hostile and careless clients cost murmelo-proxy (offline engine, 2 workers): a 25 MiB body of '[' with and
// without a token, a 1 s dictation alone and sent right after a 40 s upload at 4 kHz, and a SIGTERM during a long
// recognition. Prints the figures; asserts nothing. Run after `bash scripts/build.sh`.
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { makeRecordings } from '../tests/clients/helpers/recordings.js';
import { startProxy } from '../tests/clients/helpers/services.js';

const run = promisify(execFile);
const proxy = await startProxy(['--engine', 'offline', '--offline-workers', '2'], { startTimeout: 60_000, stopTimeout: 30_000 });
const recordings = await makeRecordings();
const peakMemoryMiB = async () => {
  const pid = (await run('pgrep', ['-f', `murmelo-proxy --port 0 --jwt-secret-file ${proxy.stateDir}`])).stdout.trim();
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return { pid, peak: Number(status.match(/VmHWM:\s+(\d+)/)[1]) / 1024, now: Number(status.match(/VmRSS:\s+(\d+)/)[1]) / 1024 };
};
// A refusal may close the connection while the client still sends (the proxy reads no more than it needs): the
// client then sees the write fail instead of the status, shown as "closed".
const timed = async (label, request) => {
  const start = performance.now();
  const status = await request().then(async (response) => {
    await response.arrayBuffer();
    return String(response.status);
  }, () => 'closed');
  const memory = await peakMemoryMiB();
  console.log(`  ${label.padEnd(44)} ${status.padEnd(6)} ${(performance.now() - start).toFixed(0).padStart(6)} ms`
    + `   resident ${memory.now.toFixed(0)} MiB, peak ${memory.peak.toFixed(0)} MiB`);
};
const chat = (body, token) => fetch(`${proxy.baseURL}/chat/completions`, {
  method: 'POST', body, headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
});
const transcribe = async (path, name) => {
  const form = new FormData();
  form.append('file', new File([await readFile(path)], name, { type: 'audio/wav' }));
  return fetch(`${proxy.baseURL}/audio/transcriptions`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${proxy.token()}` } });
};

try {
  console.log(`started: resident ${(await peakMemoryMiB()).now.toFixed(0)} MiB`);
  const nest = '['.repeat(25 * 1024 * 1024 - 4096);
  await timed('25 MiB of "[" without a token', () => chat(nest));
  await timed('25 MiB of "[" with a token', () => chat(nest, proxy.token()));

  await timed('1 s dictation alone', () => transcribe(recordings.wav, 'audio.wav'));
  const long = join(recordings.dir, 'long-4k.wav');
  await run('sox', [recordings.wav, '-r', '4000', long, 'repeat', '13']);
  const slow = transcribe(long, 'audio.wav');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await timed('1 s dictation behind a 40 s upload at 4 kHz', () => transcribe(recordings.wav, 'audio.wav'));
  await (await slow).arrayBuffer();

  const again = transcribe(long, 'audio.wav').catch(() => null);
  await new Promise((resolve) => setTimeout(resolve, 1000));  // the recognition is under way
  const stopStart = performance.now();
  await proxy.stop();
  console.log(`  ${'SIGTERM during a 40 s recognition'.padEnd(44)}        ${(performance.now() - stopStart).toFixed(0).padStart(6)} ms to exit`);
  await again;
} finally {
  await proxy.stop();
  await recordings.remove();
}
