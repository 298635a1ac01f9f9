// The page recording through the host's own microphone reader (the Linux program), against the fake host: the
// host path is taken only when the host offers it, the recording comes back whole from its parts, the level and
// a lost microphone reach the user, and the host's errors read as the web view's would.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { useHarness } from './helpers/browser.js';
import { eventually } from './helpers/eventually.js';
import { dictationPhase } from './helpers/page-hooks.js';

const harness = useHarness();

// A stored session far from its expiry: a start needs no sign-in service.
const ACCESS = `h.${Buffer.from(JSON.stringify({ email: 'host-mic@example.com' })).toString('base64url')}.s`;
const SESSION = {
  sb_access: ACCESS, sb_refresh: 'refresh-1', sb_expires: String(Math.floor(Date.now() / 1000) + 3600),
  sb_email: 'host-mic@example.com',
};

/** A WAV file of `seconds` of silence, 16-bit mono at 16 kHz, as the host makes it. */
function silentWav(seconds) {
  const dataBytes = Math.round(seconds * 16000) * 2;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + dataBytes, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(16000, 24);
  header.writeUInt32LE(32000, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(dataBytes, 40);
  return Buffer.concat([header, Buffer.alloc(dataBytes)]);
}

// Half a second of silence (so the run ends with "no speech" and sends nothing) handed over in two parts of
// unequal size, as the host cuts its WAV file.
const WAV = silentWav(0.5);
const PARTS = [WAV.subarray(0, 7000), WAV.subarray(7000)].map((part) => part.toString('base64'));
const STOPPED = { durationMs: 900, lateMs: 12, lostMs: 0, parts: 2, sourceLost: false };

async function openWithHostMicrophone(answers = {}) {
  const page = await harness.open({
    store: SESSION,
    answers: { get_active_app_context: 'other', host_records_microphone: true, stop_microphone: STOPPED, ...answers },
  });
  await page.evaluate((parts) => {
    window.__fakeHost.answers.read_recording = ({ part }) => parts[part];
    window.__webMicrophoneRequests = 0;
    navigator.mediaDevices.getUserMedia = async () => {
      window.__webMicrophoneRequests += 1;
      throw new DOMException('the web view is not asked', 'NotReadableError');
    };
  }, PARTS);
  return page;
}

const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fakeHost.emit(e, p), [event, payload]);
const commands = (page, ...names) => page.evaluate((wanted) => window.__fakeHost.calls
  .filter((c) => c.kind === 'command' && wanted.includes(c.name)).map((c) => [c.name, c.args]), names);
const toast = (page) => page.waitForFunction(() => document.getElementById('toast').classList.contains('show'))
  .then(() => page.textContent('#toast'));

describe('recording through the host', () => {
  it('records with the host, shows its level and reads the recording back in order', async () => {
    const page = await openWithHostMicrophone();
    await emit(page, 'hotkey-pressed');
    await page.locator('#capsule.recording').waitFor();
    assert.deepEqual(await commands(page, 'start_microphone'), [['start_microphone', { device: '' }]]);
    await emit(page, 'microphone-level', { rms: 0.12 });
    await page.waitForFunction(() => [...document.querySelectorAll('#waveform .wf-bar')]
      .every((bar) => parseFloat(bar.style.height) > 6));
    await emit(page, 'hotkey-released');
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'read_recording').length === 2);
    assert.deepEqual(await commands(page, 'stop_microphone', 'read_recording'), [
      ['stop_microphone', {}], ['read_recording', { part: 0 }], ['read_recording', { part: 1 }]]);
    assert.equal(await page.evaluate(() => window.__webMicrophoneRequests), 0);
    // The level stops with the recording: the bars fall back to the CSS wave.
    await page.waitForFunction(() => !document.getElementById('waveform').classList.contains('live'));
  });

  it('hands over the WAV its parts make and says what was lost', async () => {
    const page = await openWithHostMicrophone({ stop_microphone: { ...STOPPED, lostMs: 40, sourceLost: true } });
    const warnings = [];
    page.on('console', (message) => { if (message.type() === 'warning') warnings.push(message.text()); });
    const handed = await page.evaluate(async () => {
      const { hostRecorder } = await import('/pipeline/host-microphone.js');
      const recorder = hostRecorder();
      const chunks = await new Promise((resolve) => {
        recorder.onstop = resolve;
        recorder.stop();
      });
      const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
      return { type: recorder.mimeType, bytes: [...bytes], losses: recorder.losses };
    });
    assert.equal(handed.type, 'audio/wav');
    assert.ok(Buffer.from(handed.bytes).equals(WAV));
    assert.deepEqual(handed.losses, { lostMs: 40, lateMs: 12, gapMs: 0, sourceLost: true });
    assert.ok(warnings.some((w) => w.startsWith('[capture] потеряно 40 мс') && w.includes('микрофон отключился')),
      warnings.join('\n'));
  });

  it('ends the recording when the microphone goes away, keeping it, and tells the user', async () => {
    const page = await openWithHostMicrophone();
    await emit(page, 'hotkey-pressed');
    await page.locator('#capsule.recording').waitFor();
    await emit(page, 'microphone-lost', { reason: 'Entity killed' });
    assert.equal(await toast(page), 'The microphone was disconnected; what was recorded is kept');
    assert.notEqual(await dictationPhase(page), 'recording');
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'read_recording').length === 2);
  });

  // The kind travels as the error's code; a text that merely reads like a missing microphone decides nothing.
  const failures = [
    ['no microphone', { code: 'microphone-not-found', message: 'microphone not found: the default microphone' },
      'No microphone found'],
    ['a refused microphone', { code: 'microphone-refused', message: 'microphone access refused: Access denied' },
      'No microphone access'],
    ['any other failure', { code: 'failed', message: 'microphone: the sound server did not answer in time' },
      'Error: microphone: the sound server did not answer in time'],
    ['a failure whose text only looks like a missing microphone',
      { code: 'failed', message: 'microphone not found: said by a newer sound server' },
      'Error: microphone not found: said by a newer sound server'],
  ];
  for (const [name, error, text] of failures) {
    it(`tells the user about ${name} as the web view's error would`, async () => {
      const page = await openWithHostMicrophone({ start_microphone: { error } });
      await emit(page, 'hotkey-pressed');
      assert.equal(await toast(page), text);
      assert.equal(await dictationPhase(page), 'idle');
      assert.equal(await page.evaluate(() => window.__webMicrophoneRequests), 0);
    });
  }
});

describe('the chosen microphone', () => {
  const MICROPHONES = [{ id: 'usb-mic', label: 'USB Microphone' }, { id: 'builtin', label: 'Built-in Audio' }];
  const listed = (page) => page.$$eval('#micSelect option', (options) => options.map((o) => [o.value, o.textContent]));
  const openSettings = async (page) => {
    await page.click('#capsule');
    await page.locator('#capsule.expanded').waitFor();
    await page.click('#btnSettings');
    await page.locator('#view-settings.show').waitFor();
  };

  it('is picked from the sound server\'s list, which follows a microphone plugged in while settings are open', async () => {
    const page = await openWithHostMicrophone({ list_microphones: MICROPHONES.slice(1) });
    await openSettings(page);
    await page.waitForFunction(() => document.querySelectorAll('#micSelect option').length === 2);
    assert.deepEqual(await listed(page), [['', 'System default'], ['builtin', 'Built-in Audio']]);
    await page.evaluate((all) => { window.__fakeHost.answers.list_microphones = all; }, MICROPHONES);
    await page.waitForFunction(() => document.querySelectorAll('#micSelect option').length === 3);
    await page.selectOption('#micSelect', 'usb-mic');
    await page.waitForFunction(() => window.__fakeHost.store.microphoneName === 'USB Microphone');
    assert.equal(await page.evaluate(() => window.__fakeHost.store.microphone), 'usb-mic');

    // Unplugged: still shown as the choice, by its name.
    await page.evaluate((rest) => { window.__fakeHost.answers.list_microphones = rest; }, MICROPHONES.slice(1));
    await page.waitForFunction(() => document.querySelector('#micSelect').selectedOptions[0]?.textContent
      === 'USB Microphone (not connected)');
  });

  it('records when present; gone, the default records, told once until it is back', async () => {
    const page = await openWithHostMicrophone({ stop_microphone: STOPPED });
    await page.evaluate(() => {
      window.__unplugged = true;
      // The start and the warm-up's check alike: a check that found it would say it is back.
      const present = ({ device }) => {
        if (device === 'usb-mic' && window.__unplugged) {
          throw { code: 'microphone-not-found', message: 'microphone not found: usb-mic' };
        }
        return null;
      };
      window.__fakeHost.answers.start_microphone = present;
      window.__fakeHost.answers.check_microphone = present;
      window.__toasts = [];
      new MutationObserver(() => window.__toasts.push(document.getElementById('toast').textContent))
        .observe(document.getElementById('toast'), { childList: true, characterData: true, subtree: true });
    });
    await page.evaluate(async () => {
      const { state } = await import('/shared/state.js');
      state.microphone = 'usb-mic';
    });
    const dictateOnce = async () => {
      await emit(page, 'hotkey-pressed');
      await page.locator('#capsule.recording').waitFor();
      await emit(page, 'hotkey-released');
      await eventually(() => dictationPhase(page), 'idle');
    };
    const fallbacks = () => page.evaluate(() => window.__toasts
      .filter((text) => text === 'The chosen microphone is not connected: recording with the system default').length);

    await dictateOnce();
    await dictateOnce();
    assert.deepEqual((await commands(page, 'start_microphone')).map(([, args]) => args.device),
      ['usb-mic', '', 'usb-mic', '']);
    assert.equal(await fallbacks(), 1, 'told once while it is away');

    await page.evaluate(() => { window.__unplugged = false; });
    await dictateOnce();
    assert.deepEqual((await commands(page, 'start_microphone')).map(([, args]) => args.device).slice(4), ['usb-mic']);
    await page.evaluate(() => { window.__unplugged = true; });
    await dictateOnce();
    assert.equal(await fallbacks(), 2, 'told again once it went away again');
  });
});

describe('a host that does not offer its microphone', () => {
  it('leaves the recording to the web view', async () => {
    const page = await openWithHostMicrophone({ host_records_microphone: false });
    await emit(page, 'hotkey-pressed');
    await toast(page);
    assert.ok(await page.evaluate(() => window.__webMicrophoneRequests) >= 1);
    assert.deepEqual(await commands(page, 'start_microphone'), []);
  });
});
