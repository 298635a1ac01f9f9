// Small helpers of the kill soak: pauses, bounded waits and reaping a child.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A pause in milliseconds, uniform between `min` and `max`. */
export const randomPause = (min, max) => min + Math.random() * (max - min);

/** Polls `check` every few milliseconds until it gives a truthy value (returned) or `timeout` ms pass (false). */
export async function waitFor(check, { timeout, every = 3 }) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) return false;
    await sleep(every);
  }
}

/**
 * Ends a child and waits for it to be gone: `signal` first (none: it is expected to end by itself), SIGKILL after
 * `grace` ms.
 */
export async function stopChild(child, { grace = 3000, signal = 'SIGTERM' } = {}) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  if (signal) child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), grace);
  await gone;
  clearTimeout(timer);
}
