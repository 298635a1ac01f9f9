// The page against a proxy without a language model: the real murmelo-proxy's offline engine, which says so in its
// model list. A rewriting mode or a translation then delivers the dictation as spoken (pocketsphinx's reading of
// flite's speech), the user is told why once for the dictations and at every choice that needs a model, and the
// modes are marked, instead of a text handed back unchanged passing for a rewritten one.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { startAuthServer } from './helpers/auth-server.js';
import { hostCalls, useHarness } from './helpers/browser.js';
import { walkDictationTo } from './helpers/page-hooks.js';
import { startService } from './helpers/service-process.js';
import { makeSpeechFixtures } from './helpers/speech-fixture.js';

const PHRASE = 'open the window and check the weather';
const NOTICE = {
  en: 'Rewriting and translation need a language model; this server transcribes only',
  ru: 'Для переписывания и перевода нужна языковая модель; этот сервер только распознаёт речь',
};

let auth;
let offlineProxy;
let fixtures;
let speechBase64;
let users = 0;

const harness = useHarness(async () => {
  fixtures = await makeSpeechFixtures();
  speechBase64 = (await fixtures.read(await fixtures.speech('phrase', PHRASE, { flite: true, rate: 16000 })))
    .toString('base64');
  auth = await startAuthServer();
  offlineProxy = await startService('murmelo-proxy', [
    '--port', '0', '--engine', 'offline', '--offline-workers', '1', '--jwt-secret-file', auth.jwtSecretFile,
  ]);
  return [{ supabaseUrl: auth.url, workerUrl: offlineProxy.url }];
});
after(async () => {
  await offlineProxy?.stop();
  await auth?.stop();
  await fixtures?.remove();
});

async function openSignedIn({ uiLang = 'en', store = {} } = {}) {
  users += 1;
  const session = await auth.signIn(`model${users}@example.com`);
  const options = auth.hostOptions(session, { store: { uiLang, ...store } });
  options.answers = { ...options.answers, get_active_app_context: 'other' };
  options.answers.get_app_config = { ...options.answers.get_app_config, workerUrl: offlineProxy.url };
  const page = await harness.open(options);
  page.chats = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/chat/completions')) page.chats += 1;
  });
  await page.evaluate(async () => {
    window.__dictation = await import('/pipeline/dictation.js');
  });
  return page;
}

/** Hands the spoken recording to the run as a stopped recorder does, and waits for the run's end. */
async function dictate(page) {
  await walkDictationTo(page, 'processing');
  await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const { processAudio } = await import('/pipeline/run.js');
    await processAudio([new Blob([bytes], { type: 'audio/wav' })], 4000, 'audio/wav');
  }, speechBase64);
  await page.waitForFunction(() => window.__dictation.dictationPhase() === 'idle', null, { timeout: 60_000 });
}

const toastIs = (page, text) => page.waitForFunction((t) => document.getElementById('toast').textContent === t, text);
const noteShown = (page) => page.locator('#modesNote:not([hidden])').count();

describe('a proxy that only transcribes', () => {
  it('is told at each choice that needs a model, and the modes are marked, in both languages', async () => {
    for (const uiLang of ['en', 'ru']) {
      const page = await openSignedIn({ uiLang, store: { aiMode: 'none' } });
      await page.click('#capsule');
      await page.locator('#capsule.expanded').waitFor();
      assert.equal(await noteShown(page), 0, 'nothing is claimed before the proxy has said');

      await page.click('.mode-btn[data-mode="formal"]');
      await page.locator('#modesNote:not([hidden])').waitFor();
      await toastIs(page, NOTICE[uiLang]);
      assert.equal(await page.getAttribute('#modesNote', 'title'), NOTICE[uiLang]);
      assert.equal(await page.textContent('#modesNote'), uiLang === 'en' ? 'Transcription only' : 'Только распознавание');
      assert.equal(await page.locator('#modesGrid.no-model').count(), 1);

      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      await page.click('.mode-btn[data-mode="none"]');
      await page.click('#translateToggle');
      await toastIs(page, NOTICE[uiLang]);
      await page.close();
    }
  });

  it('delivers a dictation in a rewriting mode as spoken, tells once, and asks no chat', async () => {
    const page = await openSignedIn({ store: { aiMode: 'clean' } });
    await dictate(page);
    assert.deepEqual((await hostCalls(page, 'paste_text')).map((call) => call.args.text), [PHRASE]);
    assert.equal(await page.textContent('#toast'), NOTICE.en);
    assert.equal(await noteShown(page), 1);

    await dictate(page);
    assert.equal((await hostCalls(page, 'paste_text')).length, 2);
    assert.equal(await page.textContent('#toast'), '✓ Pasted', 'the dictations are told once');
    assert.equal(page.chats, 0, 'no chat is asked of a proxy that has no model');
    assert.equal(await page.locator('#errorBar.show').count(), 0);
  });
});
