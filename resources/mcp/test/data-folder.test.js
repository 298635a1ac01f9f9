import { test } from 'node:test';
import assert from 'node:assert/strict';
import os from 'node:os';
import { dataFolder } from '../src/data-folder.js';

test('the data folder is the program\'s per-user folder on each system', () => {
  const home = os.homedir();
  for (const [name, env, platform, expected] of [
    ['Linux with XDG_DATA_HOME', { XDG_DATA_HOME: '/data/me' }, 'linux', '/data/me/com.tolvar.voice'],
    ['Linux without it', {}, 'linux', `${home}/.local/share/com.tolvar.voice`],
    ['Linux with a relative one, which must be ignored', { XDG_DATA_HOME: 'data' }, 'linux', `${home}/.local/share/com.tolvar.voice`],
    ['Windows', { APPDATA: 'C:\\Users\\me\\AppData\\Roaming' }, 'win32', 'C:\\Users\\me\\AppData\\Roaming\\com.tolvar.voice'],
  ]) {
    assert.equal(dataFolder(env, platform), expected, name);
  }
});
