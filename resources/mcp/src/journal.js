// The dictation journal: the most recent dictations in one JSON file in the program's data folder. The instance
// started by the host appends to it; instances started by MCP clients read it.
import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { dataFolder } from './data-folder.js';
import { dictationProblem } from './dictation.js';
import { ensurePrivateFolder, writePrivateFileAtomically } from './private-files.js';
import { log } from './log.js';

export const JOURNAL_LIMIT = 200;
const FORMAT_VERSION = 1;

export function defaultJournalFile() {
  return path.join(dataFolder(), 'dictation-journal.json');
}

export class Journal {
  constructor(file = defaultJournalFile()) {
    this.file = file;
  }

  /** @returns {object[]} the journaled dictations, oldest first; none when the journal is missing or unreadable */
  read() {
    try {
      const { dictations, problem } = this.#load();
      if (problem) log(`the journal ${this.file} is unreadable (${problem}); it is treated as empty`);
      return dictations;
    } catch (error) {
      log(`the journal ${this.file} cannot be read (${error.message}); it is treated as empty`);
      return [];
    }
  }

  /**
   * Journals the dictations in the order given, each stamped with an id and the time it was received, and
   * keeps only the most recent JOURNAL_LIMIT. Re-reads the file first so that another writer's entries survive.
   */
  append(dictations, receivedAt = new Date()) {
    ensurePrivateFolder(path.dirname(this.file));
    const { dictations: kept, problem } = this.#load();
    if (problem) this.#setAside(problem);
    const stamped = dictations.map((dictation) => ({
      ...dictation,
      id: randomUUID(),
      receivedAt: receivedAt.toISOString(),
    }));
    const all = kept.concat(stamped).slice(-JOURNAL_LIMIT);
    writePrivateFileAtomically(this.file, JSON.stringify({ dictations: all, version: FORMAT_VERSION }) + '\n');
    return stamped;
  }

  // Throws when the file cannot be read at all; answers a problem when its content is unusable.
  #load() {
    let text;
    try {
      text = fs.readFileSync(this.file, 'utf8');
    } catch (error) {
      if (error.code === 'ENOENT') return { dictations: [] };
      throw error;
    }
    let journal;
    try {
      journal = JSON.parse(text);
    } catch {
      return { dictations: [], problem: 'not valid JSON' };
    }
    if (journal?.version !== FORMAT_VERSION || !Array.isArray(journal.dictations)) {
      return { dictations: [], problem: `not a version ${FORMAT_VERSION} journal` };
    }
    return { dictations: journal.dictations.filter(isJournalEntry) };
  }

  // An unreadable journal is moved aside rather than overwritten, so that nothing in it is lost.
  #setAside(problem) {
    const aside = `${this.file}.unreadable-${Date.now()}`;
    try {
      fs.renameSync(this.file, aside);
      log(`the journal was unreadable (${problem}); kept it as ${aside} and started a new one`);
    } catch (error) {
      log(`the journal was unreadable (${problem}) and could not be set aside: ${error.message}`);
      throw error;
    }
  }
}

function isJournalEntry(entry) {
  return dictationProblem(entry) === null && typeof entry.id === 'string' && typeof entry.receivedAt === 'string';
}
