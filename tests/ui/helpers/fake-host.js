// A stand-in for window.__MURMELO__ with exactly the bridge's shape. It records every command and window call
// with its arguments, keeps a settings store, answers configurable results, and lets tests emit host events.
// installFakeHost runs inside the page (through addInitScript), before any page script.

export function installFakeHost(options) {
  const opts = options ?? {};
  const calls = [];
  const listeners = new Map();
  const store = { ...(opts.store ?? {}) };
  const answers = { ...(opts.answers ?? {}) };
  const failing = new Set(opts.failing ?? []);
  // Setting keys whose reads fail, as a store that cannot be read does.
  const unreadable = new Set(opts.unreadable ?? []);
  // Setting keys whose reads wait until the test releases them, as a slow store does: key -> the waiting reads.
  const held = new Map((opts.held ?? []).map((key) => [key, []]));
  const win = {
    scale: opts.scale ?? 1,
    position: { ...(opts.position ?? { x: 800, y: 900 }) },
    size: { ...(opts.size ?? { width: 80, height: 46 }) },
    monitor: opts.monitor === undefined
      ? {
        position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 },
        workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } }, scaleFactor: 1,
      }
      : opts.monitor,
  };
  // The window follows a size request as the real one does: the test side resizes the viewport.
  const resizeTo = (width, height) => {
    win.size = { width: width * win.scale, height: height * win.scale };
    window.__resizeViewport?.(width, height);
    return null;
  };
  const delay = () => new Promise((resolve) => setTimeout(resolve, 0));

  const commands = {
    get_setting: ({ key }) => {
      const read = () => {
        if (unreadable.has(key)) throw `settings: cannot read ${key}`;
        return typeof store[key] === 'string' ? store[key] : null;
      };
      if (!held.has(key)) return read();
      return new Promise((resolve) => { held.get(key).push(resolve); }).then(read);
    },
    save_setting: ({ key, value }) => {
      store[key] = value;
      return null;
    },
    get_app_config: () => ({
      region: 'global', workerUrl: 'http://127.0.0.1:8787', siteUrl: 'https://murmelo.app',
      supabaseUrl: 'http://127.0.0.1:54321', supabaseKey: 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT',
    }),
    resize_window: ({ width, height }) => resizeTo(width, height),
    animate_resize_window: ({ width, height }) => resizeTo(width, height),
  };

  async function invoke(command, args = {}) {
    calls.push({ kind: 'command', name: command, args, at: performance.now() });
    await delay();
    if (failing.has(command)) throw `${command} failed`;
    if (command in answers) {
      const answer = answers[command];
      if (answer && typeof answer === 'object' && 'error' in answer) throw answer.error;
      // Set from the test inside the page: an answer that depends on the arguments.
      if (typeof answer === 'function') return answer(args);
      return answer;
    }
    return commands[command] ? commands[command](args) : null;
  }

  async function listen(event, handler) {
    calls.push({ kind: 'listen', name: event, at: performance.now() });
    await delay();
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => listeners.get(event).delete(handler);
  }

  const windowCall = (name, result) => async (arg) => {
    calls.push({ kind: 'window', name, args: arg, at: performance.now() });
    await delay();
    if (failing.has(`window.${name}`)) throw `${name} failed`;
    return typeof result === 'function' ? result(arg) : result;
  };

  const bridgeWindow = {
    hide: windowCall('hide', null),
    show: windowCall('show', null),
    setFocus: windowCall('setFocus', null),
    scaleFactor: windowCall('scaleFactor', () => win.scale),
    outerPosition: windowCall('outerPosition', () => ({ ...win.position })),
    outerSize: windowCall('outerSize', () => ({ ...win.size })),
    innerSize: windowCall('innerSize', () => ({ ...win.size })),
    setPosition: windowCall('setPosition', (p) => {
      win.position = { x: p.x, y: p.y };
      return null;
    }),
    currentMonitor: windowCall('currentMonitor', () => win.monitor),
    primaryMonitor: windowCall('primaryMonitor', () => win.monitor),
  };
  if (opts.noSetPosition) delete bridgeWindow.setPosition;

  Object.defineProperty(window, '__MURMELO__', {
    value: Object.freeze({ invoke, listen, window: bridgeWindow }),
    configurable: false,
  });

  // The test's side of the fake.
  window.__fakeHost = {
    calls,
    store,
    answers,
    emit(event, payload = null) {
      for (const handler of listeners.get(event) ?? []) handler({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    clearCalls: () => calls.splice(0, calls.length),
    /** Lets the reads of `key` succeed from now on, as a store that was unreadable for a while. */
    readable: (key) => unreadable.delete(key),
    /** Lets the held reads of `key` answer, and every later one at once. */
    release(key) {
      const waiting = held.get(key) ?? [];
      held.delete(key);
      waiting.forEach((resolve) => resolve());
    },
  };
}
