// A PulseAudio server of its own with a virtual microphone: what is played into the sink "vsink" is what the
// source "vmic" hears. The programs' own output goes to a second sink, "speakers": a microphone that also heard
// their output streams open and close would hear the sink's rewinds as holes in its audio, which no real
// microphone does.
// A null sink with nothing to serve renders in blocks of about two seconds, so a recording started then hears
// nothing until the block ends: its first second or two are lost, as with no real microphone. One low-latency
// reader of the sink's monitor, kept for the server's life, holds it at 20-ms blocks; it ends with the server.
import { execFileSync, spawn } from 'node:child_process';

export const MICROPHONE_SINK = 'vsink';

const isReady = (env) => {
  try {
    execFileSync('pactl', ['info'], { env, stdio: 'ignore', timeout: 5000 });
    return true;
  } catch {
    return false;
  }
};

/** Starts the server for the environment `env` (its XDG_RUNTIME_DIR); resolves to the server's process. */
export async function startVirtualMicrophone(env, { timeout = 15000 } = {}) {
  const pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
    '-L', 'module-native-protocol-unix',
    '-L', `module-null-sink sink_name=${MICROPHONE_SINK}`,
    '-L', `module-remap-source master=${MICROPHONE_SINK}.monitor source_name=vmic`,
    '-L', 'module-null-sink sink_name=speakers'], { env, stdio: 'ignore' });
  pulse.on('exit', () => { pulse.exited = true; });
  const deadline = Date.now() + timeout;
  while (!isReady(env)) {
    if (pulse.exited || Date.now() > deadline) {
      pulse.kill('SIGTERM');
      throw new Error('PulseAudio did not start');
    }
    await new Promise((resolve) => { setTimeout(resolve, 200); });
  }
  execFileSync('pactl', ['set-default-source', 'vmic'], { env, timeout: 5000 });
  execFileSync('pactl', ['set-default-sink', 'speakers'], { env, timeout: 5000 });
  await keepSinkRunning(env, pulse, deadline);
  return pulse;
}

/** Starts the sink's low-latency reader and waits for its first audio, which comes when the idle block ends. */
async function keepSinkRunning(env, pulse, deadline) {
  const reader = spawn('parec', [`--device=${MICROPHONE_SINK}.monitor`, '--raw', '--latency-msec=20'],
    { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const heard = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), Math.max(0, deadline - Date.now()));
    reader.stdout.once('data', () => { clearTimeout(timer); resolve(true); });
    reader.once('exit', () => { clearTimeout(timer); resolve(false); });
  });
  if (!heard) {
    reader.kill('SIGTERM');
    pulse.kill('SIGTERM');
    throw new Error('the virtual microphone gave no audio');
  }
  reader.stdout.resume();
}
