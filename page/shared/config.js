// The build's service configuration as the page sees it, read from the host first thing at start-up.
import {
  DEFAULT_REGION, DEFAULT_SITE_URL, DEFAULT_SUPABASE_KEY, DEFAULT_SUPABASE_URL, DEFAULT_WORKER_URL,
} from './config-defaults.js';
import { invoke } from './host.js';
import { state } from './state.js';

export let WORKER_URL = '';
export let REGION = DEFAULT_REGION;
export let SUPABASE_URL = DEFAULT_SUPABASE_URL;
export let SUPABASE_KEY = DEFAULT_SUPABASE_KEY;

const orDefault = (value, fallback) => (typeof value === 'string' && value !== '' ? value : fallback);

export async function loadAppConfig() {
  try {
    const config = (await invoke('get_app_config')) ?? {};
    WORKER_URL = orDefault(config.workerUrl, DEFAULT_WORKER_URL);
    REGION = orDefault(config.region, DEFAULT_REGION);
    state.siteUrl = orDefault(config.siteUrl, DEFAULT_SITE_URL);
    SUPABASE_URL = orDefault(config.supabaseUrl, DEFAULT_SUPABASE_URL);
    SUPABASE_KEY = orDefault(config.supabaseKey, DEFAULT_SUPABASE_KEY);
    console.log(`[A6] регион: ${REGION}, worker: ${WORKER_URL}, supabase: ${SUPABASE_URL}`);
  } catch (err) {
    WORKER_URL = DEFAULT_WORKER_URL;
    REGION = DEFAULT_REGION;
    console.warn('[A6] get_app_config failed, используем дефолты:', err);
  }
}
