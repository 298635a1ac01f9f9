// The authentication service's four requests, as plain HTTP (no client library). Nothing here keeps state.
import { SUPABASE_KEY, SUPABASE_URL } from '../shared/config.js';
import { withinLimit } from '../shared/time-limit.js';
import { serviceMessage } from './auth-rules.js';

/** How long a code request, a verification or a renewal may take before it counts as not having arrived. */
const REQUEST_LIMIT_MS = 15000;
/** How long a sign-out waits for the service before the local session is cleared regardless. */
const LOGOUT_LIMIT_MS = 5000;

/** A refused send or verify: the service's message (never shown, only tested for the rate limit) and status. */
export class AuthRequestError extends Error {
  constructor(message, status) {
    super(message);
    this.name = 'AuthRequestError';
    this.status = status;
  }
}

/** The headers every request carries; `extra` replaces them by name. */
export function sbAuthHeaders(extra = {}) {
  return {
    apikey: SUPABASE_KEY,
    Authorization: `Bearer ${SUPABASE_KEY}`,
    'Content-Type': 'application/json',
    ...extra,
  };
}

/**
 * POSTs to the service and reads the whole answer within the limit; resolves to { ok, status, body } (the body
 * parsed, or null when it is not JSON). Rejects when the request does not complete in time.
 */
function post(path, body, { headers, limitMs = REQUEST_LIMIT_MS } = {}) {
  return withinLimit(limitMs, async (signal) => {
    const response = await fetch(SUPABASE_URL.replace(/\/$/, '') + path, {
      method: 'POST',
      headers: sbAuthHeaders(headers),
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    let parsed = null;
    try {
      parsed = await response.json();
    } catch (err) {
      // A body cut off by the limit is a failure of the request; one that is simply not JSON is no body.
      if (signal.aborted) throw err;
    }
    return { ok: response.ok, status: response.status, body: parsed };
  });
}

const refusal = (answer, fallback) => new AuthRequestError(serviceMessage(answer.body, fallback), answer.status);

/** A server failure or the rate limit: the service could not judge the token, which is then still good. */
const isServiceFault = (status) => status >= 500 || status === 429;

/** The token fields of a session answer, or null when the answer holds no usable pair. */
function sessionFields(body) {
  const access = body?.access_token;
  const refresh = body?.refresh_token;
  if (typeof access !== 'string' || access === '' || typeof refresh !== 'string' || refresh === '') return null;
  const expiresAt = Number.isSafeInteger(body.expires_at) && body.expires_at > 0 ? body.expires_at : 0;
  return { access, refresh, expiresAt };
}

/** Asks for a code by e-mail (an unknown address gets an account); throws AuthRequestError when refused. */
export async function requestCode(email) {
  const answer = await post('/auth/v1/otp', { email, create_user: true });
  if (!answer.ok) throw refusal(answer, 'otp_failed');
}

/** Exchanges a code for { access, refresh, expiresAt }; throws AuthRequestError when refused. */
export async function requestVerify(email, code) {
  const answer = await post('/auth/v1/verify', { type: 'email', email, token: code });
  if (!answer.ok) throw refusal(answer, 'verify_failed');
  const fields = sessionFields(answer.body);
  if (!fields) throw new AuthRequestError('verify_failed', answer.status);
  return fields;
}

/**
 * Exchanges a refresh token: { refused: true } when the service turns it down, { fields } for a new pair.
 * Throws when the request does not complete in time, the service fails (5xx) or limits the rate (429), or its
 * answer cannot be read: the session is then still good.
 */
export async function requestRefresh(refreshToken) {
  const answer = await post('/auth/v1/token?grant_type=refresh_token', { refresh_token: refreshToken });
  if (isServiceFault(answer.status)) throw new Error(`service fault (HTTP ${answer.status})`);
  if (!answer.ok) return { refused: true };
  const fields = sessionFields(answer.body);
  if (!fields) throw new Error(`unreadable answer (HTTP ${answer.status})`);
  return { fields };
}

/** Ends the session on the service; its outcome does not matter to the caller. */
export async function requestLogout(accessToken) {
  await post('/auth/v1/logout', undefined, {
    headers: { Authorization: `Bearer ${accessToken}` },
    limitMs: LOGOUT_LIMIT_MS,
  });
}
