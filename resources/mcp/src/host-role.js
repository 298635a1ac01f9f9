// The role of the instance the host starts: every valid event line on standard input becomes a journal entry.
// Nothing is written to standard output; a bad line is reported on standard error and skipped.
import { LineSplitter } from './line-splitter.js';
import { parseEventLine } from './event-line.js';
import { log } from './log.js';

const RETRY_MS = 1000;

/** @returns {{ write(chunk: Buffer): void, end(): void }} where the bytes of standard input go */
export function startHostRole(journal) {
  const splitter = new LineSplitter();
  let lineNumber = 0;
  // Dictations not journaled yet. A failed write keeps them here and tries again shortly, so a passing fault
  // (a full disk, a file held open by another program) costs no dictation.
  let unsaved = [];
  let retry = null;
  let failing = false;

  log(`journaling dictations to ${journal.file}`);

  function take(lines) {
    for (const bytes of lines) {
      lineNumber += 1;
      if (bytes.length === 0 || (bytes.length === 1 && bytes[0] === 0x0d)) continue;
      const { dictation, problem } = parseEventLine(bytes);
      if (problem) log(`skipped event line ${lineNumber} (${bytes.length} bytes): ${problem}`);
      else unsaved.push(dictation);
    }
    save();
  }

  function save() {
    clearTimeout(retry);
    retry = null;
    if (unsaved.length === 0) return;
    try {
      journal.append(unsaved);
      if (failing) log(`the journal is writable again; ${unsaved.length} waiting dictation(s) journaled`);
      unsaved = [];
      failing = false;
    } catch (error) {
      if (!failing) log(`could not write the journal ${journal.file}: ${error.message}; trying again every ${RETRY_MS / 1000} s`);
      failing = true;
      // Unreferenced: once the input has ended, nothing should keep the script alive.
      retry = setTimeout(save, RETRY_MS).unref();
    }
  }

  return {
    write(chunk) {
      take(splitter.push(chunk));
    },
    end() {
      const rest = splitter.finish();
      take(rest ? [rest] : []);
      if (unsaved.length > 0) log(`${unsaved.length} dictation(s) could not be journaled before the input ended`);
    },
  };
}
