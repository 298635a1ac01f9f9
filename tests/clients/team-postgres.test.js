// The services run for a team: two murmelo-auth and two murmelo-proxy instances sharing one real PostgreSQL
// server, behind HAProxy with the configuration the README gives (server/team/haproxy.cfg). A code sent by one
// instance is verified by the other, a session renews on either, a sign-out on one reaches every proxy within a
// second, the official Supabase client works through the balancer, and neither a killed instance nor a restarted
// database loses a session whose answer arrived.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { AuthClient } from '@supabase/auth-js';
import { freePort, startPostgres } from './helpers/postgres.js';
import { PUBLISHABLE_KEY, becomesTrue, startService } from './helpers/services.js';
import { proxyBinaryFor } from '../ui/helpers/service-process.js';

const HAPROXY_CONFIG = fileURLToPath(new URL('../../server/team/haproxy.cfg', import.meta.url));
const JSON_HEADERS = { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' };
// Everything comes from 127.0.0.1 here, so the per-client limits would refuse the load.
const NO_LIMITS = ['--otp-resend-interval', '0', '--codes-per-address', '0', '--codes-per-client', '0',
  '--codes-per-minute', '0', '--wrong-codes-per-client', '0'];

async function startHaproxy(environment) {
  const child = spawn('haproxy', ['-db', '-f', HAPROXY_CONFIG], { env: { ...process.env, ...environment },
    stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    stderr: () => stderr,
    async stop() { child.kill('SIGTERM'); await exited; },
  };
}

describe('two instances of each service on one PostgreSQL, behind HAProxy', () => {
  let postgres;
  let folder;
  let databaseUrl;
  const auths = [];
  const proxies = [];
  let haproxy;
  let authUrl;
  let proxyUrl;
  let emails = 0;

  const startAuth = (port = 0) => startService('murmelo-auth', (stateDir) => ['--port', String(port), '--state-dir',
    stateDir, '--jwt-secret-file', join(folder, 'jwt-secret'), '--database', databaseUrl, ...NO_LIMITS]);

  before(async () => {
    postgres = await startPostgres();
    databaseUrl = await postgres.freshDatabase();
    folder = await mkdtemp(join(tmpdir(), 'murmelo-team-'));
    // The first creates the shared secret, the second reads it.
    auths.push(await startAuth());
    auths.push(await startAuth());
    for (let i = 0; i < 2; i += 1) {
      proxies.push(await startService(proxyBinaryFor('script'), ['--port', '0',
        '--jwt-secret-file', join(folder, 'jwt-secret'), '--engine', 'script', '--database', databaseUrl]));
    }
    const address = (service) => new URL(service.url).host;
    const [authPort, proxyPort] = [await freePort(), await freePort()];
    haproxy = await startHaproxy({ MURMELO_LB_ADDRESS: '127.0.0.1', MURMELO_LB_AUTH_PORT: String(authPort),
      MURMELO_LB_PROXY_PORT: String(proxyPort), MURMELO_AUTH_1: address(auths[0]), MURMELO_AUTH_2: address(auths[1]),
      MURMELO_PROXY_1: address(proxies[0]), MURMELO_PROXY_2: address(proxies[1]) });
    authUrl = `http://127.0.0.1:${authPort}`;
    proxyUrl = `http://127.0.0.1:${proxyPort}`;
    await becomesTrue(async () => (await fetch(`${authUrl}/auth/v1/user`).catch(() => null))?.status === 401,
      { within: 10_000, what: `HAProxy listening (${haproxy.stderr()})` });
  });
  after(async () => {
    await haproxy?.stop();
    await Promise.all([...auths, ...proxies].map((service) => service.stop()));
    await postgres?.remove();
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  const post = async (base, path, body, headers = JSON_HEADERS) => {
    const answer = await fetch(`${base}${path}`, { method: 'POST', headers, body: JSON.stringify(body) });
    const text = await answer.text();
    return { status: answer.status, body: text ? JSON.parse(text) : null };
  };
  const newEmail = () => `member${(emails += 1)}@example.com`;
  /** The code of the address, from whichever instance sent it. */
  const codeFor = async (email) => {
    const pattern = new RegExp(`^otp ${email.replace(/[.]/g, '\\.')} (\\d+)$`);
    const line = await Promise.any(auths.map((auth) => auth.waitForLine(pattern, { timeout: 5000 })));
    return line.match(pattern)[1];
  };
  const signIn = async (sendVia, verifyVia, email = newEmail()) => {
    assert.equal((await post(sendVia, '/auth/v1/otp', { email, create_user: true })).status, 200);
    const verified = await post(verifyVia, '/auth/v1/verify', { type: 'email', email, token: await codeFor(email) });
    assert.equal(verified.status, 200, JSON.stringify(verified.body));
    return verified.body;
  };
  const refresh = (via, token) => post(via, '/auth/v1/token?grant_type=refresh_token', { refresh_token: token });
  const chatStatus = async (base, accessToken) => (await fetch(`${base}/openai/v1/chat/completions`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${accessToken}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ messages: [{ role: 'user', content: 'hello' }] }),
  })).status;
  const everyProxyRefuses = async (accessToken) => {
    const statuses = await Promise.all(proxies.map((proxy) => chatStatus(proxy.url, accessToken)));
    return statuses.every((status) => status === 401);
  };

  it('verifies on one instance a code sent by the other, and renews the session on either in turn', async () => {
    let session = await signIn(auths[0].url, auths[1].url);
    for (let i = 0; i < 6; i += 1) {
      const renewed = await refresh(auths[i % 2].url, session.refresh_token);
      assert.equal(renewed.status, 200, `renewal ${i}: ${JSON.stringify(renewed.body)}`);
      assert.equal(renewed.body.user.id, session.user.id);
      session = renewed.body;
    }
    const user = await fetch(`${auths[0].url}/auth/v1/user`,
      { headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${session.access_token}` } });
    assert.equal(user.status, 200);
  });

  it('has every proxy refuse a session signed out on one instance within a second', async (t) => {
    const session = await signIn(auths[1].url, auths[0].url);
    // The script engines' queues are empty: an accepted token meets 503.
    for (const proxy of proxies) assert.equal(await chatStatus(proxy.url, session.access_token), 503);
    const signedOut = await fetch(`${auths[1].url}/auth/v1/logout`, { method: 'POST',
      headers: { ...JSON_HEADERS, Authorization: `Bearer ${session.access_token}` } });
    assert.equal(signedOut.status, 204);
    const began = performance.now();
    await becomesTrue(() => everyProxyRefuses(session.access_token), { within: 1000, what: 'every proxy refusing' });
    t.diagnostic(`every proxy refused ${(performance.now() - began).toFixed(0)} ms after the sign-out's answer`);
  });

  it('serves the official Supabase client through the balancer', async () => {
    const client = () => new AuthClient({ url: `${authUrl}/auth/v1`, headers: { apikey: PUBLISHABLE_KEY },
      autoRefreshToken: false, persistSession: false, detectSessionInUrl: false });
    const auth = client();
    const email = newEmail();
    assert.equal((await auth.signInWithOtp({ email, options: { shouldCreateUser: true } })).error, null);
    const verified = await auth.verifyOtp({ email, token: await codeFor(email), type: 'email' });
    assert.equal(verified.error, null, verified.error?.message);
    for (let i = 0; i < 4; i += 1) {
      const renewed = await auth.refreshSession();
      assert.equal(renewed.error, null, `renewal ${i}: ${renewed.error?.message}`);
    }
    const { data: { user }, error } = await auth.getUser();
    assert.equal(error, null);
    assert.equal(user.email, email);
    const { data: { session } } = await auth.getSession();
    assert.equal(await chatStatus(proxyUrl, session.access_token), 503);
    assert.equal((await auth.signOut()).error, null);
    assert.equal((await client().refreshSession({ refresh_token: session.refresh_token })).error?.status, 400);
    await becomesTrue(async () => await chatStatus(proxyUrl, session.access_token) === 401,
      { what: 'the balanced proxies refusing the signed-out session' });
  });

  /**
   * Sign-ins and renewals through `via` from `workers` loops until `stop()`: resolves with the last refresh token of
   * each session whose answer arrived, and the statuses seen.
   */
  const underLoad = (via, workers) => {
    let running = true;
    const acknowledged = new Map();
    const statuses = new Map();
    const seen = (status) => statuses.set(status, (statuses.get(status) ?? 0) + 1);
    const loop = async (worker) => {
      let chain = 0;
      while (running) {
        const key = `${worker}-${(chain += 1)}`;
        const email = `load-${key}-${process.pid}@example.com`;
        const sent = await post(via(), '/auth/v1/otp', { email, create_user: true }).catch(() => null);
        seen(sent?.status ?? 'error');
        if (sent?.status !== 200) continue;
        const code = await codeFor(email).catch(() => null);
        if (!code) continue;
        const verified = await post(via(), '/auth/v1/verify', { type: 'email', email, token: code }).catch(() => null);
        seen(verified?.status ?? 'error');
        if (verified?.status !== 200) continue;
        let token = verified.body.refresh_token;
        acknowledged.set(key, token);
        for (let i = 0; i < 5 && running; i += 1) {
          const renewed = await refresh(via(), token).catch(() => null);
          seen(renewed?.status ?? 'error');
          // A renewal whose answer was lost is presented again: its reuse window gives the same pair.
          if (renewed?.status !== 200) continue;
          token = renewed.body.refresh_token;
          acknowledged.set(key, token);
        }
      }
    };
    const loops = Array.from({ length: workers }, (_, worker) => loop(worker));
    return { statuses, async stop() { running = false; await Promise.all(loops); return acknowledged; } };
  };
  const everyRefreshes = async (via, acknowledged) => {
    const failures = [];
    for (const [key, token] of acknowledged) {
      const renewed = await refresh(via, token);
      if (renewed.status !== 200) failures.push(`${key}: ${renewed.status} ${JSON.stringify(renewed.body)}`);
    }
    return failures;
  };

  it('answers 503 while the database restarts, then works, with no acknowledged session lost', async () => {
    const load = underLoad(() => auths[1].url, 6);
    await becomesTrue(() => load.statuses.get(200) > 20, { within: 10_000, what: 'the load running' });
    await postgres.stop();
    const during = await refresh(auths[0].url, 'any-token');
    assert.equal(during.status, 503);
    assert.equal(during.body.error_code, 'unexpected_failure');
    await postgres.start();
    const okBefore = load.statuses.get(200);
    await becomesTrue(() => load.statuses.get(200) > okBefore + 20, { within: 10_000, what: 'the load succeeding again' });
    const acknowledged = await load.stop();
    assert.ok(load.statuses.get(503) > 0, `503s while the database was down: ${[...load.statuses]}`);
    assert.deepEqual(await everyRefreshes(auths[0].url, acknowledged), []);
    assert.match(auths[1].stderr(), /the sign-in store is unavailable/);
    // The proxies follow the sign-outs again once they are back on the database.
    const session = await signIn(auths[0].url, auths[1].url);
    await fetch(`${auths[0].url}/auth/v1/logout`, { method: 'POST',
      headers: { ...JSON_HEADERS, Authorization: `Bearer ${session.access_token}` } });
    await becomesTrue(() => everyProxyRefuses(session.access_token),
      { within: 3000, what: 'every proxy refusing after the restart' });
  });

  it('loses no acknowledged session when an instance is killed during load', async () => {
    const load = underLoad(() => authUrl, 8);
    await becomesTrue(() => load.statuses.get(200) > 30, { within: 10_000, what: 'the load running' });
    await auths[0].kill();
    const okAtKill = load.statuses.get(200);
    await becomesTrue(() => load.statuses.get(200) > okAtKill + 30, { within: 10_000, what: 'the survivor serving' });
    const acknowledged = await load.stop();
    assert.ok(acknowledged.size > 0);
    assert.deepEqual(await everyRefreshes(auths[1].url, acknowledged), []);
  });
});
