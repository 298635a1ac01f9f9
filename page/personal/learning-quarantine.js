// What a learnt pair does to the dictionary: it adds a heard form to a personal term it names, or waits in the
// quarantine until it is seen a second time and becomes an automatic personal term. No DOM here.
import { newPersonalEntry, sameForm } from './dictionary-entries.js';

export const QUARANTINE_PROMOTE_AT = 2;
export const QUARANTINE_TTL_MS = 90 * 24 * 60 * 60 * 1000;

const samePair = (entry, pair) => sameForm(entry.heard, pair.heard) && sameForm(entry.correct, pair.correct);

/** The entries still fresh at `now`: one not seen for 90 days or more is dropped (no lastSeen: seen at time 0). */
export function ageQuarantine(list, now) {
  const kept = list.filter((entry) => entry && typeof entry === 'object'
    && now - (Number.isFinite(entry.lastSeen) ? entry.lastSeen : 0) < QUARANTINE_TTL_MS);
  return { kept, dropped: list.length - kept.length };
}

/**
 * Applies learnable pairs, in text order, to the personal list and the quarantine (both changed in place).
 * Returns how many pairs were promoted to personal terms and how many wait in the quarantine.
 */
export function applyLearntPairs({ personal, quarantine, pairs, now }) {
  let promoted = 0;
  let queued = 0;
  for (const pair of pairs) {
    const known = personal.find((entry) => sameForm(entry?.correct, pair.correct));
    if (known) {
      const heard = Array.isArray(known.heard) ? known.heard : [];
      if (!heard.includes(pair.heard)) known.heard = [...heard, pair.heard];
      known.lastUsed = now;
      continue;
    }
    let entry = quarantine.find((e) => samePair(e, pair));
    if (entry) {
      entry.count = (Number.isFinite(entry.count) ? entry.count : 0) + 1;
      entry.lastSeen = now;
    } else {
      entry = { heard: pair.heard, correct: pair.correct, count: 1, lastSeen: now };
      quarantine.push(entry);
    }
    if (entry.count >= QUARANTINE_PROMOTE_AT) {
      personal.unshift(newPersonalEntry(entry.correct, [entry.heard], { source: 'auto', now }));
      quarantine.splice(quarantine.indexOf(entry), 1);
      promoted += 1;
    } else {
      queued += 1;
    }
  }
  return { promoted, queued };
}
