// Waiting for the page's start-up to finish loading the dictionaries and the learning quarantine.

/** Resolves once the quarantine, the last of the three loads, has been read and taken in. */
export async function dictionariesLoaded(page) {
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'get_setting'
    && c.args.key === 'dictQuarantine'));
  // The fake host answers after one timer turn; the quarantine is taken in right after.
  await page.evaluate(() => new Promise((resolve) => {
    setTimeout(() => setTimeout(resolve, 0), 0);
  }));
}
