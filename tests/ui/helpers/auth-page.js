// What the sign-in's UI tests share: a page on a fake clock that records its token requests, its console and
// the microphone re-warms it asks for, and a bounded wait polled from Node.

/** Waits (up to a limit, polling from Node) until check() holds. */
export async function until(check, what, timeout = 5000) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Opens the page through the harness on a fake clock that runs on normally until a test moves or pauses it.
 * The page gets `consoleLines`, `refreshes` (the refresh token of each renewal request) and, in the page,
 * window.__rewarms (the reasons of the microphone re-warms). `debug` turns the diagnostic switch on; with `ready`
 * false it resolves once the page has loaded, without waiting for the end of start-up.
 */
export async function openOnFakeClock(harness, hostOptions, { debug = false, ready = true } = {}) {
  const page = await harness.open(hostOptions, { ready }, async (p) => {
    p.consoleLines = [];
    p.refreshes = [];
    p.on('console', (msg) => p.consoleLines.push(msg.text()));
    p.on('request', (request) => {
      if (request.url().includes('/auth/v1/token')) p.refreshes.push(request.postDataJSON().refresh_token);
    });
    // The clock belongs to the browser context: a page before may have left it paused and ahead of time.
    await p.clock.install({ time: Date.now() });
    await p.clock.resume();
    if (debug) await p.addInitScript(() => { window.__muDebug = true; });
  });
  await page.evaluate(async () => {
    const { recorderSeam } = await import('/pipeline/recorder-seam.js');
    window.__rewarms = [];
    recorderSeam.rewarm = async (reason) => window.__rewarms.push(reason);
  });
  return page;
}
