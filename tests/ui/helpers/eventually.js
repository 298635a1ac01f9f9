// For effects the page finishes asynchronously (a save after the redraw, a toast after a refused command):
// assert on the value once it has settled instead of on the first read.
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';

/** Asserts that `read()` comes to deep-equal `expected` within `timeout` ms, reading every `interval` ms. */
export async function eventually(read, expected, { timeout = 5000, interval = 25 } = {}) {
  const end = Date.now() + timeout;
  let actual = await read();
  while (!isDeepStrictEqual(actual, expected) && Date.now() < end) {
    await new Promise((resolve) => { setTimeout(resolve, interval); });
    actual = await read();
  }
  assert.deepEqual(actual, expected);
}
