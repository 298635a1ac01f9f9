// A time limit for one request. It runs on the page's own timers, so that a test clock can move it, and it ends
// the wait even when the work does not listen to its abort signal (a body that stalls halfway, for instance).

/** The request did not finish within its limit; the caller treats it as a network failure of that step. */
export class TimeLimitError extends Error {
  constructor(ms) {
    super(`no answer within ${ms} ms`);
    this.name = 'TimeLimitError';
    this.limitMs = ms;
  }
}

/**
 * Runs `work(signal)` and settles as it does, or rejects with TimeLimitError once `ms` have passed; the signal is
 * aborted then, so that a fetch given it stops sending and reading.
 */
export function withinLimit(ms, work) {
  const controller = new AbortController();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      controller.abort();
      reject(new TimeLimitError(ms));
    }, ms);
    Promise.resolve()
      .then(() => work(controller.signal))
      .then(resolve, reject)
      .finally(() => clearTimeout(timer));
  });
}

export const isTimeLimit = (err) => err?.name === 'TimeLimitError';
