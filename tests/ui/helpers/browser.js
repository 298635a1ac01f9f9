// One headless Chromium per test file, a fresh context per test, and the page served from loopback.
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before } from 'node:test';
import { chromium } from 'playwright-core';
import { installFakeHost } from './fake-host.js';
import { startStaticServer } from './static-server.js';

/** The bridge's one description, which the fake host holds every call, answer and event to. */
export const BRIDGE_CONTRACT = JSON.parse(readFileSync(new URL('../../../host/core/bridge_contract.json', import.meta.url),
  'utf8'));

const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic',
];

/**
 * The usual life of a harness in a test file: started before its tests, its pages closed after each test, closed
 * at the end. Answers a stand-in that reaches the harness once it has started. `startArgs()` resolves to the
 * arguments of startHarness: Node runs a file's top-level before hooks side by side, so whatever the start
 * needs ready goes there, not into a hook of its own.
 */
export function useHarness(startArgs = async () => []) {
  let harness = null;
  before(async () => {
    harness = await startHarness(...(await startArgs()));
  });
  afterEach(async () => {
    await harness?.closePages();
  });
  after(async () => {
    await harness?.close();
  });
  return new Proxy({}, {
    get(_, key) {
      const value = harness[key];
      return typeof value === 'function' ? value.bind(harness) : value;
    },
  });
}

/**
 * Starts the server and the browser; call close() in an after hook. `services` ({ workerUrl, supabaseUrl }) are
 * the addresses of real services the page may reach (the fake host's get_app_config must report the same);
 * `args` are extra Chromium switches, such as a fake microphone's.
 */
export async function startHarness(services = {}, { args = [] } = {}) {
  const server = await startStaticServer(services);
  const userDataDir = await mkdtemp(join(tmpdir(), 'murmelo-ui-'));
  let context = null;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [...CHROMIUM_ARGS, ...args],
      timeout: 60_000,
    });
  } catch (err) {
    await server.close();
    await rm(userDataDir, { recursive: true, force: true });
    throw err;
  }
  let opened = [];
  return {
    /**
     * Opens the page with a fake host; resolves once start-up has registered every host listener (with `ready`
     * false, as soon as the page has loaded). `prepare(page)` runs before the page loads (to install a fake clock,
     * for instance).
     */
    async open(hostOptions = {}, { width = 80, height = 46, ready = true } = {}, prepare = null) {
      const page = await context.newPage();
      page.setDefaultTimeout(5000);
      // Loading the page's ninety-odd modules takes 1-3 s on a machine at load 20 and more beyond: a navigation
      // gets room, the steps of a test keep their short limit.
      page.setDefaultNavigationTimeout(20_000);
      await page.setViewportSize({ width, height });
      await page.exposeBinding('__resizeViewport', (source, w, h) => page.setViewportSize({ width: w, height: h }));
      const errors = [];
      page.on('pageerror', (err) => errors.push(err));
      page.on('console', (msg) => {
        if (msg.type() === 'error') errors.push(new Error(msg.text()));
      });
      page.errors = errors;
      opened.push(page);
      if (prepare) await prepare(page);
      await page.addInitScript(installFakeHost, { ...hostOptions, contract: BRIDGE_CONTRACT });
      await page.goto(server.url);
      if (ready) await startedUp(page);
      return page;
    },
    startedUp,
    /**
     * Closes the pages opened since the last call, also after a failed test, and fails on any script error or
     * policy violation they logged.
     */
    async closePages() {
      const pages = opened;
      opened = [];
      const errors = pages.flatMap((page) => page.errors);
      for (const page of pages) await page.close().catch(() => {});
      if (errors.length) throw new Error(`the page logged errors:\n${errors.join('\n')}`);
    },
    async close() {
      await context.close().catch(() => {});
      await server.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

/** Waits until the page's start-up has registered every host listener and drawn its hint. */
export async function startedUp(page) {
  await page.waitForFunction(() => window.__fakeHost?.listenerCount('learn-correction') === 1,
    null, { timeout: 10_000 });
  await page.waitForFunction(() => document.getElementById('recHint').textContent !== '', null,
    { timeout: 10_000 });
}

/** Commands recorded by the fake host, optionally only those of one name. */
export async function hostCalls(page, name) {
  const calls = await page.evaluate(() => window.__fakeHost.calls.map((c) => ({ ...c })));
  return name ? calls.filter((c) => c.name === name) : calls;
}

/** The window sizes requested so far, in order: [kind, width, height]. */
export async function sizeRequests(page) {
  const calls = await hostCalls(page);
  return calls
    .filter((c) => c.name === 'resize_window' || c.name === 'animate_resize_window')
    .map((c) => [c.name === 'resize_window' ? 'instant' : 'animated', c.args.width, c.args.height]);
}

/** Waits until the last size request is the given one (or the time runs out, failing). */
export async function waitForSize(page, width, height, timeout = 3000) {
  await page.waitForFunction(([w, h]) => {
    const sizes = window.__fakeHost.calls.filter((c) => c.name.endsWith('resize_window'));
    const last = sizes[sizes.length - 1];
    return last && last.args.width === w && last.args.height === h;
  }, [width, height], { timeout });
}
