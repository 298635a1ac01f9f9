// The program's per-user data folder, shared with the host: %APPDATA%\com.tolvar.voice on Windows,
// $XDG_DATA_HOME/com.tolvar.voice (by default ~/.local/share/com.tolvar.voice) elsewhere.
import os from 'node:os';
import path from 'node:path';

const APP_ID = 'com.tolvar.voice';

export function dataFolder(env = process.env, platform = process.platform) {
  if (platform === 'win32') {
    return path.win32.join(env.APPDATA || path.win32.join(os.homedir(), 'AppData', 'Roaming'), APP_ID);
  }
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  const xdg = env.XDG_DATA_HOME;
  const base = xdg && path.posix.isAbsolute(xdg) ? xdg : path.posix.join(os.homedir(), '.local', 'share');
  return path.posix.join(base, APP_ID);
}
