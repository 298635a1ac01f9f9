// Waits for a dictation that was not in the journal when the wait began.
/**
 * @param {import('./journal.js').Journal} journal
 * @param {import('./journal-changes.js').JournalChanges} changes
 * @returns {Promise<object | null>} the first new dictation, or null after `timeoutMs` or an abort
 */
export function nextDictation(journal, changes, timeoutMs, signal) {
  const known = new Set(journal.read().map((dictation) => dictation.id));
  return new Promise((resolve) => {
    let timer = null;
    let unsubscribe = () => {};
    const finish = (dictation) => {
      clearTimeout(timer);
      unsubscribe();
      signal?.removeEventListener('abort', onAbort);
      resolve(dictation);
    };
    const onAbort = () => finish(null);
    const look = () => {
      const fresh = journal.read().find((dictation) => !known.has(dictation.id));
      if (fresh) finish(fresh);
    };
    if (signal?.aborted) return finish(null);
    signal?.addEventListener('abort', onAbort);
    timer = setTimeout(() => finish(null), timeoutMs);
    unsubscribe = changes.subscribe(look);
    // A dictation journaled between the first read and the subscription would otherwise go unnoticed.
    look();
  });
}
