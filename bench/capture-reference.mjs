// The capture proof's independent witness: a second PulseAudio client (parec) records the virtual microphone for
// the whole proof, next to the program. The stretch of a recording is cut out of it by wall-clock time and judged
// by the same hole check, so that a hole in both is the feed's and a hole only in the program's recording is ours.
import { spawn } from 'node:child_process';
import { findHoles } from './pipeline-capture-check.js';

const BYTES_PER_SAMPLE = 2;
// The first and the last tone of a stretch may be cut by its edges, so a little slack around the recording costs
// nothing; it keeps a late or early start of the witness from cutting a tone the program heard whole.
const MARGIN_MS = 60;
const ARRIVAL_WAIT_MS = 2000;

/** Starts parec on `device` at the sample's rate (mono, 16 bit); resolves once its first audio has arrived. */
export async function startReference(device, sample, env) {
  const { rate } = sample;
  // Each chunk with the wall-clock time it arrived: a stretch is placed by the chunks around it, so a feed that
  // runs slower than the wall clock (a starved sink) does not shift later stretches.
  const chunks = [];
  let samples = 0;
  // A pipe read may end inside a sample; its first byte waits for the next read.
  let odd = Buffer.alloc(0);
  const parec = spawn('parec', [`--device=${device}`, '--format=s16le', `--rate=${rate}`, '--channels=1',
    '--latency-msec=50', '--raw'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => { parec.on('exit', resolve); });
  await new Promise((resolve, reject) => {
    parec.on('error', reject);
    parec.stdout.on('data', (read) => {
      const bytes = Buffer.concat([odd, read]);
      const whole = bytes.length - (bytes.length % BYTES_PER_SAMPLE);
      odd = bytes.subarray(whole);
      if (whole === 0) return;
      const data = new Int16Array(whole / BYTES_PER_SAMPLE);
      for (let i = 0; i < data.length; i += 1) data[i] = bytes.readInt16LE(i * BYTES_PER_SAMPLE);
      samples += data.length;
      chunks.push({ data, end: samples, at: Date.now() });
      resolve();
    });
  });
  /** The sample index heard at wall-clock time `t`: the first chunk that arrived after it, less the time since. */
  const indexAt = (t) => {
    const chunk = chunks.find((c) => c.at >= t) ?? chunks[chunks.length - 1];
    return Math.max(0, Math.round(chunk.end - ((chunk.at - t) * rate) / 1000));
  };
  const stretch = (from, to) => {
    const out = new Float32Array(Math.max(0, to - from));
    for (const { data, end } of chunks) {
      const begin = end - data.length;
      if (end <= from || begin >= to) continue;
      for (let i = Math.max(from, begin); i < Math.min(to, end); i += 1) out[i - from] = data[i - begin] / 32768;
    }
    return out;
  };
  const firstAt = chunks[0].at - ((chunks[0].end / rate) * 1000);
  return {
    /** The reference's verdict on the stretch of a recording that began at `startedAt` (epoch ms), `wallMs` long. */
    async check(startedAt, wallMs) {
      const end = startedAt + wallMs + MARGIN_MS;
      // The witness's last chunk of the stretch may still be on its way.
      for (let waited = 0; chunks[chunks.length - 1].at < end && waited < ARRIVAL_WAIT_MS; waited += 50) {
        await new Promise((resolve) => { setTimeout(resolve, 50); });
      }
      return findHoles(stretch(indexAt(startedAt - MARGIN_MS), Math.min(samples, indexAt(end))), rate, sample, wallMs);
    },
    /** How far the feed ran behind the wall clock over the whole proof, in ms (a starved sink plays slow). */
    lagMs: () => Math.round(Date.now() - firstAt - (samples / rate) * 1000),
    async stop() {
      parec.kill('SIGTERM');
      await exited;
    },
  };
}
