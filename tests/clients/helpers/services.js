// The built services for tests that drive them with the standard client libraries: each started on a free
// loopback port with a fresh state folder, and always stopped. Tokens for the proxy are signed here with the
// secret the test gave it, as murmelo-auth would sign them.
import { createHmac, randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { proxyBinaryFor, startService } from '../../ui/helpers/service-process.js';
import { startPostgres } from './postgres.js';

export { startService };

/**
 * Starts murmelo-proxy with its own HS256 secret; `args` are the engine's options, or a function of the state
 * folder that answers them (and that `options.beforeStart` may fill). Resolves to the service
 * ({ url, stop, ... }) with `baseURL` (what an OpenAI client is pointed at) and `token()` (a valid access token).
 */
export async function startProxy(args, options) {
  const secret = randomBytes(32).toString('hex');
  const engine = Array.isArray(args) ? args[args.indexOf('--engine') + 1] : undefined;
  const service = await startService(proxyBinaryFor(engine), (stateDir) => {
    const secretFile = join(stateDir, 'jwt-secret');
    return ['--port', '0', '--jwt-secret-file', secretFile, ...(typeof args === 'function' ? args(stateDir) : args)];
  }, {
    ...options,
    beforeStart: async (stateDir) => {
      await writeFile(join(stateDir, 'jwt-secret'), secret, { mode: 0o600 });
      await options?.beforeStart?.(stateDir);
    },
  });
  return { ...service, baseURL: `${service.url}/openai/v1`, token: () => signToken(secret) };
}

/** An HS256 access token with the claims the proxy checks, as murmelo-auth writes them. */
export function signToken(secret, claims = {}) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const now = Math.floor(Date.now() / 1000);
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({
    aud: 'authenticated', role: 'authenticated', session_id: 'client-test-session', sub: 'client-test', exp: now + 600,
    iat: now, ...claims,
  })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}

export const PUBLISHABLE_KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';

const escapeForPattern = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Starts murmelo-auth and, with `proxy` set to an engine name, murmelo-proxy beside it. `authArgs` and
 * `proxyArgs` are added to their command lines. Resolves to { auth, proxy, secretFile, nextCode, stop }; `stop`
 * ends both and removes their folder: call it in an after hook.
 */
export async function startSignInServices({ proxy = null, authArgs = [], proxyArgs = [] } = {}) {
  const folder = await mkdtemp(join(tmpdir(), 'murmelo-clients-'));
  const secretFile = join(folder, 'jwt-secret');
  const started = [];
  let postgres = null;
  const stop = async () => {
    await Promise.all(started.map((service) => service.stop()));
    await postgres?.remove();
    await rm(folder, { recursive: true, force: true });
  };
  try {
    // MURMELO_TEST_STORE=postgresql runs both services on a real PostgreSQL server of their own.
    const database = [];
    if (process.env.MURMELO_TEST_STORE === 'postgresql') {
      postgres = await startPostgres();
      database.push('--database', await postgres.freshDatabase());
    }
    const auth = await startService('murmelo-auth', (stateDir) => [
      '--port', '0', '--state-dir', stateDir, '--jwt-secret-file', secretFile, ...database, ...authArgs,
    ]);
    started.push(auth);
    const proxyService = proxy
      ? await startService(proxyBinaryFor(proxy), ['--port', '0', '--jwt-secret-file', secretFile, '--engine', proxy,
        ...database, ...proxyArgs])
      : null;
    if (proxyService) started.push(proxyService);
    // Where the next code of each address starts to be looked for, so every call waits for a fresh one.
    const readFrom = new Map();
    /** The next `otp <email> <code>` line of this address that no earlier call returned; resolves to the code. */
    const nextCode = async (email, { timeout = 5000 } = {}) => {
      const pattern = new RegExp(`^otp ${escapeForPattern(email)} (\\d+)$`);
      const after = readFrom.get(email) ?? 0;
      const line = await auth.waitForLine(pattern, { timeout, after });
      readFrom.set(email, auth.lines.indexOf(line, after) + 1);
      return line.match(pattern)[1];
    };
    return { auth, proxy: proxyService, secretFile, nextCode, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}

/**
 * Resolves once `check()` resolves to true; rejects when it has not within `within` ms. A sign-out reaches the
 * proxies of a shared database by a notification rather than before the answer: the bound is what they promise.
 */
export async function becomesTrue(check, { within = 1000, what = 'the condition' } = {}) {
  const deadline = Date.now() + within;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`${what} did not hold within ${within} ms`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
