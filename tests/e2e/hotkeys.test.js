// The global hotkeys as a user presses them through XTest: one press and one release per hold, the learn hotkey,
// update_hotkey and a combination that another program holds; in a Wayland session without the means to grab or
// type, the `--dictate` launches and what the user is told.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { rmSync } from 'node:fs';
import {
  Capsule, freshUserFolders, readSettings, runToEnd, userEnv, waitFor,
} from './helpers/capsule.js';
import { xdotool, xset } from './helpers/x11.js';

const hold = async (keys, ms) => {
  xdotool('keydown', '--delay', 0, keys);
  await new Promise((resolve) => setTimeout(resolve, ms));
  xdotool('keyup', '--delay', 0, keys);
};

const settle = () => new Promise((resolve) => setTimeout(resolve, 300));

describe('hotkeys', () => {
  let capsule;
  before(async () => { capsule = await new Capsule().ready(); });
  after(async () => { await capsule?.stop(); });

  test('holding the main hotkey through auto-repeat gives one press and one release', async (t) => {
    xset('r', 'on');
    t.after(() => xset('r', 'off'));
    const seen = capsule.probes.length;
    await hold('ctrl+shift+space', 1500);
    await waitFor(() => capsule.events('hotkey-released').length > 0, { what: 'hotkey-released' });
    await settle();
    const events = capsule.probes.slice(seen).filter((p) => p.event);
    assert.deepEqual(events, [
      { event: 'hotkey-pressed', payload: 'shift+control+Space' },
      { event: 'hotkey-released', payload: 'shift+control+Space' },
    ]);
  });

  test('modifiers let go before the main key end the hold with its main key, once', async (t) => {
    xset('r', 'on');
    t.after(() => xset('r', 'off'));
    const seen = capsule.probes.length;
    xdotool('keydown', '--delay', 0, 'ctrl+shift+space');
    await waitFor(() => capsule.probes.slice(seen).some((p) => p.event === 'hotkey-pressed'), { what: 'the press' });
    xdotool('keyup', '--delay', 0, 'ctrl');
    xdotool('keyup', '--delay', 0, 'shift');
    // The main key still repeats. The learn hotkey typed now comes in behind the two modifiers' releases, so the
    // main hotkey's release may come only after it.
    await new Promise((resolve) => setTimeout(resolve, 300));
    xdotool('key', '--delay', 0, 'ctrl+shift+l');
    xdotool('keyup', '--delay', 0, 'space');
    await waitFor(() => capsule.probes.slice(seen).some((p) => p.event === 'hotkey-released'), { what: 'the release' });
    await settle();
    assert.deepEqual(capsule.probes.slice(seen).filter((p) => p.event), [
      { event: 'hotkey-pressed', payload: 'shift+control+Space' },
      { event: 'learn-correction', payload: null },
      { event: 'hotkey-released', payload: 'shift+control+Space' },
    ]);
  });

  test('the hotkey works with CapsLock on', async (t) => {
    xdotool('key', 'Caps_Lock');
    t.after(() => xdotool('key', 'Caps_Lock'));
    const seen = capsule.probes.length;
    await hold('ctrl+shift+space', 100);
    await waitFor(() => capsule.probes.slice(seen).some((p) => p.event === 'hotkey-released'), { what: 'release' });
  });

  test('the learn hotkey emits learn-correction on press and nothing on release', async () => {
    const seen = capsule.probes.length;
    await hold('ctrl+shift+l', 200);
    await waitFor(() => capsule.probes.slice(seen).some((p) => p.event === 'learn-correction'), { what: 'learn' });
    await settle();
    assert.deepEqual(capsule.probes.slice(seen).filter((p) => p.event), [{ event: 'learn-correction', payload: null }]);
  });

  test('update_hotkey rejects texts that name no key and leaves no hotkey registered', async () => {
    for (const text of ['Ctrl+1', 'Ctrl+Enter', 'Ctrl+Shift', '']) {
      await assert.rejects(capsule.invoke('update_hotkey', { hotkey: text }),
        (error) => error.text === `Неверный формат хоткея: ${text}`);
    }
    const seen = capsule.probes.length;
    await hold('ctrl+shift+space', 100);
    await settle();
    assert.deepEqual(capsule.probes.slice(seen).filter((p) => p.event), []);
    assert.equal(readSettings(capsule.dirs)?.hotkey, undefined);
  });

  test('update_hotkey moves the main hotkey, stores the text verbatim and keeps the learn hotkey', async () => {
    assert.equal(await capsule.invoke('update_hotkey', { hotkey: ' ctrl + ALT + d ' }), null);
    assert.equal(readSettings(capsule.dirs).hotkey, ' ctrl + ALT + d ');
    assert.equal(await capsule.invoke('get_hotkey'), ' ctrl + ALT + d ');
    const seen = capsule.probes.length;
    await hold('ctrl+shift+space', 100);
    await hold('ctrl+alt+d', 100);
    // Each hold's events come in order, but the next hold's press may pass a release on its way: wait for it.
    await waitFor(() => capsule.probes.slice(seen).some((p) => p.event === 'hotkey-released'), { what: 'the release' });
    await hold('ctrl+shift+l', 100);
    await waitFor(() => capsule.probes.slice(seen).filter((p) => p.event).length >= 3, { what: 'three events' });
    await settle();
    assert.deepEqual(capsule.probes.slice(seen).filter((p) => p.event), [
      { event: 'hotkey-pressed', payload: 'control+alt+KeyD' },
      { event: 'hotkey-released', payload: 'control+alt+KeyD' },
      { event: 'learn-correction', payload: null },
    ]);
  });

  test('a combination that another program holds is refused, at start-up and by update_hotkey', async (t) => {
    // A second user's capsule (its own runtime folder, so no hand-over) is the other program.
    const other = await new Capsule({ settings: { hotkey: 'Ctrl+Alt+D' } }).ready();
    t.after(() => other.stop());
    await waitFor(() => /\[hotkey\] НЕ удалось зарегистрировать Ctrl\+Alt\+D: .+/.test(other.stderr),
      { what: 'the start-up diagnostic' });
    await assert.rejects(other.invoke('update_hotkey', { hotkey: 'Ctrl+Shift+L' }), (error) => /taken/.test(error.text));
    assert.equal(readSettings(other.dirs).hotkey, 'Ctrl+Alt+D');
    assert.equal(await other.invoke('update_hotkey', { hotkey: 'F9' }), null);
    assert.equal(readSettings(other.dirs).hotkey, 'F9');
  });
});

describe('a Wayland session without desktop portals or a compositor to type through', () => {
  let capsule;
  before(async () => { capsule = await new Capsule({ env: { XDG_SESSION_TYPE: 'wayland' } }).ready(); });
  after(async () => { await capsule?.stop(); });

  const dictate = (word, dirs = capsule.dirs) => runToEnd(capsule.binary, ['--dictate', word], { env: userEnv(dirs) });

  test('tells its choice on one line, and each missing path in the log and in a toast of its own', async () => {
    assert.match(capsule.stderr, /\[desktop\] wayland session: hotkeys from the compositor's bindings of `murmelo --dictate`, paste through none/);
    assert.match(capsule.stderr, /\[hotkey\] the desktop offers no global shortcuts .*`murmelo --dictate press`/);
    assert.match(capsule.stderr, /\[paste\] the desktop offers no RemoteDesktop and Clipboard portals and no virtual-keyboard protocol: dictations are left on the clipboard/);
    const toast = () => capsule.evaluate("document.getElementById('toast').textContent");
    await waitFor(async () => /murmelo --dictate/.test(await toast() ?? ''), { what: 'the hotkey toast' });
    await waitFor(async () => /stay on the clipboard/.test(await toast() ?? ''), { what: 'the paste toast' });
  });

  test('`--dictate` launches hold the dictation hotkey: one press, one release, toggle for press-only bindings', async () => {
    const seen = capsule.probes.length;
    for (const word of ['press', 'press', 'release', 'release', 'toggle', 'toggle']) {
      const launch = await dictate(word);
      assert.equal(launch.code, 0, launch.stderr);
    }
    await waitFor(() => capsule.probes.slice(seen).filter((p) => p.event).length >= 4, { what: 'four events' });
    await settle();
    assert.deepEqual(capsule.probes.slice(seen).filter((p) => p.event), [
      { event: 'hotkey-pressed', payload: 'shift+control+Space' },
      { event: 'hotkey-released', payload: 'shift+control+Space' },
      { event: 'hotkey-pressed', payload: 'shift+control+Space' },
      { event: 'hotkey-released', payload: 'shift+control+Space' },
    ]);
  });

  test('`--dictate` with no instance running, or with an unknown word, says so and fails', async (t) => {
    const nobody = freshUserFolders();
    t.after(() => rmSync(nobody.home, { recursive: true, force: true }));
    const lonely = await dictate('press', nobody);
    assert.equal(lonely.code, 1);
    assert.match(lonely.stderr, /no running instance to dictate into/);
    const unknown = await dictate('louder');
    assert.equal(unknown.code, 1);
    assert.match(unknown.stderr, /--dictate takes press, release or toggle/);
  });
});
