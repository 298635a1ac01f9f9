// The only door to the native host: commands, events and the capsule window's own operations.
// Everything here goes through window.__MURMELO__, which the host defines before any page script runs.

function bridge() {
  const b = globalThis.__MURMELO__;
  if (!b) throw new Error('host bridge unavailable');
  return b;
}

/**
 * A host command's failure: `code` is what a caller decides by ("microphone-not-found", "microphone-refused",
 * "failed", the bridge's own "unknown-command", "bad-arguments", "bad-request"), `message` the host's text. As a
 * text it is the message alone, as the host wrote it.
 */
export class HostError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'HostError';
    this.code = code;
  }

  toString() {
    return this.message;
  }
}

/** The bridge's error answer { code, message } as a HostError; anything else a bridge may throw, as "failed". */
function hostError(answer) {
  if (answer instanceof HostError) return answer;
  if (answer && typeof answer === 'object' && typeof answer.code === 'string') {
    return new HostError(answer.code, String(answer.message ?? ''));
  }
  return new HostError('failed', String(answer?.message ?? answer));
}

/** Calls a host command; resolves with its JSON result, rejects with a HostError. */
export async function invoke(command, args = {}) {
  try {
    return await bridge().invoke(command, args);
  } catch (answer) {
    throw hostError(answer);
  }
}

/** Registers a host-event handler; resolves, once registered, to a function that removes it. */
export async function listen(event, handler) {
  return bridge().listen(event, handler);
}

export const getSetting = (key) => invoke('get_setting', { key });
export const saveSetting = (key, value) => invoke('save_setting', { key, value: String(value) });

/** The capsule window's shell operations, all in physical pixels. */
export const hostWindow = {
  hide: () => bridge().window.hide(),
  show: () => bridge().window.show(),
  setFocus: () => bridge().window.setFocus(),
  scaleFactor: () => bridge().window.scaleFactor(),
  outerPosition: () => bridge().window.outerPosition(),
  outerSize: () => bridge().window.outerSize(),
  setPosition: (position) => bridge().window.setPosition(position),
  currentMonitor: () => bridge().window.currentMonitor(),
  primaryMonitor: () => bridge().window.primaryMonitor(),
  /** Whether the shell can move the window to a position in physical pixels. */
  canSetPosition() {
    const w = globalThis.__MURMELO__?.window;
    return typeof w?.setPosition === 'function' && typeof w?.outerPosition === 'function';
  },
};
