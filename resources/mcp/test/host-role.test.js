// The script as the host starts it: event lines in, journal out, nothing on standard output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { dictation, eventLine, journalFile, makeDataHome, readJournal, runAsHost, startAsHost, waitFor } from './helpers/bridge-process.js';

const texts = (entries) => entries.map((entry) => entry.text);

test('journals each dictation exactly, in arrival order, and writes nothing on standard output', async (t) => {
  const home = makeDataHome(t);
  const sent = [
    dictation({ text: 'Привет, "мир"!\nВторая строка\tс табуляцией', rawText: 'привет мир', language: 'ru' }),
    dictation({ text: '', rawText: '', durationMs: 0, aiMode: 'none', appContext: 'other' }),
    dictation({ text: 'emoji 🎙️ and \\ backslash', aiMode: 'custom' }),
  ];
  const { code, stdout } = await runAsHost(t, home, [sent.map(eventLine).join('')]);

  assert.equal(code, 0);
  assert.equal(stdout, '');
  const journal = readJournal(home);
  assert.deepEqual(
    journal.map(({ id, receivedAt, ...data }) => data),
    sent,
  );
  assert.equal(new Set(journal.map((entry) => entry.id)).size, sent.length);
  for (const entry of journal) assert.ok(!Number.isNaN(Date.parse(entry.receivedAt)));
});

test('keeps only the most recent 200 dictations', async (t) => {
  const home = makeDataHome(t);
  const first = Array.from({ length: 150 }, (_, i) => eventLine(dictation({ text: `dictation ${i}` }))).join('');
  await runAsHost(t, home, [first]);
  // A second run appends to what the first one left.
  const second = Array.from({ length: 60 }, (_, i) => eventLine(dictation({ text: `dictation ${150 + i}` }))).join('');
  await runAsHost(t, home, [second]);

  const kept = texts(readJournal(home));
  assert.equal(kept.length, 200);
  assert.equal(kept[0], 'dictation 10');
  assert.equal(kept.at(-1), 'dictation 209');
});

test('reports a malformed line on standard error, skips it and keeps the good lines around it', async (t) => {
  const malformed = [
    ['no prefix', '{"data":{},"type":"transcription"}\n'],
    ['other prefix', 'MURMELO_EVENTS:{}\n'],
    ['broken JSON', 'MURMELO_EVENT:{"data":{"text":"cut\n'],
    ['JSON that is not an object', 'MURMELO_EVENT:[1,2]\n'],
    ['another type', eventLine(dictation()).replace('"transcription"', '"progress"')],
    ['a missing member', eventLine((({ language, ...rest }) => rest)(dictation()))],
    ['a number for a text', eventLine(dictation({ text: 5 }))],
    ['a negative duration', eventLine(dictation({ durationMs: -1 }))],
    ['a fractional duration', eventLine(dictation({ durationMs: 1.5 }))],
    ['invalid UTF-8', Buffer.concat([Buffer.from('MURMELO_EVENT:{"data":{"text":"'), Buffer.from([0xc3, 0x28]), Buffer.from('"}}\n')])],
  ];
  for (const [name, line] of malformed) {
    await t.test(name, async (t) => {
      const home = makeDataHome(t);
      const before = eventLine(dictation({ text: 'before' }));
      const after = eventLine(dictation({ text: 'after' }));
      const { code, stdout, stderr } = await runAsHost(t, home, [before, line, after]);

      assert.equal(code, 0);
      assert.equal(stdout, '');
      assert.match(stderr, /\[mcp\] skipped event line 2 \(\d+ bytes\): /);
      assert.deepEqual(texts(readJournal(home)), ['before', 'after']);
    });
  }
});

test('never logs the text of a line it skips', async (t) => {
  const home = makeDataHome(t);
  const { stderr } = await runAsHost(t, home, [eventLine(dictation({ text: 'secret words', durationMs: -5 }))]);
  assert.match(stderr, /durationMs/);
  assert.doesNotMatch(stderr, /secret words/);
});

test('puts a line together from partial writes, even one split inside a character', async (t) => {
  const home = makeDataHome(t);
  const host = startAsHost(t, home);
  const bytes = Buffer.from(eventLine(dictation({ text: 'Съешь ещё этих мягких булок' })));
  const insideACharacter = bytes.indexOf(Buffer.from('ё')) + 1;
  for (const [from, to] of [[0, 9], [9, insideACharacter], [insideACharacter, bytes.length - 1], [bytes.length - 1]]) {
    await host.write(bytes.subarray(from, to));
  }
  const { code } = await host.finish();

  assert.equal(code, 0);
  assert.deepEqual(texts(readJournal(home)), ['Съешь ещё этих мягких булок']);
});

test('at the end of input, takes a complete last line without its line feed and reports a cut-off one', async (t) => {
  for (const [name, last, expected, logged] of [
    ['complete', eventLine(dictation({ text: 'last' })).trimEnd(), ['first', 'last'], false],
    ['cut off', eventLine(dictation({ text: 'last' })).slice(0, 40), ['first'], true],
  ]) {
    await t.test(name, async (t) => {
      const home = makeDataHome(t);
      const { code, stderr } = await runAsHost(t, home, [eventLine(dictation({ text: 'first' })), last]);
      assert.equal(code, 0);
      assert.deepEqual(texts(readJournal(home)), expected);
      assert.equal(/skipped event line 2/.test(stderr), logged);
    });
  }
});

test('ends cleanly on end of input, in either role, with or without anything received', async (t) => {
  const message = (id, method, params) => `${JSON.stringify({ jsonrpc: '2.0', id, method, params })}\n`;
  const initialize = message(1, 'initialize', { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 't', version: '1' } });
  const longWait = message(2, 'tools/call', { name: 'wait_for_dictation', arguments: { timeoutSeconds: 600 } });
  const subscription = message(3, 'resources/subscribe', { uri: 'murmelo://dictations/latest' });
  for (const [name, chunks] of [
    ['nothing at all', []],
    ['blank lines only', ['\n\n  \n']],
    ['an MCP session', [initialize]],
    ['an MCP session with a long wait and a subscription open', [initialize, longWait, subscription]],
  ]) {
    await t.test(name, async (t) => {
      const home = makeDataHome(t);
      const { code, signal } = await runAsHost(t, home, chunks);
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
      assert.equal(fs.existsSync(journalFile(home)), false);
    });
  }
});

test('keeps the journal owner-only: folder 0700, file 0600, no temporary files left behind', { skip: process.platform === 'win32' }, async (t) => {
  const home = makeDataHome(t);
  const folder = path.dirname(journalFile(home));
  fs.mkdirSync(folder, { mode: 0o755 });
  fs.chmodSync(folder, 0o755); // as if another program had created it readable by everyone
  await runAsHost(t, home, [eventLine(dictation()), eventLine(dictation())]);

  assert.equal(fs.statSync(folder).mode & 0o777, 0o700);
  assert.equal(fs.statSync(journalFile(home)).mode & 0o777, 0o600);
  assert.deepEqual(fs.readdirSync(folder), ['dictation-journal.json']);
});

test('sets an unreadable journal aside instead of overwriting it', async (t) => {
  const home = makeDataHome(t);
  const file = journalFile(home);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, '{"dictations":[{"text":"half a jour');
  const { stderr } = await runAsHost(t, home, [eventLine(dictation({ text: 'new' }))]);

  assert.deepEqual(texts(readJournal(home)), ['new']);
  const aside = fs.readdirSync(path.dirname(file)).filter((name) => name.startsWith('dictation-journal.json.unreadable-'));
  assert.equal(aside.length, 1);
  assert.equal(fs.readFileSync(path.join(path.dirname(file), aside[0]), 'utf8'), '{"dictations":[{"text":"half a jour');
  assert.match(stderr, /kept it as .*unreadable-/);
});

test('keeps a dictation whose journal write failed and journals it once writing works again', async (t) => {
  const home = makeDataHome(t);
  const file = journalFile(home);
  fs.mkdirSync(file, { recursive: true }); // a folder where the file should be: every write fails
  const host = startAsHost(t, home);
  await host.write(eventLine(dictation({ text: 'kept in memory' })));
  await waitFor(() => host.stderr().includes('could not write the journal'), 'the failed write to be reported');

  fs.rmdirSync(file);
  await waitFor(() => fs.existsSync(file), 'the retried write');
  const { code, stderr } = await host.finish();

  assert.equal(code, 0);
  assert.deepEqual(texts(readJournal(home)), ['kept in memory']);
  assert.match(stderr, /1 waiting dictation\(s\) journaled/);
});
