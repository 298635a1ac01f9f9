// The global zone's service configuration, which the page uses until (and unless) the host reports its own.
export const DEFAULT_REGION = 'global';
export const DEFAULT_WORKER_URL = 'http://127.0.0.1:8787';
export const DEFAULT_SUPABASE_URL = 'http://127.0.0.1:54321';
export const DEFAULT_SITE_URL = 'https://murmelo.app';
export const DEFAULT_SUPABASE_KEY = 'sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT';
