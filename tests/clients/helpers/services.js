// The built services for tests that drive them with the standard client libraries: each started on a free
// loopback port with a fresh state folder, and always stopped. Tokens for the proxy are signed here with the
// secret the test gave it, as murmelo-auth would sign them.
import { createHmac, randomBytes } from 'node:crypto';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { startService } from '../../ui/helpers/service-process.js';

export { startService };

/**
 * Starts murmelo-proxy with its own HS256 secret; `args` are the engine's options, or a function of the state
 * folder that answers them (and that `options.beforeStart` may fill). Resolves to the service
 * ({ url, stop, ... }) with `baseURL` (what an OpenAI client is pointed at) and `token()` (a valid access token).
 */
export async function startProxy(args, options) {
  const secret = randomBytes(32).toString('hex');
  const service = await startService('murmelo-proxy', (stateDir) => {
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

/** An HS256 access token with the claims the proxy checks (a subject and an expiry in the future). */
export function signToken(secret, claims = {}) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const now = Math.floor(Date.now() / 1000);
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub: 'client-test', exp: now + 600, iat: now, ...claims })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}
