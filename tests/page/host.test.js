// The page's door to the host turns the bridge's error answers into typed errors whose text stays the host's own.
import assert from 'node:assert/strict';
import { afterEach, describe, it } from 'node:test';
import { HostError, invoke } from '../../page/shared/host.js';

const failingWith = (thrown) => {
  globalThis.__MURMELO__ = { invoke: async () => { throw thrown; } };
};

describe('host commands that fail', () => {
  afterEach(() => { delete globalThis.__MURMELO__; });

  const cases = [
    ['an error answer keeps its code and message',
      { code: 'microphone-refused', message: 'microphone access refused: Access denied' },
      'microphone-refused', 'microphone access refused: Access denied'],
    ['a bridge error keeps its own code', { code: 'unknown-command', message: 'unknown command: x' },
      'unknown-command', 'unknown command: x'],
    ['a plain text from an older bridge is a plain failure', 'clipboard set: busy', 'failed', 'clipboard set: busy'],
    ['an Error thrown by the bridge is a plain failure with its message', new Error('host bridge gone'), 'failed',
      'host bridge gone'],
  ];
  for (const [name, thrown, code, message] of cases) {
    it(name, async () => {
      failingWith(thrown);
      const err = await invoke('write_clipboard', { text: 'a' }).then(() => null, (e) => e);
      assert.ok(err instanceof HostError);
      assert.equal(err.code, code);
      assert.equal(err.message, message);
      // Interpolated into a toast or a log line, it reads as the host's text alone.
      assert.equal(String(err), message);
      assert.equal(`${err}`, message);
    });
  }

  it('resolves with the answer when the command succeeds', async () => {
    globalThis.__MURMELO__ = { invoke: async (command, args) => ({ command, args }) };
    assert.deepEqual(await invoke('get_setting', { key: 'theme' }), { command: 'get_setting', args: { key: 'theme' } });
  });
});
