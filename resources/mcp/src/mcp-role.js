// The role of an instance started by an MCP client: MCP over standard input and output.
import { PassThrough } from 'node:stream';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { createDictationServer } from './dictation-server.js';
import { JournalChanges } from './journal-changes.js';
import { log } from './log.js';

/** @returns {{ write(chunk: Buffer): void, end(): void }} where the bytes of standard input go */
export function startMcpRole(journal) {
  const input = new PassThrough();
  const server = createDictationServer(journal, new JournalChanges(journal.file));
  server.server.onerror = (error) => log(`protocol error: ${error.message}`);
  // A client that has gone away closes our standard output; stop rather than die on the broken pipe.
  process.stdout.on('error', () => server.close());
  server.connect(new StdioServerTransport(input, process.stdout)).catch((error) => {
    log(`could not start the MCP server: ${error.message}`);
    process.exitCode = 1;
  });
  log(`serving the dictations of ${journal.file} over MCP`);
  return {
    write(chunk) {
      input.write(chunk);
    },
    end() {
      // Closing at once would drop the messages still on their way through `input` (all of them, when the
      // client's last bytes and the end of its input come together); close once the transport has read them.
      input.once('end', () => server.close());
      input.end();
    },
  };
}
