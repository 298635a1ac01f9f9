// The script's diagnostics. Standard output is never used for them: the host does not read it, and an MCP
// client reads only protocol messages there. Dictated texts are never logged.
export function log(message) {
  process.stderr.write(`[mcp] ${message}\n`);
}
