// The page's half of the bridge over web messages, run as the WebView2 page view installs it, against a fake
// chrome.webview that records what the page posts and delivers the host's replies as message events.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import vm from 'node:vm';

const script = execFileSync(process.env.MURMELO_BRIDGE_SCRIPT_PRINTER, { encoding: 'utf8' });

function loadBridge() {
  const listeners = [];
  const posted = [];
  const window = {
    chrome: {
      webview: {
        addEventListener: (type, listener) => { if (type === 'message') listeners.push(listener); },
        postMessage: (text) => posted.push(JSON.parse(text)),
      },
    },
  };
  vm.runInNewContext(script, { window, console });
  // The host's answer to one posted request, as PostWebMessageAsJson delivers it.
  const reply = (data) => { for (const listener of listeners) listener({ data }); };
  const answer = (request, body) => reply({ id: request.id, answer: JSON.stringify(body) });
  return { bridge: window.__MURMELO__, posted, reply, answer };
}

test('a request goes out with its channel, id and message, and its answer resolves it', async () => {
  const { bridge, posted, answer } = loadBridge();
  const pending = bridge.invoke('save_settings', { language: 'de' });
  assert.equal(posted.length, 1);
  assert.equal(posted[0].channel, 'murmelo');
  assert.equal(typeof posted[0].id, 'number');
  assert.deepEqual(JSON.parse(posted[0].message), { kind: 'command', name: 'save_settings', args: { language: 'de' } });
  answer(posted[0], { ok: { saved: true } });
  assert.deepEqual({ ...(await pending) }, { saved: true });  // copied out of the page's realm

  const hidden = bridge.window.hide();
  assert.deepEqual(JSON.parse(posted[1].message), { kind: 'window', name: 'hide', args: {} });
  assert.notEqual(posted[1].id, posted[0].id);
  answer(posted[1], { ok: null });
  assert.equal(await hidden, undefined);
});

test('answers arriving out of order each resolve their own request', async () => {
  const { bridge, posted, answer } = loadBridge();
  const first = bridge.invoke('first');
  const second = bridge.invoke('second');
  const third = bridge.invoke('third');
  answer(posted[2], { ok: 'third' });
  answer(posted[0], { ok: 'first' });
  answer(posted[1], { ok: 'second' });
  assert.deepEqual(await Promise.all([first, second, third]), ['first', 'second', 'third']);
});

test('an error answer rejects with the error\'s code and text as they came', async () => {
  const { bridge, posted, answer } = loadBridge();
  const failing = bridge.invoke('start_microphone');
  answer(posted[0], { error: { code: 'microphone-refused', message: 'microphone access refused: Access denied' } });
  await assert.rejects(failing, (error) => error.code === 'microphone-refused'
    && error.message === 'microphone access refused: Access denied');
});

test('stray messages and replies to unknown ids leave pending requests alone', async () => {
  const { bridge, posted, reply, answer } = loadBridge();
  const pending = bridge.invoke('wait');
  reply(null);
  reply('text');
  reply({ id: posted[0].id + 100, answer: JSON.stringify({ ok: 'wrong' }) });
  answer(posted[0], { ok: 'right' });
  // A second answer with the same id is a stray one now: the request was settled once.
  answer(posted[0], { ok: 'late' });
  assert.equal(await pending, 'right');
});
