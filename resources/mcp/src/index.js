// The agent-bridge script. The host starts it to journal dictations from event lines on standard input; an MCP
// client (an AI coding tool) starts it to read them. See role.js for how the two are told apart. Only the MCP
// client's instance loads the MCP SDK: the host's instance waits for hours between dictations and so holds no
// more than it needs to journal them.
import { Journal } from './journal.js';
import { routeInput } from './role.js';
import { startHostRole } from './host-role.js';
import { deferredSink } from './deferred-sink.js';

const journal = new Journal();
routeInput(process.stdin, (role) => (role === 'mcp'
  ? deferredSink(import('./mcp-role.js').then(({ startMcpRole }) => startMcpRole(journal)))
  : startHostRole(journal)));
