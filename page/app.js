// The page's start-up. Each step waits for the one before; a failure is logged and ends start-up where it
// stands, keeping what was done so far.
import { loadAppConfig } from './config.js';
import './personal/auth.js';
import './personal/dictionary-data.js';
import './personal/dictionary-view.js';
import './personal/dictionary-console.js';
import './personal/history.js';
import './personal/learning.js';
import { setupEscapeKey } from './personal/escape-order.js';
import { setupHotkeyRecorder } from './personal/hotkey-recorder.js';
import { initUiLang } from './personal/interface-language.js';
import { setupOverlayCloseButtons } from './personal/overlays.js';
import { loadSettings, setupSettingsControls } from './personal/settings.js';
import './pipeline/capture.js';
import { setupCapsuleInput } from './pipeline/capsule-input.js';
import './pipeline/delivery.js';
import './pipeline/error-bar.js';
import { setupCapsuleDrag } from './pipeline/drag.js';
import { setupHostListeners } from './pipeline/host-listeners.js';
import { noticeDesktopSession } from './pipeline/session-notice.js';
import { updateHotKeyBadge } from './pipeline/ui-state.js';
import { plug } from './plug.js';

/** Wires every control of the page once. */
export function setupEventListeners() {
  setupSettingsControls();
  // The recorder's key handler goes first so that Escape, while it listens, becomes part of the combination.
  setupHotkeyRecorder();
  setupEscapeKey();
  setupCapsuleInput();
  setupOverlayCloseButtons();
  plug.setupErrorBarListeners();
  plug.setupDictionaryListeners();
  plug.setupHistoryListeners();
  plug.setupAuthListeners();
  setupCapsuleDrag();
}

export async function init() {
  try {
    await loadAppConfig();
    await initUiLang();
    await loadSettings();
    await plug.restoreSession();
    plug.startTokenWarmup();
    setupEventListeners();
    // Until the listeners are registered, hotkey events find no one to hear them.
    await setupHostListeners();
    updateHotKeyBadge();
    noticeDesktopSession();
    await plug.loadDictionary();
    await plug.loadPersonalDict();
    await plug.loadLearningQuarantine();
    // In the background: the page is ready for the user before the microphone is.
    Promise.resolve(plug.warmUpMicrophone()).catch((err) => console.warn('[warm] microphone warm-up failed:', err));
  } catch (err) {
    console.error('[init] start-up stopped:', err);
  }
}

init();
