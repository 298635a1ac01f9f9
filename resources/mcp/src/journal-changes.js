// Tells listeners when the journal file has been replaced. The writer renames a new file over the old one, so the
// folder is watched rather than the file; a short poll covers file systems where watching reports nothing and the
// time before the folder exists. Runs only while someone listens.
import fs from 'node:fs';
import path from 'node:path';

const POLL_MS = 250;

export class JournalChanges {
  #file;
  #listeners = new Set();
  #folderWatcher = null;
  #poll = null;
  #lastSignature = null;

  constructor(file) {
    this.#file = file;
  }

  /** @returns {() => void} stops this listener */
  subscribe(listener) {
    this.#listeners.add(listener);
    if (this.#listeners.size === 1) this.#start();
    return () => {
      if (this.#listeners.delete(listener) && this.#listeners.size === 0) this.#stop();
    };
  }

  #start() {
    this.#lastSignature = this.#signature();
    this.#watchFolder();
    this.#poll = setInterval(() => {
      if (!this.#folderWatcher) this.#watchFolder();
      this.#check();
    }, POLL_MS);
  }

  #stop() {
    clearInterval(this.#poll);
    this.#poll = null;
    this.#folderWatcher?.close();
    this.#folderWatcher = null;
  }

  #watchFolder() {
    try {
      this.#folderWatcher = fs.watch(path.dirname(this.#file), { persistent: false }, () => this.#check());
      this.#folderWatcher.on('error', () => {
        this.#folderWatcher?.close();
        this.#folderWatcher = null;
      });
    } catch {
      this.#folderWatcher = null; // the folder does not exist yet: the poll tries again
    }
  }

  #check() {
    const signature = this.#signature();
    if (signature === this.#lastSignature) return;
    this.#lastSignature = signature;
    for (const listener of [...this.#listeners]) listener();
  }

  // Every write replaces the file, so its inode changes even when size and time look the same.
  #signature() {
    try {
      const { ino, size, mtimeMs } = fs.statSync(this.#file);
      return `${ino}:${size}:${mtimeMs}`;
    } catch {
      return 'missing';
    }
  }
}
