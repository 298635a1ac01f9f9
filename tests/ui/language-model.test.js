// A proxy without a language model (the offline engine) on the page: the real murmelo-proxy says so in its model
// list and refuses chat requests, and the page then delivers the dictation as it was spoken, tells the user why
// (once for the dictations, at every choice of what needs a model) and marks the modes, instead of passing the
// text handed back unchanged off as rewritten.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { forgiveRefusals } from './helpers/auth-server.js';
import { hostCalls } from './helpers/browser.js';
import { walkDictationTo } from './helpers/page-hooks.js';
import { chatAnswer, transcription } from './helpers/proxy-server.js';
import { startService } from './helpers/service-process.js';
import { useServiceStack } from './helpers/service-stack.js';
import { makeSpeechFixtures } from './helpers/speech-fixture.js';

let auth;
let proxy;
let harness;
let offlineProxy;
let fixtures;
let speechBase64;
let users = 0;

useServiceStack({
  proxy: true,
  prepare: async () => {
    fixtures = await makeSpeechFixtures();
    speechBase64 = (await fixtures.read(await fixtures.speech('noon', 'Meet me at noon.'))).toString('base64');
    return [];
  },
}, (started) => {
  ({ auth, proxy, harness } = started);
});
after(async () => {
  await offlineProxy?.stop();
  await fixtures?.remove();
});

const NOTICE = {
  en: 'Rewriting and translation need a language model; this server transcribes only',
  ru: 'Для переписывания и перевода нужна языковая модель; этот сервер только распознаёт речь',
};

async function openSignedIn(workerUrl, { uiLang = 'en', store = {} } = {}) {
  users += 1;
  const session = await auth.signIn(`model${users}@example.com`);
  const options = auth.hostOptions(session, { store: { uiLang, ...store } });
  options.answers = { ...options.answers, get_active_app_context: 'other' };
  options.answers.get_app_config = { ...options.answers.get_app_config, workerUrl };
  const page = await harness.open(options);
  await page.evaluate(async () => {
    window.__dictation = await import('/pipeline/dictation.js');
  });
  return page;
}

/** Hands a spoken recording to the run as a stopped recorder does, and waits for the run's end. */
async function dictate(page) {
  await walkDictationTo(page, 'processing');
  await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const { processAudio } = await import('/pipeline/run.js');
    await processAudio([new Blob([bytes], { type: 'audio/wav' })], 2000, 'audio/wav');
  }, speechBase64);
  await page.waitForFunction(() => window.__dictation.dictationPhase() === 'idle', null, { timeout: 10_000 });
}

const pastedTexts = async (page) => (await hostCalls(page, 'paste_text')).map((call) => call.args.text);
const noteShown = (page) => page.locator('#modesNote:not([hidden])').count();

describe('a proxy that only transcribes', () => {
  it('is told at each choice that needs a model, and the modes are marked, in both languages', async () => {
    offlineProxy = await startService('murmelo-proxy', [
      '--port', '0', '--engine', 'offline', '--offline-workers', '1', '--jwt-secret-file', auth.jwtSecretFile,
    ]);
    for (const uiLang of ['en', 'ru']) {
      const page = await openSignedIn(offlineProxy.url, { uiLang, store: { aiMode: 'none' } });
      await page.click('#capsule');
      await page.locator('#capsule.expanded').waitFor();
      assert.equal(await noteShown(page), 0, 'nothing is claimed before the proxy has said');

      await page.click('.mode-btn[data-mode="formal"]');
      await page.locator('#modesNote:not([hidden])').waitFor();
      await page.waitForFunction((text) => document.getElementById('toast').textContent === text, NOTICE[uiLang]);
      assert.equal(await page.getAttribute('#modesNote', 'title'), NOTICE[uiLang]);
      assert.equal(await page.textContent('#modesNote'), uiLang === 'en' ? 'Transcription only' : 'Только распознавание');
      assert.equal(await page.locator('#modesGrid.no-model').count(), 1);

      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      await page.click('.mode-btn[data-mode="none"]');
      await page.click('#translateToggle');
      await page.waitForFunction((text) => document.getElementById('toast').textContent === text, NOTICE[uiLang]);
      await page.close();
    }
  });
});

describe('a chat refused for want of a model during a dictation', () => {
  it('delivers the transcript as spoken, tells once, and the next dictation asks no chat', async () => {
    const page = await openSignedIn(proxy.url);
    await proxy.reset();
    await proxy.queue(transcription('Meet me at noon.'),
      { endpoint: 'chat', status: 501, body: { error: { message: 'no model', code: 'no_language_model' } } },
      transcription('Bring the slides.'));

    await dictate(page);
    assert.deepEqual(await pastedTexts(page), ['Meet me at noon.']);
    assert.equal(await page.textContent('#toast'), NOTICE.en);
    assert.equal(await noteShown(page), 1);

    await dictate(page);
    assert.deepEqual(await pastedTexts(page), ['Meet me at noon.', 'Bring the slides.']);
    assert.equal(await page.textContent('#toast'), '✓ Pasted', 'the dictations are told once');
    assert.equal((await proxy.requests('chat')).length, 1, 'no chat is asked of a proxy known to have no model');
    assert.equal(await page.locator('#errorBar.show').count(), 0);
    // The browser logs the refused request; it is the case under test.
    forgiveRefusals(page, [501]);
  });

  it('a proxy with a model rewrites as before, its list asked once', async () => {
    const page = await openSignedIn(proxy.url);
    await proxy.reset();
    await proxy.queue(transcription('one'), chatAnswer('One.'), transcription('two'), chatAnswer('Two.'));
    const listRequests = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/openai/v1/models')) listRequests.push(request.method());
    });
    await dictate(page);
    await dictate(page);
    assert.deepEqual(await pastedTexts(page), ['One.', 'Two.']);
    assert.deepEqual(listRequests, ['GET']);
    assert.equal(await noteShown(page), 0);
  });
});
