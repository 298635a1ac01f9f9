// A PulseAudio server of its own with a virtual microphone: what is played into the sink "vsink" is what the
// source "vmic" hears. The programs' own output goes to a second sink, "speakers": a microphone that also heard
// their output streams open and close would hear the sink's rewinds as holes in its audio, which no real
// microphone does.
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
  return pulse;
}
