// The real sign-in service for a test: murmelo-auth on a free loopback port, its one-time codes read from its
// output, and a sign-in through its HTTP API for tests that only need a signed-in page.
import { join } from 'node:path';
import { startService } from './service-process.js';

export const PUBLISHABLE_KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';

/** The fake host's configuration answer for a page whose sign-in goes to `authUrl`. */
export function appConfigFor(authUrl) {
  return {
    region: 'global', workerUrl: 'http://127.0.0.1:8787', siteUrl: 'https://murmelo.app',
    supabaseUrl: authUrl, supabaseKey: PUBLISHABLE_KEY,
  };
}

/** The four stored settings of a session as the page keeps them (`expiresAt` overrides the session's). */
export function storedSession(session, expiresAt = session.expires_at) {
  return {
    sb_access: session.access_token,
    sb_refresh: session.refresh_token,
    sb_expires: expiresAt ? String(expiresAt) : '',
    sb_email: session.user?.email ?? '',
  };
}

/**
 * Removes from page.errors the console lines Chromium writes for failures a test provoked on purpose: answers
 * with the given statuses (a refused code: 403, the rate limit: 429, a refused refresh: 400) and, with
 * `unreachable`, requests to a closed port. The harness still fails on every other error.
 */
export function forgiveRefusals(page, statuses, { unreachable = false } = {}) {
  const provoked = (err) => statuses.some((status) => err.message.includes(`responded with a status of ${status}`))
    || (unreachable && err.message.includes('net::ERR_CONNECTION_REFUSED'));
  const kept = page.errors.filter((err) => !provoked(err));
  page.errors.splice(0, page.errors.length, ...kept);
}

const escapeForPattern = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Starts murmelo-auth. `origins` are web origins CORS must allow besides the built-in ones; `ttl` is the
 * access-token lifetime in seconds. Resolves to { url, key, nextCode, signIn, post, hostOptions, lines, stop }.
 */
export async function startAuthServer({ origins = [], ttl, extraArgs = [] } = {}) {
  const service = await startService('murmelo-auth', (stateDir) => [
    '--port', '0',
    '--state-dir', stateDir,
    '--jwt-secret-file', join(stateDir, 'jwt-secret'),
    ...(ttl ? ['--access-token-ttl', String(ttl)] : []),
    ...origins.flatMap((origin) => ['--allow-origin', origin]),
    ...extraArgs,
  ]);
  // Where the next code of each address starts to be looked for, so every call waits for a fresh one.
  const readFrom = new Map();

  /** Waits for the next `otp <email> <code>` line of this address (one not returned before); resolves to the code. */
  async function nextCode(email, { timeout = 5000 } = {}) {
    const pattern = new RegExp(`^otp ${escapeForPattern(email)} (\\d+)$`);
    const after = readFrom.get(email) ?? 0;
    const line = await service.waitForLine(pattern, { timeout, after });
    readFrom.set(email, service.lines.indexOf(line, after) + 1);
    return line.match(pattern)[1];
  }

  /** POSTs JSON to a path of the service with the publishable key; resolves to { status, body }. */
  async function post(path, body, headers = {}) {
    const response = await fetch(service.url + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', apikey: PUBLISHABLE_KEY, ...headers },
      body: JSON.stringify(body),
    });
    const text = await response.text();
    let parsed = null;
    try { parsed = text ? JSON.parse(text) : null; } catch { parsed = text; }
    return { status: response.status, body: parsed };
  }

  /** Signs a user in through the real API; resolves to the session ({ access_token, refresh_token, user, ... }). */
  async function signIn(email = 'tester@example.com') {
    const sent = await post('/auth/v1/otp', { email, create_user: true });
    if (sent.status !== 200) throw new Error(`sending the code failed: ${sent.status} ${JSON.stringify(sent.body)}`);
    const token = await nextCode(email);
    const verified = await post('/auth/v1/verify', { type: 'email', email, token });
    if (verified.status !== 200) throw new Error(`verifying failed: ${verified.status} ${JSON.stringify(verified.body)}`);
    return verified.body;
  }

  /**
   * Options for harness.open(): the page talks to this service and, given a session (from signIn), starts
   * signed in. Pass the same url to startHarness({ supabaseUrl }) so the page's policy lets it through.
   */
  function hostOptions(session = null, extra = {}) {
    return {
      ...extra,
      answers: { get_app_config: appConfigFor(service.url), ...extra.answers },
      store: { ...(session ? storedSession(session) : {}), ...extra.store },
    };
  }

  return {
    url: service.url, key: PUBLISHABLE_KEY, lines: service.lines, nextCode, signIn, post, hostOptions,
    stop: service.stop,
    pause: service.pause,
    resume: service.resume,
    stateDir: service.stateDir,
    // The proxy checks the page's tokens with the same secret.
    jwtSecretFile: join(service.stateDir, 'jwt-secret'),
  };
}
