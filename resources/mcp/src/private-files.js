// Files only their owner may read, replaced atomically so that a crash leaves either the old or the new content.
import fs from 'node:fs';
import path from 'node:path';
import { randomBytes } from 'node:crypto';

const isWindows = process.platform === 'win32';

/** Creates the folder owner-only, and takes group and other access away from an existing one. */
export function ensurePrivateFolder(folder) {
  fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  if (isWindows) return; // the per-user profile folder already keeps other users out
  if ((fs.statSync(folder).mode & 0o077) !== 0) fs.chmodSync(folder, 0o700);
}

function processIsGone(pid) {
  if (!Number.isSafeInteger(pid) || pid <= 0 || pid === process.pid) return false;
  try {
    process.kill(pid, 0);
    return false;
  } catch (error) {
    return error.code === 'ESRCH';
  }
}

const swept = new Set();

// A process killed between writing its temporary file and the rename leaves that file behind. The first write of
// a file in this process removes those of processes that no longer run; a live writer's temporary is never touched.
function removeStaleTemporaries(folder, file) {
  if (swept.has(file)) return;
  swept.add(file);
  const prefix = `.${path.basename(file)}.`;
  let names = [];
  try {
    names = fs.readdirSync(folder);
  } catch {
    return;
  }
  for (const name of names) {
    if (!name.startsWith(prefix) || !name.endsWith('.tmp')) continue;
    if (processIsGone(Number(name.slice(prefix.length).split('.')[0]))) fs.rmSync(path.join(folder, name), { force: true });
  }
}

/** Writes a temporary file beside the target, flushes it to disk, then renames it over the target. */
export function writePrivateFileAtomically(file, text) {
  const folder = path.dirname(file);
  removeStaleTemporaries(folder, file);
  const temporary = path.join(folder, `.${path.basename(file)}.${process.pid}.${randomBytes(6).toString('hex')}.tmp`);
  try {
    const fd = fs.openSync(temporary, 'wx', 0o600);
    try {
      fs.writeFileSync(fd, text);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temporary, file);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  syncFolder(folder);
}

// Makes the rename itself durable. Windows cannot open a folder for this; NTFS journals the rename instead.
function syncFolder(folder) {
  if (isWindows) return;
  const fd = fs.openSync(folder, 'r');
  try {
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}
