// The personal dictionary's file: the export object, and the import of an export file, a base dictionary file
// or a bare list of entries. Values that are not text are left out so that nothing but text reaches the list.
// No DOM here.
import { findPersonal, mergeHeard } from './dictionary-entries.js';

export const EXPORT_FILE_NAME = 'murmelo-dictionary.json';

export function exportText({ personal, disabledBase }, now) {
  const file = {
    version: 1,
    exportedAt: new Date(now).toISOString(),
    personal,
    disabledBase: [...disabledBase],
  };
  return JSON.stringify(file, null, 2);
}

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function entriesOf(parsed) {
  if (isPlainObject(parsed)) {
    if (Array.isArray(parsed.personal)) return parsed.personal;
    if (Array.isArray(parsed.entries)) return parsed.entries;
    return null;
  }
  return Array.isArray(parsed) ? parsed : null;
}

/** An element's heard forms, trimmed, each once and none empty; null when they are not text (then skipped). */
function importedHeard(heard) {
  if (heard === undefined || heard === null) return [];
  const forms = typeof heard === 'string' ? [heard] : heard;
  if (!Array.isArray(forms) || !forms.every((form) => typeof form === 'string')) return null;
  const trimmed = forms.map((form) => form.trim());
  return trimmed.filter((form, i) => form !== '' && trimmed.indexOf(form) === i);
}

function importedEntry(element, correct, heard, now) {
  return {
    correct,
    heard,
    source: element.source === 'auto' ? 'auto' : 'manual',
    disabled: element.disabled === true,
    count: Number.isFinite(element.count) ? element.count : 0,
    lastUsed: Number.isFinite(element.lastUsed) ? element.lastUsed : now,
  };
}

/**
 * Merges an import file's text into the personal list and the disabled set (both changed in place). Returns
 * { error } (a text key; nothing changed) or { added, disabledBaseChanged }.
 */
export function importDictionaryText({ personal, disabledBase }, text, now) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { error: 'toast.badJson' };
  }
  const elements = entriesOf(parsed);
  if (!elements) return { error: 'toast.noDictInFile' };
  let added = 0;
  for (const element of elements) {
    if (!isPlainObject(element) || typeof element.correct !== 'string') continue;
    const correct = element.correct.trim();
    const heard = importedHeard(element.heard);
    if (!correct || !heard) continue;
    const existing = findPersonal(personal, correct);
    if (existing) {
      mergeHeard(existing, heard);
    } else {
      personal.push(importedEntry(element, correct, heard, now));
      added += 1;
    }
  }
  const disabledList = isPlainObject(parsed) && Array.isArray(parsed.disabledBase) ? parsed.disabledBase : null;
  for (const form of disabledList ?? []) {
    if (typeof form === 'string' && form !== '') disabledBase.add(form);
  }
  return { added, disabledBaseChanged: disabledList !== null };
}
