// What hostile and careless clients cost murmelo-proxy (offline engine, 2 workers): a 25 MiB body of '[' with and
// without a token, a 1 s dictation alone and sent right after a 40 s upload at 4 kHz, 16 KB WAV headers claiming one
// sample a second (alone and four at once), eight 10-minute Opus uploads at once (each decoded only up to the
// longest length, no more at once than there are workers), and a SIGTERM during a long recognition. Prints the
// figures; asserts nothing. Run after `bash scripts/build.sh`.
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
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
// Several uploads at once, timed as one; the status line lists each answer's status.
const together = (count, path, name) => async () => {
  const answers = await Promise.all(Array.from({ length: count }, () => transcribe(path, name)));
  await Promise.all(answers.map((answer) => answer.arrayBuffer()));
  return { status: answers.map((answer) => answer.status).join(','), arrayBuffer: async () => null };
};
// A 16-bit mono WAV of `frames` silent samples whose header claims `rate` samples a second.
const claimedRateWav = (rate, frames) => {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(frames * 2, 40);
  return Buffer.concat([header, Buffer.alloc(frames * 2)]);
};

try {
  console.log(`started: resident ${(await peakMemoryMiB()).now.toFixed(0)} MiB`);
  const nest = '['.repeat(25 * 1024 * 1024 - 4096);
  await timed('25 MiB of "[" without a token', () => chat(nest));
  await timed('25 MiB of "[" with a token', () => chat(nest, proxy.token()));

  await timed('1 s dictation alone', () => transcribe(recordings.wav, 'audio.wav'));
  const oneHertz = join(recordings.dir, 'one-hertz.wav');
  await writeFile(oneHertz, claimedRateWav(1, 8000));
  await timed('16 KB WAV claiming 1 sample a second', () => transcribe(oneHertz, 'audio.wav'));
  await timed('four of them at once', together(4, oneHertz, 'audio.wav'));
  const longOpus = join(recordings.dir, 'ten-minutes.ogg');
  await run('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=600',
    '-c:a', 'libopus', '-b:a', '6k', longOpus], { timeout: 120_000 });
  await timed('eight 10-minute Opus uploads at once', together(8, longOpus, 'audio.ogg'));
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
