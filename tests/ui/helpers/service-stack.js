// One test file's real services: murmelo-auth, with `proxy` also murmelo-proxy, and the browser harness whose
// page reaches them. Hooks run in the order they are registered, so a file registers what must come first (its
// fixtures, forgiving the refusals it provoked) before it calls useServiceStack.
import { after, afterEach, before } from 'node:test';
import { startAuthServer } from './auth-server.js';
import { startHarness } from './browser.js';
import { startProxyServer } from './proxy-server.js';

/**
 * Starts the services before the file's tests and stops them after; closes the pages after every test.
 * `browserArgs()` names extra Chromium switches once the earlier hooks have run; `started({ auth, proxy, harness })`
 * hands the running services to the file.
 */
export function useServiceStack({ proxy: withProxy = false, browserArgs = () => [] }, started) {
  const stack = { auth: null, proxy: null, harness: null };
  before(async () => {
    stack.auth = await startAuthServer();
    if (withProxy) stack.proxy = await startProxyServer({ jwtSecretFile: stack.auth.jwtSecretFile });
    const services = { supabaseUrl: stack.auth.url, ...(withProxy ? { workerUrl: stack.proxy.url } : {}) };
    stack.harness = await startHarness(services, { args: browserArgs() });
    started(stack);
  });
  afterEach(async () => {
    await stack.harness?.closePages();
  });
  after(async () => {
    await stack.harness?.close();
    await stack.proxy?.stop();
    await stack.auth?.stop();
  });
}
