// The only door to the native host: commands, events and the capsule window's own operations.
// Everything here goes through window.__MURMELO__, which the host defines before any page script runs.

function bridge() {
  const b = globalThis.__MURMELO__;
  if (!b) throw new Error('host bridge unavailable');
  return b;
}

/** Calls a host command; resolves with its JSON result, rejects with its error text. */
export async function invoke(command, args = {}) {
  return bridge().invoke(command, args);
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
