// Properties of the script's readers of outside input, over inputs that fast-check generates: the line splitter
// for any cutting of the byte stream, the event line for any texts and any bytes, the journal for any file content.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import fc from 'fast-check';
import { LineSplitter } from '../src/line-splitter.js';
import { EVENT_PREFIX, parseEventLine } from '../src/event-line.js';
import { Journal } from '../src/journal.js';

const RUNS = { numRuns: 300 };

/** Cuts bytes at the given positions (any order, repeats allowed) into chunks. */
function cut(bytes, positions) {
  const cuts = [...new Set(positions.map((p) => p % (bytes.length + 1)))].sort((a, b) => a - b);
  const chunks = [];
  let from = 0;
  for (const at of [...cuts, bytes.length]) {
    chunks.push(bytes.subarray(from, at));
    from = at;
  }
  return chunks;
}

test('the line splitter gives back every line whole, however the stream was cut', () => {
  const line = fc.string({ unit: 'binary' }).map((s) => s.replaceAll('\n', ''));
  fc.assert(fc.property(fc.array(line), line, fc.array(fc.nat()), (lines, tail, positions) => {
    const bytes = Buffer.from(lines.map((l) => `${l}\n`).join('') + tail);
    const splitter = new LineSplitter();
    const out = [];
    for (const chunk of cut(bytes, positions)) out.push(...splitter.push(chunk));
    assert.deepEqual(out.map((b) => b.toString()), lines);
    const rest = splitter.finish();
    assert.equal(rest === null ? '' : rest.toString(), tail);
  }), RUNS);
});

const dictation = fc.record({
  aiMode: fc.string(), appContext: fc.string(), language: fc.string(),
  rawText: fc.string({ unit: 'binary' }), text: fc.string({ unit: 'binary' }),
  durationMs: fc.maxSafeNat(),
});

test('an event line the host writes comes back as the same dictation, whatever its texts hold', () => {
  fc.assert(fc.property(dictation, fc.boolean(), (data, crlf) => {
    const line = `${EVENT_PREFIX}${JSON.stringify({ data, type: 'transcription' })}${crlf ? '\r' : ''}`;
    assert.deepEqual(parseEventLine(Buffer.from(line)), { dictation: { ...data } });
  }), RUNS);
});

test('any bytes on the event channel give a dictation or a problem, never an exception', () => {
  const json = fc.json().map((j) => Buffer.from(`${EVENT_PREFIX}${j}`));
  fc.assert(fc.property(fc.oneof(fc.uint8Array().map(Buffer.from), json), (bytes) => {
    const parsed = parseEventLine(bytes);
    assert.ok(typeof parsed.problem === 'string' || typeof parsed.dictation === 'object');
  }), RUNS);
});

test('the journal reads any file as its valid entries, and an append never loses an unreadable file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'journal-properties-'));
  // Each unreadable file is logged as it is set aside; hundreds of those lines would bury the report.
  const writeToStderr = process.stderr.write;
  process.stderr.write = () => true;
  try {
    const entry = dictation.map((d) => ({ ...d, id: 'x', receivedAt: '2026-01-01T00:00:00.000Z' }));
    const content = fc.oneof(
      fc.string({ unit: 'binary' }),
      fc.json(),
      fc.array(fc.oneof(entry, fc.anything())).map((dictations) => JSON.stringify({ dictations, version: 1 })),
    );
    let round = 0;
    fc.assert(fc.property(content, dictation, (text, added) => {
      round += 1;
      const file = path.join(dir, `journal-${round}.json`);
      fs.writeFileSync(file, text);
      const journal = new Journal(file);
      const before = journal.read();
      assert.ok(Array.isArray(before));
      journal.append([added]);
      const after = journal.read();
      assert.deepEqual(after.slice(0, -1), before.slice(-(after.length - 1) || before.length));
      assert.deepEqual({ ...after.at(-1), id: undefined, receivedAt: undefined }, { ...added, id: undefined, receivedAt: undefined });
      const aside = fs.readdirSync(dir).filter((name) => name.startsWith(`journal-${round}.json.unreadable-`));
      const wasJournal = (() => {
        try {
          const parsed = JSON.parse(text);
          return parsed?.version === 1 && Array.isArray(parsed.dictations);
        } catch {
          return false;
        }
      })();
      // An unreadable file is kept aside byte for byte; a readable one is carried over.
      if (wasJournal) assert.equal(aside.length, 0);
      else assert.deepEqual(fs.readFileSync(path.join(dir, aside[0])), Buffer.from(text));
    }), { numRuns: 150 });
  } finally {
    process.stderr.write = writeToStderr;
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
