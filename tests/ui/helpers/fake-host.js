// A stand-in for window.__MURMELO__ with exactly the bridge's shape and contract (host/core/bridge_contract.json,
// handed in as `contract`): a command, window operation or event the contract does not name, or a command called
// without its arguments of their types, fails as the host fails it. It records every command and window call with
// its arguments, keeps a settings store, answers configurable results, and lets tests emit host events.
// installFakeHost runs inside the page (through addInitScript), before any page script.

export function installFakeHost(options) {
  const opts = options ?? {};
  const { contract } = opts;
  const failure = (code, message) => ({ code, message });
  const hasType = {
    text: (v) => typeof v === 'string',
    boolean: (v) => typeof v === 'boolean',
    number: (v) => typeof v === 'number' && Number.isFinite(v),
    unsigned: (v) => Number.isInteger(v) && v >= 0,
  };
  /** The bridge's own refusal of a call that breaks the contract, as the host gives it; null for a good call. */
  function refusal(command, args) {
    const declared = contract.commands[command];
    if (!declared) return failure('unknown-command', `unknown command: ${command}`);
    for (const [name, type] of Object.entries(declared.args)) {
      if (!(name in args)) return failure('bad-arguments', `${command}: missing argument '${name}'`);
      if (!hasType[type](args[name])) return failure('bad-arguments', `${command}: argument '${name}' must be ${type}`);
    }
    return null;
  }
  const unknown = (names, known, what) => {
    const strangers = names.filter((name) => !(name in known));
    if (strangers.length) throw new Error(`fake host: not in the bridge contract: ${what} ${strangers.join(', ')}`);
  };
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
        if (unreadable.has(key)) throw failure('failed', `settings: cannot read ${key}`);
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

  unknown(Object.keys(commands), contract.commands, 'command');
  unknown(Object.keys(answers), contract.commands, 'command');
  unknown([...failing].filter((name) => !name.startsWith('window.')), contract.commands, 'command');
  unknown([...failing].filter((name) => name.startsWith('window.')).map((name) => name.slice(7)), contract.window,
    'window operation');

  async function invoke(command, args = {}) {
    calls.push({ kind: 'command', name: command, args, at: performance.now() });
    await delay();
    const refused = refusal(command, args ?? {});
    if (refused) throw refused;
    if (failing.has(command)) throw failure('failed', `${command} failed`);
    if (command in answers) {
      const answer = answers[command];
      if (answer && typeof answer === 'object' && 'error' in answer) {
        // An error given as a text is a plain failure; one given as { code, message } keeps its code.
        throw typeof answer.error === 'string' ? failure('failed', answer.error) : answer.error;
      }
      // Set from the test inside the page: an answer that depends on the arguments.
      if (typeof answer === 'function') return answer(args);
      return answer;
    }
    return commands[command] ? commands[command](args) : null;
  }

  async function listen(event, handler) {
    if (!(event in contract.events)) throw failure('bad-request', `listen: no host event ${event}`);
    calls.push({ kind: 'listen', name: event, at: performance.now() });
    await delay();
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => listeners.get(event).delete(handler);
  }

  const windowCall = (name, result) => async (arg) => {
    calls.push({ kind: 'window', name, args: arg, at: performance.now() });
    await delay();
    if (failing.has(`window.${name}`)) throw failure('failed', `${name} failed`);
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
  unknown(Object.keys(bridgeWindow), contract.window, 'window operation');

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
      if (!(event in contract.events)) throw new Error(`fake host: the host sends no event ${event}`);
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
