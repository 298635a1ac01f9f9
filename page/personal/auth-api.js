// The authentication service's four requests, as plain HTTP (no client library). Nothing here keeps state.
import { SUPABASE_KEY, SUPABASE_URL } from '../config.js';
import { serviceMessage } from './auth-rules.js';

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

function post(path, body, { headers, signal } = {}) {
  return fetch(SUPABASE_URL.replace(/\/$/, '') + path, {
    method: 'POST',
    headers: sbAuthHeaders(headers),
    body: body === undefined ? undefined : JSON.stringify(body),
    signal,
  });
}

async function readJson(response) {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

async function refusal(response, fallback) {
  return new AuthRequestError(serviceMessage(await readJson(response), fallback), response.status);
}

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
  const response = await post('/auth/v1/otp', { email, create_user: true });
  if (!response.ok) throw await refusal(response, 'otp_failed');
}

/** Exchanges a code for { access, refresh, expiresAt }; throws AuthRequestError when refused. */
export async function requestVerify(email, code) {
  const response = await post('/auth/v1/verify', { type: 'email', email, token: code });
  if (!response.ok) throw await refusal(response, 'verify_failed');
  const fields = sessionFields(await readJson(response));
  if (!fields) throw new AuthRequestError('verify_failed', response.status);
  return fields;
}

/**
 * Exchanges a refresh token: { refused: true } when the service turns it down, { fields } for a new pair.
 * Throws when the request does not complete or its answer cannot be read (the session is then still good).
 */
export async function requestRefresh(refreshToken) {
  const response = await post('/auth/v1/token?grant_type=refresh_token', { refresh_token: refreshToken });
  if (!response.ok) return { refused: true };
  const fields = sessionFields(await readJson(response));
  if (!fields) throw new Error(`unreadable answer (HTTP ${response.status})`);
  return { fields };
}

/** Ends the session on the service; its outcome does not matter to the caller. */
export async function requestLogout(accessToken) {
  await post('/auth/v1/logout', undefined, {
    headers: { Authorization: `Bearer ${accessToken}` },
    signal: AbortSignal.timeout(LOGOUT_LIMIT_MS),
  });
}
