// Picks the dictations an agent asked for: newest first, at most `limit`, optionally only those received after a time.
export function recentDictations(dictations, { limit, since }) {
  let chosen = dictations;
  if (since !== undefined) {
    const after = Date.parse(since);
    if (Number.isNaN(after)) {
      throw new Error(`"since" must be a date and time such as 2026-01-31T09:30:00Z, not ${JSON.stringify(since)}`);
    }
    chosen = chosen.filter((dictation) => Date.parse(dictation.receivedAt) > after);
  }
  return chosen.slice(-limit).reverse();
}
