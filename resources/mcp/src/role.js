// One script, two roles, told apart by the first bytes on standard input. An MCP client sends a JSON-RPC message
// ("{", or "[" for a batch) as soon as it has started the script; the host sends event lines starting with
// "MURMELO_EVENT:", possibly much later. Until the first non-blank byte arrives neither role has anything to do,
// so the script simply waits, however long that takes.
const BLANKS = new Set([0x20, 0x09, 0x0d, 0x0a]);

export function roleFor(firstByte) {
  return firstByte === 0x7b || firstByte === 0x5b ? 'mcp' : 'host';
}

/**
 * Feeds `input` to the sink that `start(role)` returns once the role is known.
 * @param {(role: 'mcp' | 'host') => { write(chunk: Buffer): void, end(): void }} start
 */
export function routeInput(input, start) {
  let sink = null;
  input.on('data', (chunk) => {
    if (!sink) {
      const first = chunk.findIndex((byte) => !BLANKS.has(byte));
      if (first === -1) return;
      sink = start(roleFor(chunk[first]));
      chunk = chunk.subarray(first);
    }
    sink.write(chunk);
  });
  input.on('end', () => sink?.end());
}
