import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { writePrivateFileAtomically } from '../src/private-files.js';

test('the first write of a file removes the temporaries of killed writers, and keeps a live writer\'s', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'private-files-'));
  try {
    const file = path.join(dir, 'dictation-journal.json');
    const gonePid = spawnSync(process.execPath, ['-e', '']).pid;
    const stale = `.dictation-journal.json.${gonePid}.a1b2c3.tmp`;
    const live = `.dictation-journal.json.${process.ppid}.d4e5f6.tmp`;
    const others = ['.other.json.1.x.tmp', '.dictation-journal.json.notapid.tmp', 'dictation-journal.json.unreadable-1'];
    for (const name of [stale, live, ...others]) fs.writeFileSync(path.join(dir, name), '{}');
    writePrivateFileAtomically(file, '{"version":1}\n');
    assert.equal(fs.readFileSync(file, 'utf8'), '{"version":1}\n');
    assert.deepEqual(fs.readdirSync(dir).sort(), [live, ...others, 'dictation-journal.json'].sort());
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
