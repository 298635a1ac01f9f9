// The role of the instance the host starts: every valid event line on standard input becomes a journal entry.
// Nothing is written to standard output; a bad line is reported on standard error and skipped.
import { LineSplitter } from './line-splitter.js';
import { parseEventLine } from './event-line.js';
import { log } from './log.js';

/** @returns {{ write(chunk: Buffer): void, end(): void }} where the bytes of standard input go */
export function startHostRole(journal) {
  const splitter = new LineSplitter();
  let lineNumber = 0;
  // Dictations whose journal write failed; they go out with the next write instead of being dropped.
  let unsaved = [];

  log(`journaling dictations to ${journal.file}`);

  function take(lines) {
    for (const bytes of lines) {
      lineNumber += 1;
      if (bytes.length === 0 || (bytes.length === 1 && bytes[0] === 0x0d)) continue;
      const { dictation, problem } = parseEventLine(bytes);
      if (problem) log(`skipped event line ${lineNumber} (${bytes.length} bytes): ${problem}`);
      else unsaved.push(dictation);
    }
    if (unsaved.length === 0) return;
    try {
      journal.append(unsaved);
      unsaved = [];
    } catch (error) {
      log(`could not write the journal ${journal.file}: ${error.message}; ${unsaved.length} dictation(s) kept for the next try`);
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
