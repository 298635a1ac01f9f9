// Speech recordings made at test time: espeak-ng speaks a phrase (or flite's "rms" voice, which the proxy's offline
// engine reads word for word), sox turns it into the WAV a fake microphone plays (mono 16-bit, 48 kHz, with silence
// around the words). Nothing of it is committed.
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

/**
 * Makes a folder of fixtures; resolves to { dir, speech(name, text, options), remove }.
 * speech() writes <name>.wav and resolves to its path.
 */
export async function makeSpeechFixtures() {
  const dir = await mkdtemp(join(tmpdir(), 'murmelo-speech-'));
  return {
    dir,
    async speech(name, text, { voice = 'en-us', leadSeconds = 0.5, tailSeconds = 1, rate = 48000, flite = false } = {}) {
      const raw = join(dir, `${name}-raw.wav`);
      const out = join(dir, `${name}.wav`);
      if (flite) await run('flite', ['-voice', 'rms', '-t', text, '-o', raw], { timeout: 20_000 });
      else await run('espeak-ng', ['-v', voice, '-s', '150', '-w', raw, text], { timeout: 20_000 });
      await run('sox', [raw, '-r', String(rate), '-c', '1', '-b', '16', out,
        'pad', String(leadSeconds), String(tailSeconds)], { timeout: 20_000 });
      return out;
    },
    /** A WAV of silence of the given length. */
    async silence(name, seconds, rate = 48000) {
      const out = join(dir, `${name}.wav`);
      await run('sox', ['-n', '-r', String(rate), '-c', '1', '-b', '16', out, 'trim', '0', String(seconds)],
        { timeout: 20_000 });
      return out;
    },
    read: (path) => readFile(path),
    remove: () => rm(dir, { recursive: true, force: true }),
  };
}
