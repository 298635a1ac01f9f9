// Without wtype the wlroots paste cannot type: the program says so once in its log and in a toast, and a
// dictation stays on the Wayland clipboard with the page's usual "copied" toast instead of being lost.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Capsule, pageModule, waitFor } from '../e2e/helpers/capsule.js';
import { waylandClipboard } from './helpers.js';

/** A search path with every program of /usr/bin but `missing`. */
function pathWithout(folder, missing) {
  const bin = path.join(folder, 'bin');
  mkdirSync(bin);
  for (const name of readdirSync('/usr/bin')) {
    if (name !== missing) symlinkSync(path.join('/usr/bin', name), path.join(bin, name));
  }
  return bin;
}

describe('a wlroots session without wtype', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'murmelo-no-wtype-'));
  let capsule;
  before(async () => {
    capsule = await new Capsule({ env: { PATH: pathWithout(folder, 'wtype') } }).ready();
  });
  after(async () => {
    await capsule?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  const toast = () => capsule.evaluate("document.getElementById('toast').textContent");

  test('says once, in the log and in a toast, that dictations stay on the clipboard', async () => {
    assert.match(capsule.stderr, /\[desktop\] wayland session: .* paste through none \(the text stays on the clipboard\), clipboard through wl-copy/);
    assert.match(capsule.stderr, /\[paste\] wtype is not installed: dictations are left on the clipboard to paste by hand/);
    assert.equal(capsule.stderr.match(/wtype is not installed/g).length, 1);
    await waitFor(async () => /Install wtype/.test(await toast() ?? ''), { what: 'the wtype toast', timeout: 15000 });
  });

  test('a dictation is left on the Wayland clipboard with the "copied" toast', async () => {
    const pasted = await capsule.evaluate(
      `${pageModule('pipeline/delivery.js')}.then((m) => m.pasteText('kept on the clipboard'))`);
    assert.equal(pasted, false);
    assert.equal(waylandClipboard(), 'kept on the clipboard');
    await waitFor(async () => (await toast()) === 'Text copied to clipboard', { what: 'the copied toast' });
  });
});
