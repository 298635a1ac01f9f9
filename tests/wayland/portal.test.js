// The desktop-portal path of a Wayland desktop (GNOME, KDE), end to end under sway: the stand-in portal speaks
// GlobalShortcuts, RemoteDesktop and Clipboard on the session bus as those desktops do (GNOME's Activated repeated
// while the keys are held), and turns the keysyms and the clipboard it is given into sway's virtual keyboard and
// clipboard (wtype, wl-copy). The capsule runs through XWayland; the dictation lands in foot, a native Wayland
// terminal, which sway names as the application in front.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Capsule, freshUserFolders, pageModule, userEnv, waitFor } from '../e2e/helpers/capsule.js';
import { queueAnswers, signIn, speechFile, startServices, stopProcess } from '../e2e/helpers/services.js';
import { MICROPHONE_SINK, startVirtualMicrophone } from '../e2e/helpers/virtual-microphone.js';
import { FootTarget, waylandClipboard } from './helpers.js';
import { StandInPortal } from './helpers/stand-in-portal.js';

const EMAIL = 'wayland-portal@example.com';
const [CONTROL, SHIFT, V] = [0xffe3, 0xffe1, 0x76];

describe('the desktop portals of a Wayland session', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'murmelo-wayland-portal-'));
  const dirs = freshUserFolders({ hotkey: 'Ctrl+Shift+Space' });
  const pulseEnv = userEnv(dirs);
  const started = [];
  // The desktop binds dictation to another trigger than the one asked for.
  const portal = new StandInPortal(['--desktop', 'gnome', '--wayland', '--bind-trigger', 'dictation=Ctrl+Alt+Space']);
  let capsule;
  let target;

  before(async () => {
    started.push(...await startServices(folder));
    started.push(await startVirtualMicrophone(pulseEnv));
    await portal.start();
    capsule = await new Capsule({ dirs, bus: portal.address }).ready();
    await signIn(capsule, folder, EMAIL);
  });

  after(async () => {
    await target?.stop();
    await capsule?.stop();
    await portal.stop();
    for (const child of started.reverse()) await stopProcess(child);
    rmSync(folder, { recursive: true, force: true });
  });

  test('the shortcuts are bound with their descriptions, and the settings show the trigger the desktop chose', async () => {
    assert.match(capsule.stderr,
      /\[desktop\] wayland session: hotkeys from the GlobalShortcuts portal, paste through the RemoteDesktop and Clipboard portals/);
    const [register] = portal.calls('Registry.Register');
    assert.equal(register.args[0], 'com.tolvar.voice');
    await portal.waitFor((line) => line.call === 'GlobalShortcuts.BindShortcuts', 'the shortcuts to be bound');
    const [bind] = portal.calls('GlobalShortcuts.BindShortcuts');
    assert.deepEqual(bind.args[1].map(([id, props]) => [id, props.preferred_trigger]),
      [['dictation', 'CTRL+SHIFT+space'], ['learn-correction', 'CTRL+SHIFT+l']]);
    assert.ok(bind.args[1].every(([, props]) => props.description.length > 0));
    await waitFor(() => capsule.evaluate("document.querySelector('#hotkeyDisplay').textContent === 'Ctrl+Alt+Space'"),
      { what: 'the settings to show the bound trigger' });
  });

  test('a dictation held on the desktop\'s shortcut is pasted into the native window, and the clipboard comes back', async () => {
    target = await new FootTarget(path.join(folder, 'foot.txt')).focused();
    portal.send('copy what the user had copied');
    await waitFor(() => waylandClipboard() === 'what the user had copied', { what: 'the user\'s clipboard' });
    const speech = speechFile(folder, 'hello from wayland');
    await queueAnswers([
      { endpoint: 'transcriptions', body: { text: 'hello from wayland', language: 'english', duration: 1.6,
        segments: [{ start: 0, end: 1.6, text: 'hello from wayland', avg_logprob: -0.2, compression_ratio: 1.2, no_speech_prob: 0.01 }] } },
      { endpoint: 'chat', body: { choices: [{ message: { role: 'assistant', content: 'Hello from Wayland.' } }] } },
    ]);

    portal.send('press dictation');
    try {
      await waitFor(() => capsule.evaluate(`${pageModule('pipeline/dictation.js')}.then((m) => m.dictationPhase() === 'recording')`),
        { what: 'the recording to start', timeout: 15000 });
      // GNOME goes on repeating Activated while the keys are held: still one hold.
      await portal.waitFor((line) => line.activations >= 5, 'repeated activations');
      execFileSync('paplay', [`--device=${MICROPHONE_SINK}`, speech], { env: pulseEnv, timeout: 20000 });
    } finally {
      portal.send('release dictation');
    }
    await waitFor(() => target.text === 'Hello from Wayland.',
      { what: `foot to receive the dictation (has ${JSON.stringify(target.text)})`, timeout: 20000 });
    assert.equal(capsule.events('hotkey-pressed').length, 1);
    assert.equal(capsule.events('hotkey-released').length, 1);

    // A terminal pastes on Ctrl+Shift+V, typed as keysyms of the RemoteDesktop session.
    const keys = portal.calls('RemoteDesktop.NotifyKeyboardKeysym').map((call) => [call.args[2], call.args[3]]);
    assert.deepEqual(keys, [[CONTROL, 1], [SHIFT, 1], [V, 1], [V, 0], [SHIFT, 0], [CONTROL, 0]]);
    const [devices] = portal.calls('RemoteDesktop.SelectDevices');
    assert.equal(devices.args[1].types, 1);
    assert.equal(devices.args[1].persist_mode, 2);
    await waitFor(() => waylandClipboard() === 'what the user had copied', { what: 'the user\'s clipboard to come back' });
  });

  test('the learn shortcut starts a learning pass', async () => {
    const before = capsule.events('learn-correction').length;
    portal.send('press learn-correction');
    portal.send('release learn-correction');
    await waitFor(() => capsule.events('learn-correction').length === before + 1, { what: 'the learning pass' });
  });
});
