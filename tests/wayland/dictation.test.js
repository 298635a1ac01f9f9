// A dictation in a Wayland session of sway: the compositor's key binding runs `murmelo --dictate press` and
// `--dictate release`, the speech goes through the virtual microphone and our services, and the text lands in
// foot (Ctrl+Shift+V) through wl-copy and wtype, with the user's clipboard back afterwards.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Capsule, freshUserFolders, pageModule, userEnv, waitFor } from '../e2e/helpers/capsule.js';
import { queueAnswers, signIn, speechFile, startServices, stopProcess } from '../e2e/helpers/services.js';
import { MICROPHONE_SINK, startVirtualMicrophone } from '../e2e/helpers/virtual-microphone.js';
import { FootTarget, dictate, userCopies, waylandClipboard } from './helpers.js';

const EMAIL = 'wayland-test@example.com';

describe('dictation into native Wayland applications', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'murmelo-wayland-'));
  const dirs = freshUserFolders();
  const pulseEnv = userEnv(dirs);
  const started = [];
  const targets = [];
  let capsule;
  let speech;

  before(async () => {
    started.push(...await startServices(folder));
    started.push(await startVirtualMicrophone(pulseEnv));
    capsule = await new Capsule({ dirs }).ready();
    await signIn(capsule, folder, EMAIL);
    speech = speechFile(folder, 'hello from wayland');
  });

  after(async () => {
    for (const target of targets) await target.stop();
    await capsule?.stop();
    for (const child of started.reverse()) await stopProcess(child);
    rmSync(folder, { recursive: true, force: true });
  });

  /** Holds the dictation through `--dictate` while the speech plays; the proxy answers `words`. */
  async function holdAndSpeak(words) {
    await queueAnswers([
      { endpoint: 'transcriptions', body: { text: words, language: 'english', duration: 1.5,
        segments: [{ start: 0, end: 1.5, text: words, avg_logprob: -0.2, compression_ratio: 1.2, no_speech_prob: 0.01 }] } },
      { endpoint: 'chat', body: { choices: [{ message: { role: 'assistant', content: words } }] } },
    ]);
    const pressed = await dictate(capsule, 'press');
    assert.equal(pressed.code, 0, pressed.stderr);
    try {
      await waitFor(() => capsule.evaluate(`${pageModule('pipeline/dictation.js')}.then((m) => m.dictationPhase() === 'recording')`),
        { what: 'the recording to start', timeout: 15000 });
      execFileSync('paplay', [`--device=${MICROPHONE_SINK}`, speech], { env: pulseEnv, timeout: 20000 });
    } finally {
      const released = await dictate(capsule, 'release');
      assert.equal(released.code, 0, released.stderr);
    }
  }

  test('the session is told: hotkeys from the compositor, paste through wtype and wl-copy', async () => {
    assert.match(capsule.stderr,
      /\[desktop\] wayland session: hotkeys from the compositor's bindings of `murmelo --dictate`, paste through wtype and wl-copy\n/);
    await waitFor(async () => /murmelo --dictate/.test(await capsule.evaluate("document.getElementById('toast').textContent") ?? ''),
      { what: 'the toast about the hotkey' });
  });

  for (const [kind, makeTarget, keys] of [
    ['foot', () => new FootTarget(path.join(folder, 'foot.txt')), 'ctrl\\+shift\\+v → foot'],
  ]) {
    test(`a held dictation lands in ${kind}, and the user's clipboard comes back`, async () => {
      const target = makeTarget();
      targets.push(target);
      await target.focused();
      await userCopies('copied before');
      const words = `hello from wayland into ${kind}`;
      await holdAndSpeak(words);
      await waitFor(() => target.text === words,
        { what: `${kind} to receive the text (has ${JSON.stringify(target.text)})`, timeout: 20000 });
      await waitFor(() => waylandClipboard() === 'copied before', { what: 'the clipboard to come back', timeout: 5000 });
      assert.match(capsule.stderr, new RegExp(`\\[paste\\] ${keys}`));
      await target.stop();
    });
  }
});
