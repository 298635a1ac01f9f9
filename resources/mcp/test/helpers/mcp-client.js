// Starts the script the way an AI coding tool does, from the IDE configuration entry, and talks MCP to it.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { BUILT_SCRIPT, bridgeEnv, withTimeout } from './bridge-process.js';

/** The entry the host's setup_ide_config answers, for a script at `scriptPath`. */
export function ideEntry(scriptPath = BUILT_SCRIPT) {
  return {
    mcpServers: {
      murmelo: {
        args: [scriptPath.replaceAll('\\', '/')],
        command: 'node',
        description: 'Murmelo — голосовая диктовка для AI-агентов',
      },
    },
  };
}

/** Connects an SDK client to a server started from the entry; it is closed when the test ends. */
export async function connectFromEntry(t, dataHome, entry = ideEntry(), { cwd } = {}) {
  const { command, args } = entry.mcpServers.murmelo;
  const transport = new StdioClientTransport({ command, args, env: bridgeEnv(dataHome), cwd, stderr: 'pipe' });
  transport.stderr.resume(); // its diagnostics are not under test here
  const client = new Client({ name: 'murmelo-tests', version: '1.0.0' });
  t.after(() => client.close());
  await client.connect(transport);
  return client;
}

/**
 * Calls wait_for_dictation and resolves once the server has begun waiting, so that a dictation written next is
 * the one the call answers. `answered` is the call's result, limited to `limitMs`.
 */
export async function openWait(client, { timeoutSeconds = 30, limitMs = 20_000 } = {}) {
  let begun;
  const waitHasBegun = new Promise((resolve) => (begun = resolve));
  const answered = client.callTool({ name: 'wait_for_dictation', arguments: { timeoutSeconds } }, undefined, { onprogress: begun });
  await withTimeout(waitHasBegun, limitMs, 'the wait to begin');
  return { answered: withTimeout(answered, limitMs, 'the dictation to be handed over') };
}
