// The OpenAI JavaScript client against murmelo-proxy's script engine: answers queued by the test reach the
// client as it parses them, and the records show what the client sent, its token only as a fingerprint.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, beforeEach, describe, it } from 'node:test';

import OpenAI from 'openai';

import { asUpload, makeRecordings } from './helpers/recordings.js';
import { startProxy } from './helpers/services.js';

describe('OpenAI client and the script engine', () => {
  let proxy;
  let recordings;
  let openai;
  let token;
  const control = async (path, body) => {
    const response = await fetch(`${proxy.url}/__control/${path}`, body === undefined ? {} : {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    assert.ok(response.ok, `control ${path}: ${response.status}`);
    return response.status === 204 ? null : response.json();
  };
  before(async () => {
    [proxy, recordings] = await Promise.all([startProxy(['--engine', 'script']), makeRecordings()]);
    token = proxy.token();
    openai = new OpenAI({ baseURL: proxy.baseURL, apiKey: token, maxRetries: 0, timeout: 20_000 });
  });
  after(async () => {
    await proxy?.stop();
    await recordings?.remove();
  });
  beforeEach(() => control('reset', null));

  it('carries a verbose transcription and records the form the client sent', async () => {
    const verbose = {
      text: 'hello', language: 'en', duration: 1.5, task: 'transcribe',
      segments: [{ id: 0, start: 0, end: 1.5, text: 'hello', avg_logprob: -0.2, compression_ratio: 1.1, no_speech_prob: 0.01 }],
    };
    await control('queue', { endpoint: 'transcriptions', body: verbose });
    const answer = await openai.audio.transcriptions.create({
      file: await asUpload(recordings.wav), model: 'whisper-large-v3-turbo', response_format: 'verbose_json',
      language: 'en',
    });
    assert.deepEqual(answer, verbose);

    const [upload] = (await control('requests?endpoint=transcriptions')).requests;
    assert.equal(upload.status, 200);
    const parts = Object.fromEntries(upload.parts.map((part) => [part.name, part]));
    assert.equal(parts.file.filename, 'audio.wav');
    assert.ok(parts.file.size > 40_000);
    assert.equal(parts.model.value, 'whisper-large-v3-turbo');
    assert.equal(parts.response_format.value, 'verbose_json');
    const fingerprint = createHash('sha256').update(token).digest('hex').slice(0, 16);
    assert.equal(upload.headers.authorization, `Bearer sha256:${fingerprint}`);
  });

  it('carries a chat completion and a scripted refusal as the client\'s own error', async () => {
    await control('queue', [
      { endpoint: 'chat', body: { id: 'c1', object: 'chat.completion', choices: [{ index: 0, finish_reason: 'stop', message: { role: 'assistant', content: 'Done.' } }] } },
      { endpoint: 'chat', status: 429, body: { error: { message: 'slow down', type: 'rate_limit', code: null } } },
    ]);
    const messages = [{ role: 'user', content: 'hi' }];
    const completion = await openai.chat.completions.create({ model: 'openai/gpt-oss-120b', messages, max_tokens: 1024 });
    assert.equal(completion.choices[0].message.content, 'Done.');
    await assert.rejects(openai.chat.completions.create({ model: 'm', messages }), OpenAI.RateLimitError);

    const chats = (await control('requests?endpoint=chat')).requests;
    assert.deepEqual(chats.map((request) => request.status), [200, 429]);
    assert.deepEqual(chats[0].json.messages, messages);
    assert.equal(chats[0].json.max_tokens, 1024);
  });
});
