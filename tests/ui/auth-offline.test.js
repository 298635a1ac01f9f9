// The session while the sign-in service cannot be reached: nothing is lost, and the warm-up after a sleep tries
// again at 2, 5 and 10 s. The service's address is a loopback port that nothing listens on.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, afterEach, before, describe, it } from 'node:test';
import { openOnFakeClock, until } from './helpers/auth-page.js';
import { appConfigFor, forgiveRefusals } from './helpers/auth-server.js';
import { hostCalls, startHarness } from './helpers/browser.js';
import { callPage, pageState } from './helpers/page-hooks.js';

/** A loopback address whose port was free a moment ago and is closed now. */
async function closedPortUrl() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}`;
}

let serviceUrl;
let harness;
before(async () => {
  serviceUrl = await closedPortUrl();
  harness = await startHarness({ supabaseUrl: serviceUrl });
});
afterEach(async () => {
  await harness.closePages();
});
after(async () => {
  await harness?.close();
});

const nowSeconds = () => Math.floor(Date.now() / 1000);
const ACCESS = `h.${Buffer.from(JSON.stringify({ email: 'away@example.com' })).toString('base64url')}.s`;
const sessionStore = (expires) => ({
  sb_access: ACCESS, sb_refresh: 'refresh-1', sb_expires: String(expires), sb_email: 'away@example.com',
});
const savedKeys = async (page) => (await hostCalls(page, 'save_setting')).map((c) => c.args.key);

const openOffline = (store) => openOnFakeClock(harness, { answers: { get_app_config: appConfigFor(serviceUrl) }, store },
  { debug: true });

describe('an unreachable sign-in service', () => {
  it('at start-up leaves the stored session in place', async () => {
    const page = await openOffline(sessionStore(nowSeconds() + 30));
    assert.equal(page.refreshes.length, 1);
    assert.equal((await pageState(page, 'session')).access_token, ACCESS);
    assert.deepEqual(await savedKeys(page), []);
    assert.ok(page.consoleLines.some((line) => line.startsWith('[auth] refresh упал (сеть?):')));
    assert.ok(page.consoleLines.includes('[auth] сессия восстановлена: away@example.com'));
    forgiveRefusals(page, [], { unreachable: true });
  });

  it('makes getAccessToken answer the old token and keep the stored session', async () => {
    const page = await openOffline(sessionStore(nowSeconds() + 90));
    await page.clock.fastForward(40_000);
    assert.equal(await callPage(page, 'personal/auth.js', 'getAccessToken'), ACCESS);
    assert.equal(await callPage(page, 'personal/auth.js', 'getAccessToken'), ACCESS);
    assert.equal(page.refreshes.length, 2);
    assert.deepEqual(await savedKeys(page), []);
    assert.equal((await pageState(page, 'session')).refresh_token, 'refresh-1');
    // The console hooks of the diagnostic switch reach the same operations.
    assert.equal(await page.evaluate(() => typeof window.sbRefresh), 'function');
    forgiveRefusals(page, [], { unreachable: true });
  });

  it('after a sleep, retries the warm-up at 2, 5 and 10 s, then gives up until the next tick', async () => {
    const page = await openOffline(sessionStore(nowSeconds() + 300));
    // From here on the page's time moves only when the test moves it (the failing warm-up needs no host reply).
    await page.clock.pauseAt(await page.evaluate(() => Date.now()) + 1000);
    await page.clock.fastForward(420_000);
    // An attempt is over (and the wait for the next one has begun) once its failure is logged.
    const failures = () => page.consoleLines.filter((line) => line.startsWith('[auth] refresh упал')).length;
    await until(async () => failures() === 1, 'the first attempt');
    assert.deepEqual(await page.evaluate(() => window.__rewarms), ['после сна']);
    let attempts = 1;
    for (const delay of [2000, 5000, 10_000]) {
      await page.clock.runFor(delay - 1);
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(page.refreshes.length, attempts, `no retry before ${delay} ms`);
      await page.clock.runFor(1);
      attempts += 1;
      await until(async () => failures() === attempts, `the retry after ${delay} ms`);
    }
    await until(async () => page.consoleLines.includes('[auth] прогрев после сна не удался — сеть не поднялась'),
      'the warm-up to give up');
    await page.clock.runFor(60_000);
    assert.equal(page.refreshes.length, 4);
    assert.equal((await pageState(page, 'session')).access_token, ACCESS);
    assert.deepEqual(await savedKeys(page), []);
    forgiveRefusals(page, [], { unreachable: true });
  });

  it('still signs out locally', async () => {
    const page = await openOffline(sessionStore(nowSeconds() + 3600));
    await page.click('#capsule');
    await page.click('#btnSettings');
    await page.click('#btnAccSignOut');
    await page.locator('#accGuest:not([hidden])').waitFor();
    assert.equal(await page.textContent('#toast'), 'Not signed in');
    assert.equal(await pageState(page, 'session'), null);
    assert.deepEqual(await savedKeys(page), ['sb_access', 'sb_refresh', 'sb_expires', 'sb_email']);
    forgiveRefusals(page, [], { unreachable: true });
  });
});
