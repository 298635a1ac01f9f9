// The sign-in's small rules: the address check, the service's error texts, the code cells' filling and the
// account page's address. No DOM here, so Node can test it.

export const CODE_LENGTH = 6;

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The address as it is sent: without surrounding white space, in lower case. */
export const normalizeEmail = (text) => String(text ?? '').trim().toLowerCase();

/** Something, "@", something, ".", something; none of them holding white space or "@". */
export const isValidEmail = (s) => EMAIL_PATTERN.test(String(s ?? ''));

/** The message of a refused request: the first non-empty of the answer's descriptive fields, else the fallback. */
export function serviceMessage(body, fallback) {
  if (body === null || typeof body !== 'object') return fallback;
  for (const field of ['error_description', 'msg', 'error']) {
    const value = body[field];
    if (typeof value === 'string' && value !== '') return value;
  }
  return fallback;
}

/** Whether a failed send or verify was the service's rate limit. */
export const isRateLimited = (err) => err?.status === 429 || /rate/i.test(String(err?.message ?? ''));

/**
 * The code cells after a paste or an autofill: the text's digits, one per cell from `start`, up to the last cell;
 * the cells beyond the digits keep what they held.
 */
export function fillDigits(values, text, start = 0) {
  const next = [...values];
  const digits = String(text ?? '').replace(/\D/g, '');
  for (let i = 0; i < digits.length && start + i < next.length; i += 1) next[start + i] = digits[i];
  return next;
}

/** A cell's text after typing: the last digit typed, or nothing. */
export const lastDigit = (text) => String(text ?? '').replace(/\D/g, '').slice(-1);

/** Whether every cell holds a digit. */
export const isCodeComplete = (values) => values.length === CODE_LENGTH && values.every((v) => /^\d$/.test(v));

/** The cell to focus after a paste: the first empty one, or the last when all are filled. */
export function cellAfterFill(values) {
  const empty = values.findIndex((v) => v === '');
  return empty === -1 ? values.length - 1 : empty;
}

/** The maker's account page under the site's address (one trailing "/" of the site dropped). */
export const accountUrl = (siteUrl) => `${String(siteUrl).replace(/\/$/, '')}/account`;
