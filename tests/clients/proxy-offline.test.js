// The OpenAI JavaScript client against murmelo-proxy's offline engine: transcription of every recording the page
// uploads, in the two answer formats the page and other clients ask for, and the chat it has no model for.
import assert from 'node:assert/strict';
import { createReadStream } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import OpenAI from 'openai';

import { PHRASE, asUpload, makeRecordings } from './helpers/recordings.js';
import { startProxy } from './helpers/services.js';

describe('OpenAI client and the offline engine', () => {
  let proxy;
  let recordings;
  let openai;
  // The same client with its fetch watched: a file read from disk goes up as a stream of unknown length, which
  // fetch sends chunked; each request's body kind is kept to show that the upload really was streamed.
  let streaming;
  const bodies = [];
  before(async () => {
    [proxy, recordings] = await Promise.all([
      startProxy(['--engine', 'offline'], { startTimeout: 30_000 }),
      makeRecordings(),
    ]);
    openai = new OpenAI({ baseURL: proxy.baseURL, apiKey: proxy.token(), maxRetries: 0, timeout: 60_000 });
    streaming = new OpenAI({
      baseURL: proxy.baseURL, apiKey: proxy.token(), maxRetries: 0, timeout: 60_000,
      fetch: (url, init) => {
        bodies.push(init.body instanceof ReadableStream ? 'stream' : typeof init.body);
        return fetch(url, init);
      },
    });
  });
  after(async () => {
    await proxy?.stop();
    await recordings?.remove();
  });

  it('transcribes the trimmed WAV as json and as verbose_json', async () => {
    const plain = await openai.audio.transcriptions.create({
      file: await asUpload(recordings.wav), model: 'whisper-large-v3-turbo', response_format: 'json',
    });
    assert.equal(plain.text, PHRASE);

    const verbose = await openai.audio.transcriptions.create({
      file: await asUpload(recordings.wav), model: 'whisper-large-v3-turbo', response_format: 'verbose_json',
      language: 'en',
    });
    assert.equal(verbose.language, 'en');
    assert.ok(Math.abs(verbose.duration - 2.9) < 0.5, `duration ${verbose.duration}`);
    assert.equal(verbose.segments.length, 1);
    for (const field of ['compression_ratio', 'avg_logprob', 'no_speech_prob']) {
      assert.equal(typeof verbose.segments[0][field], 'number', field);
    }
  });

  for (const format of ['json', 'verbose_json']) {
    it(`transcribes a file streamed from disk (a chunked upload) as ${format}`, async () => {
      bodies.length = 0;
      const answer = await streaming.audio.transcriptions.create({
        file: createReadStream(recordings.wav), model: 'whisper-1', response_format: format,
      });
      assert.deepEqual(bodies, ['stream']);
      assert.equal(answer.text, PHRASE);
      if (format === 'verbose_json') assert.ok(Math.abs(answer.duration - 2.9) < 0.5, `duration ${answer.duration}`);
    });
  }

  it('refuses a streamed upload over the body limit with 413 and goes on serving', async () => {
    const oversized = join(recordings.dir, 'oversized.wav');
    await writeFile(oversized, Buffer.alloc(26 * 1024 * 1024, 1));
    const refused = await streaming.audio.transcriptions.create({
      file: createReadStream(oversized), model: 'whisper-1',
    }).catch((err) => err);
    assert.ok(refused instanceof OpenAI.APIError, String(refused));
    assert.equal(refused.status, 413, refused.message);

    const answer = await streaming.audio.transcriptions.create({ file: createReadStream(recordings.wav), model: 'whisper-1' });
    assert.equal(answer.text, PHRASE, 'after the refusal');
  });

  for (const kind of ['webm', 'ogg']) {
    it(`transcribes an untrimmed ${kind} recording`, async () => {
      const answer = await openai.audio.transcriptions.create({
        file: await asUpload(recordings[kind]), model: 'whisper-large-v3-turbo', response_format: 'verbose_json',
      });
      assert.equal(answer.text, PHRASE, kind);
      assert.ok(Math.abs(answer.duration - 2.9) < 0.5, `duration ${answer.duration}`);
    });
  }

  it('refuses a file no decoder understands with 415 and a clear message', async () => {
    const refused = await openai.audio.transcriptions.create({
      file: new File(['not a recording at all'], 'audio.webm', { type: 'audio/webm' }), model: 'whisper-1',
    }).catch((err) => err);
    assert.ok(refused instanceof OpenAI.APIError, String(refused));
    assert.equal(refused.status, 415);
    assert.match(refused.message, /WAV, WebM, Ogg and MP4/);
  });

  it('lists no chat model and refuses a chat instead of handing the text back as if rewritten', async () => {
    const models = [];
    for await (const model of openai.models.list()) models.push(model.id);
    assert.deepEqual(models, ['murmelo-transcription']);
    const refused = await openai.chat.completions.create({
      model: 'openai/gpt-oss-120b',
      messages: [
        { role: 'system', content: 'Rewrite the text.' },
        { role: 'user', content: 'Below is a voice transcription.\n\n<<<TEXT START>>>\nso, hello there\n<<<TEXT END>>>' },
      ],
      max_tokens: 1024,
    }).catch((err) => err);
    assert.ok(refused instanceof OpenAI.APIError, String(refused));
    assert.equal(refused.status, 501);
    assert.equal(refused.code, 'no_language_model');
  });

  it('refuses a client without a valid token as the client expects', async () => {
    const stranger = new OpenAI({ baseURL: proxy.baseURL, apiKey: 'not-a-token', maxRetries: 0 });
    await assert.rejects(
      stranger.chat.completions.create({ model: 'm', messages: [{ role: 'user', content: 'x' }] }),
      OpenAI.AuthenticationError,
    );
  });
});
