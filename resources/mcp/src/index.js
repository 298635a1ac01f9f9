// The agent-bridge script. The host starts it to journal dictations from event lines on standard input; an MCP
// client (an AI coding tool) starts it to read them. See role.js for how the two are told apart.
import { Journal } from './journal.js';
import { routeInput } from './role.js';
import { startHostRole } from './host-role.js';
import { startMcpRole } from './mcp-role.js';

const journal = new Journal();
routeInput(process.stdin, (role) => (role === 'mcp' ? startMcpRole(journal) : startHostRole(journal)));
