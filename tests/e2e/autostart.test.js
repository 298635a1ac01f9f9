// "Start with the system" from the settings panel's switch: the user's XDG autostart entry appears and goes.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Capsule, waitFor } from './helpers/capsule.js';

describe('start with the system', () => {
  let capsule;
  let entry;
  before(async () => {
    capsule = await new Capsule().ready();
    entry = path.join(capsule.dirs.config, 'autostart', 'com.tolvar.voice.desktop');
  });
  after(async () => { await capsule?.stop(); });

  const switchIsOn = () => capsule.evaluate("document.getElementById('autostartToggle').classList.contains('on')");
  // The switch tells its state once the page's start-up has wired it and asked the host.
  const switchState = () => capsule.evaluate("document.getElementById('autostartToggle').getAttribute('aria-checked')");

  test('the switch writes the autostart entry for this program and removes it again', async () => {
    assert.equal(await waitFor(switchState, { what: 'the switch to know its state', timeout: 20000 }), 'false');
    await capsule.evaluate("document.getElementById('autostartToggle').click()");
    await waitFor(() => existsSync(entry), { what: 'the autostart entry' });
    await waitFor(switchIsOn, { what: 'the switch to show on' });
    const text = readFileSync(entry, 'utf8');
    assert.match(text, /^\[Desktop Entry\]\nType=Application\nName=Murmelo\n/);
    assert.match(text, /\nExec="\/[^\n]*murmelo-e2e"\n/);
    assert.equal(await capsule.invoke('get_autostart'), true);

    await capsule.evaluate("document.getElementById('autostartToggle').click()");
    await waitFor(() => !existsSync(entry), { what: 'the entry to go' });
    await waitFor(async () => !(await switchIsOn()), { what: 'the switch to show off' });
  });
});
