// The script as an MCP client starts it: an SDK client over a real stdio transport, started from the IDE entry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ResourceUpdatedNotificationSchema } from '@modelcontextprotocol/sdk/types.js';
import { BUILT_SCRIPT, dictation, eventLine, makeDataHome, readJournal, runAsHost, startAsHost, withTimeout } from './helpers/bridge-process.js';
import { connectFromEntry, ideEntry, openWait } from './helpers/mcp-client.js';

const LATEST = 'murmelo://dictations/latest';
const tricky = 'Привет, "мир"!\nНовая строка — и \'кавычки\' «ёлочки» \\ 🎙️';

// One write, so that the host instance journals them all at once.
async function dictate(t, home, texts) {
  await runAsHost(t, home, [texts.map((text) => eventLine(dictation({ text }))).join('')]);
}

test('an IDE entry pointing at an installed copy of dist starts a working server from any folder', async (t) => {
  // Only dist/ is installed beside the program: no node_modules, no package.json above it.
  const home = makeDataHome(t);
  const installed = path.join(home, 'Murmelo', 'resources', 'mcp', 'dist');
  fs.cpSync(path.dirname(BUILT_SCRIPT), installed, { recursive: true });
  await dictate(t, home, [tricky]);

  const client = await connectFromEntry(t, home, ideEntry(path.join(installed, 'index.js')), { cwd: home });
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name).sort(), ['get_recent_dictations', 'wait_for_dictation']);
  const { resources } = await client.listResources();
  assert.deepEqual(resources.map((resource) => resource.uri), [LATEST]);
  const result = await client.callTool({ name: 'get_recent_dictations', arguments: { limit: 1 } });
  assert.deepEqual(result.content, [{ type: 'text', text: tricky }]);
});

test('get_recent_dictations answers the newest first, exactly as dictated', async (t) => {
  const home = makeDataHome(t);
  await dictate(t, home, ['one', tricky, 'three']);
  const client = await connectFromEntry(t, home);

  for (const [name, args, expected] of [
    ['the default limit covers them all', {}, ['three', tricky, 'one']],
    ['a limit takes the newest', { limit: 2 }, ['three', tricky]],
    ['a time before all of them', { since: '2000-01-01T00:00:00Z' }, ['three', tricky, 'one']],
    ['a time after all of them', { since: '2999-01-01T00:00:00Z' }, []],
  ]) {
    await t.test(name, async () => {
      const { content, structuredContent, isError } = await client.callTool({ name: 'get_recent_dictations', arguments: args });
      assert.equal(isError, undefined);
      assert.deepEqual(structuredContent.dictations.map((entry) => entry.text), expected);
      const shown = expected.length > 0 ? expected : ['No dictations yet.'];
      assert.deepEqual(content, shown.map((text) => ({ type: 'text', text })));
    });
  }

  await t.test('each dictation carries all its members', async () => {
    const { structuredContent } = await client.callTool({ name: 'get_recent_dictations', arguments: { limit: 1 } });
    const [latest] = readJournal(home).slice(-1);
    assert.deepEqual(structuredContent.dictations, [latest]);
  });

  await t.test('since is exclusive: only dictations received after it', async () => {
    const [latest] = readJournal(home).slice(-1);
    await dictate(t, home, ['four']);
    const { structuredContent } = await client.callTool({ name: 'get_recent_dictations', arguments: { since: latest.receivedAt } });
    assert.deepEqual(structuredContent.dictations.map((entry) => entry.text), ['four']);
  });
});

test('bad arguments get a clear tool error', async (t) => {
  const home = makeDataHome(t);
  const client = await connectFromEntry(t, home);
  for (const [name, tool, args, message] of [
    ['a since that is no time', 'get_recent_dictations', { since: 'yesterday-ish' }, /"since" must be a date and time/],
    ['a limit of 0', 'get_recent_dictations', { limit: 0 }, /limit/],
    ['a limit above the journal bound', 'get_recent_dictations', { limit: 201 }, /limit/],
    ['a negative timeout', 'wait_for_dictation', { timeoutSeconds: -1 }, /timeoutSeconds/],
  ]) {
    await t.test(name, async () => {
      const result = await client.callTool({ name: tool, arguments: args });
      assert.equal(result.isError, true);
      assert.match(result.content[0].text, message);
    });
  }
});

test('wait_for_dictation returns a dictation that the host journals while the call is open', async (t) => {
  const home = makeDataHome(t);
  await dictate(t, home, ['old one']);
  const client = await connectFromEntry(t, home);
  const host = startAsHost(t, home);

  const { answered } = await openWait(client);
  // The answer must be the dictation written while the call is open, not the one already journaled.
  await host.write(eventLine(dictation({ text: tricky, language: 'ru', durationMs: 0 })));
  const { content, structuredContent } = await answered;

  assert.deepEqual(content, [{ type: 'text', text: tricky }]);
  assert.equal(structuredContent.dictation.language, 'ru');
  assert.equal(structuredContent.dictation.durationMs, 0);
  assert.equal((await host.finish()).code, 0);
});

test('wait_for_dictation returns no dictation when the timeout passes first', async (t) => {
  const home = makeDataHome(t);
  await dictate(t, home, ['already there']);
  const client = await connectFromEntry(t, home);
  const { content, structuredContent } = await client.callTool({ name: 'wait_for_dictation', arguments: { timeoutSeconds: 0.3 } });
  assert.deepEqual(structuredContent, { dictation: null });
  assert.match(content[0].text, /^No dictation arrived within 0\.3 s\.$/);
});

test('the latest-dictation resource holds the newest text and tells subscribers when it changes', async (t) => {
  const home = makeDataHome(t);
  const client = await connectFromEntry(t, home);
  const read = async () => (await client.readResource({ uri: LATEST })).contents;

  assert.deepEqual(await read(), [{ uri: LATEST, mimeType: 'text/plain', text: '' }]);

  const updated = new Promise((resolve) => client.setNotificationHandler(ResourceUpdatedNotificationSchema, (n) => resolve(n.params.uri)));
  await client.subscribeResource({ uri: LATEST });
  await dictate(t, home, ['first', tricky]);
  assert.equal(await withTimeout(updated, 20_000, 'the resource-updated notification'), LATEST);
  assert.deepEqual(await read(), [{ uri: LATEST, mimeType: 'text/plain', text: tricky }]);
});
