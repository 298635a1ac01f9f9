// The real services for tests that drive them with the official client libraries: murmelo-auth and
// murmelo-proxy from the build folder on free loopback ports, sharing one JWT secret in a fresh folder.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startService } from '../../ui/helpers/service-process.js';

export const PUBLISHABLE_KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';

const escapeForPattern = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Starts murmelo-auth and, with `proxy` set to an engine name, murmelo-proxy beside it. `authArgs` and
 * `proxyArgs` are added to their command lines. Resolves to { auth, proxy, secretFile, nextCode, stop }; `stop`
 * ends both and removes their folder: call it in an after hook.
 */
export async function startServers({ proxy = null, authArgs = [], proxyArgs = [] } = {}) {
  const folder = await mkdtemp(join(tmpdir(), 'murmelo-clients-'));
  const secretFile = join(folder, 'jwt-secret');
  const started = [];
  const stop = async () => {
    await Promise.all(started.map((service) => service.stop()));
    await rm(folder, { recursive: true, force: true });
  };
  try {
    const auth = await startService('murmelo-auth', (stateDir) => [
      '--port', '0', '--state-dir', stateDir, '--jwt-secret-file', secretFile, ...authArgs,
    ]);
    started.push(auth);
    const proxyService = proxy
      ? await startService('murmelo-proxy', ['--port', '0', '--jwt-secret-file', secretFile, '--engine', proxy,
        ...proxyArgs])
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
