// One test file's real services: murmelo-auth, with `proxy` also murmelo-proxy, and the browser harness whose
// page reaches them.
import { after } from 'node:test';
import { startAuthServer } from './auth-server.js';
import { useHarness } from './browser.js';
import { startProxyServer } from './proxy-server.js';

/**
 * Starts the services before the file's tests and stops them after; the harness lives as useHarness gives it.
 * `prepare()` runs first and resolves to extra Chromium switches (a fake microphone's file, for instance);
 * `started({ auth, proxy, harness })` hands the services to the file before its tests run; `authArgs` are extra
 * arguments of murmelo-auth.
 */
export function useServiceStack({ proxy: withProxy = false, prepare = async () => [], authArgs = [] }, started) {
  const stack = { auth: null, proxy: null, harness: null };
  stack.harness = useHarness(async () => {
    const args = await prepare();
    stack.auth = await startAuthServer({ extraArgs: authArgs });
    if (withProxy) stack.proxy = await startProxyServer({ jwtSecretFile: stack.auth.jwtSecretFile });
    started(stack);
    return [{ supabaseUrl: stack.auth.url, ...(withProxy ? { workerUrl: stack.proxy.url } : {}) }, { args }];
  });
  after(async () => {
    await stack.proxy?.stop();
    await stack.auth?.stop();
  });
}
