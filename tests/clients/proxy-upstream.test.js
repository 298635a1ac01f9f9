// The OpenAI JavaScript client against murmelo-proxy's upstream engine, which forwards to a stand-in for an
// OpenAI-compatible service on loopback. The stand-in speaks the service's HTTP protocol and records the model it
// was asked for: the operator's choice, not the page's.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import OpenAI from 'openai';

import { asUpload, makeRecordings } from './helpers/recordings.js';
import { startProxy } from './helpers/services.js';

const UPSTREAM_KEY = 'sk-stand-in-key';

/** An OpenAI-compatible service on a free loopback port. Resolves to { url, asked, close }. */
async function startStandIn() {
  const asked = [];
  const server = createServer(async (request, response) => {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    const body = Buffer.concat(chunks);
    const reply = (status, value) => {
      response.writeHead(status, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(value));
    };
    if (request.headers.authorization !== `Bearer ${UPSTREAM_KEY}`) {
      return reply(401, { error: { message: 'Incorrect API key provided', type: 'invalid_request_error' } });
    }
    if (request.url === '/v1/audio/transcriptions') {
      const form = await new Response(body, { headers: { 'content-type': request.headers['content-type'] } }).formData();
      asked.push({ endpoint: 'transcriptions', model: form.get('model'), format: form.get('response_format') });
      return reply(200, { text: `heard ${form.get('file').size} bytes` });
    }
    if (request.url === '/v1/chat/completions') {
      const chat = JSON.parse(body.toString());
      asked.push({ endpoint: 'chat', model: chat.model });
      return reply(200, {
        id: 'chatcmpl-1', object: 'chat.completion', created: 0, model: chat.model,
        choices: [{ index: 0, finish_reason: 'stop', message: { role: 'assistant', content: `answered by ${chat.model}` } }],
      });
    }
    return reply(404, { error: { message: `Invalid URL (${request.method} ${request.url})` } });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/v1`, asked, close: () => new Promise((r) => server.close(r)) };
}

describe('OpenAI client and the upstream engine', () => {
  let recordings;
  before(async () => { recordings = await makeRecordings(); });
  after(() => recordings?.remove());

  const cases = [
    { name: 'configured models replace the page\'s', options: ['--transcription-model', 'whisper-1', '--chat-model', 'gpt-4o-mini'],
      transcription: 'whisper-1', chat: 'gpt-4o-mini' },
    { name: 'mapped names are translated', options: ['--model-map', 'whisper-large-v3-turbo=whisper-1', '--model-map', 'openai/gpt-oss-120b=gpt-4o-mini'],
      transcription: 'whisper-1', chat: 'gpt-4o-mini' },
    { name: 'without either the page\'s names pass', options: [], transcription: 'whisper-large-v3-turbo', chat: 'openai/gpt-oss-120b' },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const standIn = await startStandIn();
      const proxy = await startProxy((dir) => ['--engine', 'upstream', '--upstream-url', standIn.url,
        '--upstream-key-file', join(dir, 'upstream-key'), '--upstream-timeout', '10', ...c.options], {
        beforeStart: (dir) => writeFile(join(dir, 'upstream-key'), UPSTREAM_KEY),
      });
      try {
        const openai = new OpenAI({ baseURL: proxy.baseURL, apiKey: proxy.token(), maxRetries: 0, timeout: 20_000 });
        const heard = await openai.audio.transcriptions.create({
          file: await asUpload(recordings.webm), model: 'whisper-large-v3-turbo', response_format: 'verbose_json',
        });
        assert.match(heard.text, /^heard \d+ bytes$/);
        const completion = await openai.chat.completions.create({
          model: 'openai/gpt-oss-120b', messages: [{ role: 'user', content: 'hi' }], max_tokens: 1024, temperature: 0.3,
        });
        assert.equal(completion.choices[0].message.content, `answered by ${c.chat}`);
        assert.deepEqual(standIn.asked, [
          { endpoint: 'transcriptions', model: c.transcription, format: 'verbose_json' },
          { endpoint: 'chat', model: c.chat },
        ]);
      } finally {
        await proxy.stop();
        await standIn.close();
      }
    });
  }
});
