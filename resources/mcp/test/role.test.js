import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PassThrough } from 'node:stream';
import { routeInput } from '../src/role.js';

test('the first non-blank byte decides the role, however long it takes to come', () => {
  for (const [name, chunks, role] of [
    ['an MCP request', ['{"jsonrpc":"2.0"}\n'], 'mcp'],
    ['an MCP batch', ['[{"jsonrpc":"2.0"}]\n'], 'mcp'],
    ['an event line', ['MURMELO_EVENT:{}\n'], 'host'],
    ['blank chunks first', ['\n', ' \r\n', '\tMURMELO_EVENT:{}\n'], 'host'],
    ['anything else goes to the host role, which reports it', ['hello\n'], 'host'],
  ]) {
    const input = new PassThrough();
    const roles = [];
    const received = [];
    routeInput(input, (chosen) => {
      roles.push(chosen);
      return { write: (chunk) => received.push(String(chunk)), end: () => received.push('<end>') };
    });
    for (const chunk of chunks) input.emit('data', Buffer.from(chunk));
    input.emit('end');
    assert.deepEqual(roles, [role], name);
    assert.equal(received.join(''), `${chunks.join('').trimStart()}<end>`, name);
  }
});
