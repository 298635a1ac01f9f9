// Whole dictations on the page against the real sign-in service and the real proxy (script engine), with
// Chromium's fake microphone playing speech made by espeak-ng: the exact requests, the paste, every failure of
// the run with its Retry and dismiss, and the start's guards.
import assert from 'node:assert/strict';
import { after, afterEach, describe, it } from 'node:test';
import { buildSystemPrompt, translationInstruction, wrapTranscript } from '../../page/pipeline/prompt-assembly.js';
import { PROMPT_TEXTS } from '../../page/pipeline/prompt-texts.js';
import { forgiveRefusals } from './helpers/auth-server.js';
import { hostCalls } from './helpers/browser.js';
import { dictationPhase, pageState, pendingRun, walkDictationTo } from './helpers/page-hooks.js';
import { chatAnswer, recordedBearer, refusal, transcription } from './helpers/proxy-server.js';
import { useServiceStack } from './helpers/service-stack.js';
import { makeSpeechFixtures } from './helpers/speech-fixture.js';

let fixtures;
let speechBase64;
let auth;
let proxy;
let harness;
let users = 0;

after(async () => {
  await fixtures?.remove();
});
// The browser logs every refused request; here the refusals are what the tests ask the proxy for.
const PROVOKED = [400, 401, 500, 502, 503];
let signedInPages = [];
afterEach(() => {
  for (const page of signedInPages) forgiveRefusals(page, PROVOKED);
  signedInPages = [];
});
useServiceStack({
  proxy: true,
  // Every test signs in a user of its own: more codes than one client may ask for in an hour.
  authArgs: ['--codes-per-client', '0'],
  // Chromium's fake microphone plays the phrase.
  prepare: async () => {
    fixtures = await makeSpeechFixtures();
    const speech = await fixtures.speech('phrase', 'Please send the quarterly report to Maria today.');
    speechBase64 = (await fixtures.read(speech)).toString('base64');
    return [
      '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${speech}`, '--autoplay-policy=no-user-gesture-required',
    ];
  },
}, (started) => {
  ({ auth, proxy, harness } = started);
});

/**
 * Opens the page signed in as a fresh user (each its own, so refresh-token rotation never crosses tests); with
 * `clock`, on a fake clock that runs on until the test moves it.
 */
async function openSignedIn({ store = {}, answers = {}, failing = [], unreadable = [], session, clock = false } = {}) {
  users += 1;
  const signedIn = session ?? await auth.signIn(`dictation${users}@example.com`);
  const options = auth.hostOptions(signedIn, { failing, unreadable });
  options.answers = {
    ...options.answers, get_active_app_context: 'other', ...answers,
  };
  options.answers.get_app_config = { ...options.answers.get_app_config, workerUrl: proxy.url };
  options.store = { ...options.store, ...store };
  const page = await harness.open(options, undefined, clock ? async (p) => {
    await p.clock.install({ time: Date.now() });
    await p.clock.resume();
  } : null);
  // The raw bodies as the page sent them: the proxy's record keeps parts in order but not JSON member order.
  page.chatBodies = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/chat/completions') && request.method() === 'POST') {
      page.chatBodies.push(request.postData());
    }
  });
  // waitForFunction needs a synchronous predicate (a promise counts as true at once): the state as a global.
  await page.evaluate(async () => {
    window.__pageState = (await import('/shared/state.js')).state;
    window.__dictation = await import('/pipeline/dictation.js');
  });
  await proxy.reset();
  page.session = signedIn;
  signedInPages.push(page);
  return page;
}

/** Hands the speech recording to the run as a stopped recorder does, and waits for the run's end. */
const dictate = async (page, durationMs = 3000) => walkDictationTo(page, 'processing').then(() => page.evaluate(async ([base64, ms]) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const { processAudio } = await import('/pipeline/run.js');
  await processAudio([new Blob([bytes], { type: 'audio/wav' })], ms, 'audio/wav');
}, [speechBase64, durationMs]));

const retry = (page) => page.click('#btnRetry');
const toastText = (page) => page.locator('#toast').textContent();
const barText = async (page) => ((await page.locator('#errorBar.show').count()) ? page.textContent('#errorMsg') : null);
const waitForCall = (page, name, count = 1) => page.waitForFunction(([n, c]) => window.__fakeHost.calls
  .filter((call) => call.name === n).length >= c, [name, count], { timeout: 10_000 });
const pasted = async (page) => (await hostCalls(page, 'paste_text')).map((c) => c.args);
/** Waits until no dictation runs: idle, or failed with its run kept. */
const waitIdle = (page) => page.waitForFunction(() => ['idle', 'failed'].includes(window.__dictation.dictationPhase()),
  null, { timeout: 10_000 });

const frameGlobal = (text) => wrapTranscript(text, 'global');
const CLEAN_PROMPT = buildSystemPrompt({ region: 'global', aiMode: 'clean', appContext: 'other' });

describe('a whole dictation', () => {
  it('goes from the hotkey through the microphone, trimming, both requests and history to the paste', async () => {
    const page = await openSignedIn({ answers: { get_active_app_context: 'messenger' } });
    await proxy.queue(transcription('Please send the quarterly report to Maria today.'),
      chatAnswer('Please send the quarterly report to Maria today!'));

    await page.evaluate(() => window.__fakeHost.emit('hotkey-pressed'));
    await page.locator('#capsule.recording').waitFor();
    await page.locator('#waveform.live').waitFor();
    await page.waitForFunction(() => document.querySelector('.wf-bar').style.height.endsWith('px'));
    await page.waitForTimeout(3000); // holding the hotkey while the phrase plays
    await page.evaluate(() => window.__fakeHost.emit('hotkey-released'));
    await waitForCall(page, 'paste_text');
    await waitIdle(page);

    const [upload] = await proxy.requests('transcriptions');
    assert.equal(upload.headers.authorization, recordedBearer(page.session.access_token));
    assert.match(upload.headers['content-type'], /^multipart\/form-data; boundary=/);
    assert.deepEqual(upload.parts.map((p) => [p.name, p.filename, p.content_type, p.value]), [
      ['file', 'audio.wav', 'audio/wav', undefined],
      ['model', '', '', 'whisper-large-v3-turbo'],
      ['response_format', '', '', 'verbose_json'],
    ]);
    // 16 kHz mono of the speech span: the phrase, at most the whole recording.
    const seconds = (upload.parts[0].size - 44) / 32000;
    const [{ args: { durationMs } }] = await hostCalls(page, 'send_to_mcp');
    assert.ok(seconds > 1.5 && seconds <= durationMs / 1000, `sent ${seconds} s of ${durationMs} ms`);

    const [chat] = await proxy.requests('chat');
    assert.equal(chat.headers.authorization, recordedBearer(page.session.access_token));
    assert.equal(page.chatBodies[0], JSON.stringify({
      messages: [
        { role: 'system', content: buildSystemPrompt({ region: 'global', aiMode: 'clean', appContext: 'messenger' }) },
        { role: 'user', content: frameGlobal('Please send the quarterly report to Maria today.') },
      ],
      max_tokens: 1024, temperature: 0.3, model: 'openai/gpt-oss-120b',
    }));
    assert.ok(chat.json.messages[0].content.includes(PROMPT_TEXTS.global.contextHints.messenger));

    assert.deepEqual(await pasted(page), [{ text: 'Please send the quarterly report to Maria today!', fromPanel: false }]);
    const calls = await hostCalls(page);
    const names = calls.map((c) => c.name);
    assert.ok(names.lastIndexOf('hide') < names.indexOf('paste_text'), 'hidden before the paste');
    assert.ok(names.lastIndexOf('show') > names.indexOf('paste_text'), 'shown again after it');
    // The run's context is taken before the capsule steps aside; from the hide to the paste nothing else is asked,
    // and the history and the agent's hand-over follow the paste's ask.
    assert.ok(names.lastIndexOf('get_active_app_context') < names.lastIndexOf('hide'), 'context before the hide');
    assert.deepEqual(names.slice(names.lastIndexOf('hide'), names.indexOf('paste_text') + 1), ['hide', 'paste_text']);
    const historyRead = calls.findLastIndex((c) => c.name === 'get_setting' && c.args?.key === 'history');
    assert.ok(names.indexOf('paste_text') < historyRead, 'history after the paste is asked');
    assert.ok(names.indexOf('paste_text') < names.indexOf('send_to_mcp'), 'hand-over after the paste is asked');
    const [mcp] = await hostCalls(page, 'send_to_mcp');
    assert.deepEqual({ ...mcp.args, durationMs: mcp.args.durationMs > 2500 }, {
      text: 'Please send the quarterly report to Maria today!', rawText: 'Please send the quarterly report to Maria today.',
      aiMode: 'clean', language: 'en', durationMs: true, appContext: 'messenger',
    });
    const history = JSON.parse(await page.evaluate(() => window.__fakeHost.store.history));
    assert.deepEqual({ ...history[0], ts: typeof history[0].ts }, {
      text: 'Please send the quarterly report to Maria today!', raw_text: 'Please send the quarterly report to Maria today.',
      lang: 'en', mode: 'clean', ts: 'number',
    });
    assert.equal(await toastText(page), '✓ Pasted');
    assert.equal(await pendingRun(page), null);
    assert.equal(await pageState(page, 'lastInserted'), 'Please send the quarterly report to Maria today!');
    await page.locator('#capsule:not(.recording):not(.processing)').waitFor();
    // The bars fall back to the CSS wave once the live level stops.
    assert.equal(await page.locator('#waveform.live').count(), 0);
    assert.deepEqual(await page.$$eval('.wf-bar', (bars) => [...new Set(bars.map((b) => b.style.height))]), ['']);
  });

  it('records through the audio worklet as WAV where the media recorder cannot record WebM or Ogg', async () => {
    const page = await openSignedIn();
    await page.evaluate(() => {
      MediaRecorder.isTypeSupported = () => false;
    });
    await proxy.queue(transcription('Worklet.'), chatAnswer('Worklet.'));
    await page.click('#capsule');
    await page.click('#bigRecordBtn');
    await page.locator('#capsule.recording').waitFor();
    await page.waitForTimeout(2500);
    await page.click('#bigRecordBtn');
    await waitForCall(page, 'paste_text');
    const [upload] = await proxy.requests('transcriptions');
    assert.equal(upload.parts[0].filename, 'audio.wav');
    const seconds = (upload.parts[0].size - 44) / 32000;
    assert.ok(seconds > 1.2, `sent ${seconds} s`);
    assert.deepEqual(await pasted(page), [{ text: 'Worklet.', fromPanel: true }]);
  });

  it('drops a tap under 350 ms, and a release before the microphone opened, without toast or request', async () => {
    const page = await openSignedIn();
    await page.evaluate(() => {
      window.__fakeHost.emit('hotkey-pressed');
      window.__fakeHost.emit('hotkey-released');
    });
    await page.waitForFunction(() => window.__dictation.dictationPhase() !== 'starting');
    assert.equal(await dictationPhase(page), 'idle');

    // The release follows the moment the recording shows, inside the page: a round trip to the test between the
    // two would make the tap as long as a busy machine's delay.
    await page.evaluate(() => new Promise((resolve) => {
      const capsule = document.getElementById('capsule');
      const observer = new MutationObserver(() => {
        if (!capsule.classList.contains('recording')) return;
        observer.disconnect();
        window.__fakeHost.emit('hotkey-released');
        resolve();
      });
      observer.observe(capsule, { attributes: true, attributeFilter: ['class'] });
      window.__fakeHost.emit('hotkey-pressed');
    }));
    await waitIdle(page);
    await page.locator('#capsule:not(.recording):not(.processing)').waitFor();
    assert.equal(await toastText(page), '');
    assert.deepEqual(await proxy.requests(), []);
  });

  it('finds no speech in two seconds of silence and sends nothing', async () => {
    const page = await openSignedIn();
    await walkDictationTo(page, 'processing');
    await page.evaluate(async () => {
      const { encodeWav } = await import('/pipeline/wav.js');
      const { processAudio } = await import('/pipeline/run.js');
      await processAudio([encodeWav(new Float32Array(96000), 48000)], 2000, 'audio/wav');
    });
    assert.equal(await toastText(page), 'No speech detected');
    assert.deepEqual(await proxy.requests(), []);
    assert.equal(await pendingRun(page), null);
  });
});

describe('failures of the run', () => {
  it('empty text: "Speech not recognized", and Retry sends the audio again', async () => {
    const page = await openSignedIn();
    await proxy.queue(transcription('   '), transcription('Again.'), chatAnswer('Again.'));
    await dictate(page);
    assert.equal(await barText(page), 'Speech not recognized');
    assert.equal((await pendingRun(page)).rawText, null);
    await retry(page);
    await waitForCall(page, 'paste_text');
    assert.equal((await proxy.requests('transcriptions')).length, 2);
    assert.equal(await barText(page), null);
  });

  it('the garbage guard rejects each kind of bad answer with "Speech not recognized — try again"', async () => {
    const page = await openSignedIn();
    const rejected = [
      transcription('Hello there.', { segments: [{ compression_ratio: 2.5 }] }),
      transcription('Hello there.', { segments: [{ avg_logprob: -1.2 }] }),
      transcription('Hello there.', { segments: [{ no_speech_prob: 0.95 }] }),
      transcription('4 метра.4 метра.4 метра.', { segments: [] }),
    ];
    for (const answer of rejected) {
      await proxy.queue(answer);
      await dictate(page);
      assert.equal(await barText(page), 'Speech not recognized — try again', JSON.stringify(answer.body));
      await page.click('#btnErrDismiss');
      await page.locator('#errorBar:not(.show)').waitFor();
    }
    assert.deepEqual(await hostCalls(page, 'write_clipboard'), [], 'no draft to copy');
    assert.deepEqual(await proxy.requests('chat'), []);
  });

  it('a refused transcription shows the status; Retry transcribes again', async () => {
    const page = await openSignedIn();
    await proxy.queue(refusal('transcriptions', 502), transcription('Fine.'), chatAnswer('Fine.'));
    await dictate(page);
    assert.equal(await barText(page), 'Server unavailable (502)');
    await page.locator('#capsule:not(.recording):not(.processing)').waitFor();
    await retry(page);
    await waitForCall(page, 'paste_text');
    assert.equal((await proxy.requests('transcriptions')).length, 2);
  });

  it('a five-minute dictation goes in pieces; a failed piece keeps the ones before it and Retry sends the rest', async () => {
    const page = await openSignedIn();
    await proxy.queue(transcription('One.'), refusal('transcriptions', 502));
    await walkDictationTo(page, 'processing');
    // Five minutes at 16 kHz with a short pause every ten seconds: over the two-minute piece, so three pieces.
    await page.evaluate(async () => {
      const { encodeWav } = await import('/pipeline/wav.js');
      const { processAudio } = await import('/pipeline/run.js');
      const rate = 16000;
      const samples = new Float32Array(300 * rate);
      for (let i = 0; i < samples.length; i += 1) samples[i] = (i % 2 ? 1 : -1) * ((i / rate) % 10 < 9.5 ? 0.3 : 0.002);
      await processAudio([encodeWav(samples, rate)], 300_000, 'audio/wav');
    });
    assert.equal(await barText(page), 'Server unavailable (502)');
    assert.equal((await page.evaluate(() => window.__dictation.dictation().run.pieces.length)), 3);
    await proxy.queue(transcription('Two.'), transcription('Three.'), chatAnswer('One, two, three.'));
    await retry(page);
    await waitForCall(page, 'paste_text');
    const uploads = await proxy.requests('transcriptions');
    const seconds = uploads.map((upload) => (upload.parts[0].size - 44) / 32000);
    assert.equal(uploads.length, 4, 'the first piece is not sent again');
    assert.equal(seconds[1], seconds[2], 'the failed piece is sent again');
    assert.ok(Math.abs(seconds[0] + seconds[2] + seconds[3] - 300) < 1, `pieces of ${seconds} s`);
    assert.ok(seconds.every((s) => s <= 120), `pieces of ${seconds} s`);
    assert.equal(page.chatBodies.length, 1);
    assert.equal(JSON.parse(page.chatBodies[0]).messages[1].content, frameGlobal('One. Two. Three.'));
    assert.deepEqual(await pasted(page), [{ text: 'One, two, three.', fromPanel: false }]);
  });

  it('a failed rewriting keeps the transcription: Retry sends only the chat request', async () => {
    const page = await openSignedIn();
    await proxy.queue(transcription('Keep me.'), refusal('chat', 500));
    await dictate(page);
    assert.equal(await barText(page), 'Server unavailable (500)');
    assert.equal((await pendingRun(page)).rawText, 'Keep me.');
    await proxy.queue(chatAnswer('Kept.'));
    await retry(page);
    await waitForCall(page, 'paste_text');
    assert.equal((await proxy.requests('transcriptions')).length, 1);
    assert.equal((await proxy.requests('chat')).length, 2);
    assert.deepEqual(await pasted(page), [{ text: 'Kept.', fromPanel: false }]);
  });

  it('dismissing after a failed rewriting copies the draft transcription', async () => {
    const page = await openSignedIn();
    await proxy.queue(transcription('Draft text.'), refusal('chat', 503));
    await dictate(page);
    await page.click('#btnErrDismiss');
    await page.locator('#errorBar:not(.show)').waitFor();
    await waitForCall(page, 'write_clipboard');
    assert.deepEqual((await hostCalls(page, 'write_clipboard')).map((c) => c.args), [{ text: 'Draft text.' }]);
    assert.equal(await toastText(page), 'Draft copied to clipboard');
    assert.equal(await pendingRun(page), null);
  });

  it('offline: "No connection" at once with no request; back online, Retry runs the whole run', async () => {
    const page = await openSignedIn();
    await page.context().setOffline(true);
    try {
      await dictate(page);
      assert.equal(await barText(page), 'No connection');
      assert.deepEqual(await proxy.requests(), []);
    } finally {
      await page.context().setOffline(false);
    }
    await proxy.queue(transcription('Online.'), chatAnswer('Online.'));
    await retry(page);
    await waitForCall(page, 'paste_text');
    assert.equal((await proxy.requests()).length, 2);
  });

  it('a 401 with a successful refresh: "Session refreshed — try again"; Retry sends the new token', async () => {
    users += 1;
    const session = await auth.signIn(`dictation${users}@example.com`);
    const page = await openSignedIn({ session, store: { sb_access: 'not.a.token' } });
    await dictate(page);
    assert.equal(await barText(page), 'Session refreshed — try again');
    const renewed = await page.evaluate(() => window.__fakeHost.store.sb_access);
    assert.notEqual(renewed, 'not.a.token');
    await page.evaluate(async () => (await import('/personal/interface-language.js')).setUiLang('ru'));
    assert.equal(await barText(page), 'Сессия обновлена — повторите');
    await page.evaluate(async () => (await import('/personal/interface-language.js')).setUiLang('en'));
    await proxy.queue(transcription('Renewed.'), chatAnswer('Renewed.'));
    await retry(page);
    await waitForCall(page, 'paste_text');
    const uploads = await proxy.requests('transcriptions');
    assert.deepEqual(uploads.map((r) => [r.status, r.headers.authorization]),
      [[401, recordedBearer('not.a.token')], [200, recordedBearer(renewed)]]);
  });

  it('a 401 with a failed refresh opens the sign-in gate and keeps the run', async () => {
    const page = await openSignedIn({ store: { sb_access: 'not.a.token', sb_refresh: 'not-a-refresh-token' } });
    await dictate(page);
    await page.locator('#view-auth.show').waitFor();
    assert.equal(await barText(page), null);
    assert.equal(await page.textContent('#errorMsg'), 'Session expired — sign in again');
    assert.notEqual(await pendingRun(page), null);
    // Behind the gate the capsule rests instead of saying it is still working.
    await page.locator('#capsule:not(.processing)').waitFor();
    assert.equal(await page.textContent('#idleLabel'), '');
  });

  it('a failed paste puts the text on the clipboard: no success toast, nothing pending', async () => {
    const page = await openSignedIn({ failing: ['paste_text'] });
    await proxy.queue(transcription('Copy me.'), chatAnswer('Copy me.'));
    await dictate(page);
    assert.equal(await toastText(page), 'Text copied to clipboard');
    assert.equal(await pendingRun(page), null);
    assert.equal(await barText(page), null);
  });
});

describe('modes', () => {
  it('none with translation: no rewriting, the transcription is translated and delivered', async () => {
    const page = await openSignedIn({ store: { aiMode: 'none', translate: 'true', translateLang: 'de' } });
    await proxy.queue(transcription('Good morning.'), chatAnswer('Guten Morgen.'));
    await dictate(page);
    assert.equal(page.chatBodies.length, 1);
    assert.equal(page.chatBodies[0], JSON.stringify({
      messages: [
        { role: 'system', content: translationInstruction('de', 'global') },
        { role: 'user', content: 'Good morning.' },
      ],
      max_tokens: 1024, model: 'openai/gpt-oss-120b',
    }));
    assert.deepEqual(await pasted(page), [{ text: 'Guten Morgen.', fromPanel: false }]);
  });

  it('custom: the instruction with its suffix, the bare transcription, and no translation', async () => {
    const page = await openSignedIn({
      store: { aiMode: 'custom', customPrompt: '  Make it rhyme  ', translate: 'true', language: 'en' },
    });
    await proxy.queue(transcription('Roses are red.'), chatAnswer('Roses are red, violets are blue.'));
    await dictate(page);
    const [upload] = await proxy.requests('transcriptions');
    assert.deepEqual(upload.parts.map((p) => p.name), ['file', 'language', 'model', 'response_format']);
    assert.equal(page.chatBodies.length, 1);
    assert.deepEqual(JSON.parse(page.chatBodies[0]).messages, [
      { role: 'system', content: `Make it rhyme\n\n${PROMPT_TEXTS.global.customSuffix}` },
      { role: 'user', content: 'Roses are red.' },
    ]);
    assert.deepEqual(await pasted(page), [{ text: 'Roses are red, violets are blue.', fromPanel: false }]);
  });

  it('an empty rewriting answer delivers the transcription', async () => {
    const page = await openSignedIn();
    await proxy.queue(transcription('As said.'), chatAnswer('   '));
    await dictate(page);
    assert.equal(JSON.parse(page.chatBodies[0]).messages[0].content, CLEAN_PROMPT);
    assert.deepEqual(await pasted(page), [{ text: 'As said.', fromPanel: false }]);
  });
});

/** Waits until the proxy has recorded `count` requests of an endpoint. */
async function proxyRecorded(endpoint, count) {
  const end = Date.now() + 15_000;
  while ((await proxy.requests(endpoint)).length < count) {
    if (Date.now() > end) throw new Error(`the proxy never recorded ${count} ${endpoint} request(s)`);
    await new Promise((resolve) => { setTimeout(resolve, 50); });
  }
}

describe('a server that answers too late', () => {
  // The page gives up on its own clock; the proxy's real delay only has to outlast the test's jump.
  const late = (answer) => ({ ...answer, delay_ms: 2000 });
  const stalls = [
    ['the transcription, after 30 s plus twice the length of the speech sent', 36_000, 'transcriptions',
      [late(transcription('Lost.')), transcription('Found.'), chatAnswer('Found.')], null, [2, 1]],
    ['the rewriting, after 45 s, keeping the transcription', 45_000, 'chat',
      [transcription('Keep me.'), late(chatAnswer('Lost.')), chatAnswer('Found.')], 'Keep me.', [1, 2]],
  ];
  for (const [name, limitMs, stalled, answers, keptText, [uploads, chats]] of stalls) {
    it(`${name}: the bar says so, and Retry resumes with the same recording`, async () => {
      const page = await openSignedIn({ clock: true });
      await proxy.queue(...answers);
      const run = dictate(page);
      // The late answer is taken from the queue when its request arrives, after the page set its limit.
      const end = Date.now() + 10_000;
      while ((await proxy.queued())[stalled] !== 1) {
        if (Date.now() > end) throw new Error(`no ${stalled} request arrived`);
        await new Promise((resolve) => { setTimeout(resolve, 20); });
      }
      // The clock also runs on by itself meanwhile: the check before the limit keeps a wide margin.
      await page.clock.fastForward(limitMs - 10_000);
      assert.equal(await barText(page), null, 'not before the limit');
      await page.clock.fastForward(10_000);
      await run;
      assert.equal(await barText(page), 'The server did not answer in time');
      assert.equal((await pendingRun(page)).rawText, keptText);
      await page.evaluate(async () => (await import('/personal/interface-language.js')).setUiLang('ru'));
      assert.equal(await barText(page), 'Сервер не ответил вовремя');
      await page.evaluate(async () => (await import('/personal/interface-language.js')).setUiLang('en'));

      await retry(page);
      await waitForCall(page, 'paste_text');
      assert.deepEqual(await pasted(page), [{ text: 'Found.', fromPanel: false }]);
      await proxyRecorded('transcriptions', uploads);
      await proxyRecorded('chat', chats);
      const sent = (await proxy.requests('transcriptions')).map((r) => r.parts[0]);
      assert.equal(sent.length, uploads);
      assert.ok(sent.every((part) => part.filename === 'audio.wav' && part.size === sent[0].size), 'the same audio');
    });
  }
});

describe('the error bar and a new recording', () => {
  it('Space from the error bar records anew, dropping the failed run without copying its draft', async () => {
    const page = await openSignedIn();
    await page.click('#capsule');
    await proxy.queue(transcription('Old draft.'), refusal('chat', 500));
    await dictate(page);
    assert.equal(await barText(page), 'Server unavailable (500)');
    await proxy.queue(transcription('New one.'), chatAnswer('New one.'));
    await page.keyboard.press('Space');
    await page.locator('#capsule.recording').waitFor();
    assert.equal(await barText(page), null);
    assert.equal(await pendingRun(page), null);
    await page.waitForTimeout(1500);
    await page.keyboard.press('Space');
    await waitForCall(page, 'paste_text');
    assert.deepEqual(await pasted(page), [{ text: 'New one.', fromPanel: true }]);
    assert.deepEqual(await hostCalls(page, 'write_clipboard'), []);
  });
});

describe('the history a dictation adds to', () => {
  const kept = JSON.stringify([{ text: 'Kept.', raw_text: 'Kept.', lang: 'en', mode: 'clean', ts: 1 }]);
  it('is left untouched when it could not be read', async () => {
    const page = await openSignedIn({ store: { history: kept }, unreadable: ['history'] });
    await proxy.queue(transcription('Fresh.'), chatAnswer('Fresh.'));
    await dictate(page);
    await waitForCall(page, 'paste_text');
    await page.waitForTimeout(200);
    assert.deepEqual((await hostCalls(page, 'save_setting')).filter((c) => c.args.key.startsWith('history')), []);
    assert.equal(await page.evaluate(() => window.__fakeHost.store.history), kept);
  });

  it('keeps a damaged stored value aside before it starts a new list', async () => {
    const page = await openSignedIn({ store: { history: '[{"text": "cut off' } });
    await proxy.queue(transcription('Fresh.'), chatAnswer('Fresh.'));
    await dictate(page);
    await page.waitForFunction(() => window.__fakeHost.store.history?.startsWith('[{"text":"Fresh."'));
    const saves = (await hostCalls(page, 'save_setting')).map((c) => c.args.key);
    assert.deepEqual(saves, ['history.damaged', 'history']);
    assert.equal(await page.evaluate(() => window.__fakeHost.store['history.damaged']), '[{"text": "cut off');
  });
});

describe('delivery', () => {
  it('a dictation finished with the panel open folds it, pastes from the panel and reappears idle', async () => {
    const page = await openSignedIn();
    await page.click('#capsule');
    await page.click('#btnHistory');
    await page.locator('#view-history.show').waitFor();
    await proxy.queue(transcription('From the panel.'), chatAnswer('From the panel.'));
    await dictate(page);
    assert.deepEqual(await pasted(page), [{ text: 'From the panel.', fromPanel: true }]);
    assert.equal(await page.locator('#capsule.expanded').count(), 0);
    assert.equal(await page.locator('#view-history.show').count(), 0);
    // The history and the agent's hand-over go out beside the paste; the window's own steps are what is checked.
    const handOver = new Set(['get_setting', 'save_setting', 'send_to_mcp']);
    const calls = (await hostCalls(page)).filter((c) => !handOver.has(c.name)).map((c) => [c.name, c.args?.width ?? null]);
    const paste = calls.findIndex(([name]) => name === 'paste_text');
    const after = calls.slice(paste);
    assert.deepEqual(after.slice(0, 3).map(([name]) => name), ['paste_text', 'resize_window', 'show']);
    assert.equal(after[1][1], 80);
  });

  it('pastes a text the host asks to insert', async () => {
    const page = await openSignedIn();
    await page.evaluate(() => window.__fakeHost.emit('insert-text', 'inserted by an agent'));
    await waitForCall(page, 'paste_text');
    assert.deepEqual(await pasted(page), [{ text: 'inserted by an agent', fromPanel: false }]);
    assert.equal(await pageState(page, 'lastInserted'), 'inserted by an agent');
  });
});

/**
 * Counts the page's microphone requests in window.__micRequests from now on, once the start-up warm-up (a
 * request of its own, made in the background) is over.
 */
const countMicrophoneRequests = async (page) => {
  await page.waitForFunction(() => window.__pageState.micWarmed === true);
  await page.evaluate(() => {
    window.__micRequests = 0;
    const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = (c) => {
      window.__micRequests += 1;
      return open(c);
    };
  });
};

describe('a proxy whose chat turns out to have no model', () => {
  it('delivers the transcript as spoken, tells once, and asks no more chats', async () => {
    const page = await openSignedIn();
    await proxy.queue(transcription('Meet me at noon.'),
      { endpoint: 'chat', status: 501, body: { error: { message: 'no model', code: 'no_language_model' } } },
      transcription('Bring the slides.'));
    await dictate(page);
    assert.deepEqual(await pasted(page), [{ text: 'Meet me at noon.', fromPanel: false }]);
    assert.equal(await toastText(page),
      'Rewriting and translation need a language model; this server transcribes only');
    assert.equal(await page.locator('#modesNote:not([hidden])').count(), 1);
    await dictate(page);
    assert.deepEqual((await pasted(page)).map((p) => p.text), ['Meet me at noon.', 'Bring the slides.']);
    assert.equal(await toastText(page), '✓ Pasted', 'the dictations are told once');
    assert.equal((await proxy.requests('chat')).length, 1);
    assert.equal(await barText(page), null);
    forgiveRefusals(page, [501]);
  });

  it('a proxy that has one is asked for its model list once, and rewrites as before', async () => {
    const page = await openSignedIn();
    const lists = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/openai/v1/models')) lists.push(request.method());
    });
    await proxy.queue(transcription('one'), chatAnswer('One.'), transcription('two'), chatAnswer('Two.'));
    await dictate(page);
    await dictate(page);
    assert.deepEqual((await pasted(page)).map((p) => p.text), ['One.', 'Two.']);
    assert.deepEqual(lists, ['GET']);
    assert.equal(await page.locator('#modesNote:not([hidden])').count(), 0);
  });
});

describe('the press-to-start way of the hotkey', () => {
  const press = (page) => page.evaluate(() => window.__fakeHost.emit('hotkey-pressed'));
  const release = (page) => page.evaluate(() => window.__fakeHost.emit('hotkey-released'));

  it('a tap starts a recording that runs on its own until the next press, whose release starts nothing', async () => {
    const page = await openSignedIn({ store: { hotkeyMode: 'toggle' } });
    assert.equal(await page.locator('#recHint').innerHTML(),
      'Press <strong>Ctrl+Shift+Space</strong> to start and stop<br>Space or click — start/stop');
    await proxy.queue(transcription('Hands free.'), chatAnswer('Hands free!'));
    await press(page);
    await release(page);
    await page.locator('#capsule.recording').waitFor();
    await page.waitForTimeout(2500); // the phrase plays with no key held
    assert.equal(await dictationPhase(page), 'recording');
    assert.equal(await page.locator('#recHint').textContent(), 'Speak — press the hotkey again to stop');
    await press(page);
    await waitForCall(page, 'paste_text');
    await release(page);
    await waitIdle(page);
    assert.deepEqual(await pasted(page), [{ text: 'Hands free!', fromPanel: false }]);
    assert.equal((await proxy.requests('transcriptions')).length, 1, 'the stopping release started nothing');
    assert.equal(await dictationPhase(page), 'idle');
  });

  it('a hold longer than a tap still talks while held', async () => {
    const page = await openSignedIn({ store: { hotkeyMode: 'toggle' } });
    await proxy.queue(transcription('Held.'), chatAnswer('Held.'));
    await press(page);
    await page.locator('#capsule.recording').waitFor();
    await page.waitForTimeout(2500);
    await release(page);
    await waitForCall(page, 'paste_text');
    assert.deepEqual(await pasted(page), [{ text: 'Held.', fromPanel: false }]);
  });

  it('a recording left running is warned about, then ends at its cap and is delivered', async () => {
    const { HANDS_FREE_LIMIT_MS, HANDS_FREE_WARNING_MS } = await import('../../page/pipeline/hotkey-mode.js');
    const page = await openSignedIn({ clock: true, store: { hotkeyMode: 'toggle', uiLang: 'ru' } });
    await proxy.queue(transcription('Forgot to stop.'), chatAnswer('Forgot to stop.'));
    await press(page);
    await release(page);
    await page.locator('#capsule.recording').waitFor();
    await page.waitForTimeout(1500);
    await page.clock.fastForward(HANDS_FREE_LIMIT_MS - HANDS_FREE_WARNING_MS);
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Запись остановится через 30 с');
    assert.equal(await dictationPhase(page), 'recording');
    await page.clock.fastForward(HANDS_FREE_WARNING_MS);
    await waitForCall(page, 'paste_text');
    assert.deepEqual(await pasted(page), [{ text: 'Forgot to stop.', fromPanel: false }]);
  });
});

describe('the start guards', () => {
  it('makes one recording of two quick hotkey presses', async () => {
    const page = await openSignedIn();
    await countMicrophoneRequests(page);
    await page.evaluate(() => {
      window.__fakeHost.emit('hotkey-pressed');
      window.__fakeHost.emit('hotkey-pressed');
    });
    await page.locator('#capsule.recording').waitFor();
    await page.evaluate(() => window.__fakeHost.emit('hotkey-released'));
    await waitIdle(page);
    assert.equal(await page.evaluate(() => window.__micRequests), 1);
  });

  it('refuses to dictate into a password field without opening the microphone', async () => {
    const page = await openSignedIn({ answers: { get_active_app_context: 'password' } });
    await countMicrophoneRequests(page);
    await page.evaluate(() => window.__fakeHost.emit('hotkey-pressed'));
    await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
    assert.equal(await toastText(page), 'Dictation is unavailable in a password field');
    assert.equal(await page.evaluate(() => window.__micRequests), 0);
    assert.notEqual(await dictationPhase(page), 'recording');
  });

  it('a new recording hides the error bar and drops the failed run without copying its draft', async () => {
    const page = await openSignedIn();
    await proxy.queue(transcription('Old draft.'), refusal('chat', 500));
    await dictate(page);
    assert.equal(await barText(page), 'Server unavailable (500)');
    await page.evaluate(() => window.__fakeHost.emit('hotkey-pressed'));
    await page.locator('#capsule.recording').waitFor();
    assert.equal(await barText(page), null);
    assert.equal(await pendingRun(page), null);
    await page.evaluate(() => window.__fakeHost.emit('hotkey-released'));
    await waitIdle(page);
    assert.deepEqual(await hostCalls(page, 'write_clipboard'), []);
  });

  it('without a session opens the sign-in gate instead of recording', async () => {
    const page = await harness.open(auth.hostOptions(null));
    await page.evaluate(() => window.__fakeHost.emit('hotkey-pressed'));
    await page.locator('#view-auth.show').waitFor();
    assert.notEqual(await dictationPhase(page), 'recording');
  });
});
