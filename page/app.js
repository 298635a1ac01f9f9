// The page's start-up. Each step waits for the one before; a failure is logged and ends start-up where it
// stands, keeping what was done so far.
import {
  restoreSession, setupAccountBlock, setupAuthGate, startTokenWarmup,
} from './personal/auth.js';
import './personal/dictionary-console.js';
import { loadDictionary, loadPersonalDict } from './personal/dictionary-data.js';
import { setupDictionaryTransfer } from './personal/dictionary-file.js';
import { setupDictionaryListeners } from './personal/dictionary-view.js';
import { setupEscapeKey } from './personal/escape-order.js';
import { setupHistoryListeners } from './personal/history.js';
import { setupHotkeyRecorder } from './personal/hotkey-recorder.js';
import { initUiLang } from './personal/interface-language.js';
import { loadQuarantine } from './personal/learning.js';
import { setupOverlayCloseButtons } from './personal/overlays.js';
import { loadSettings, setupSettingsControls } from './personal/settings.js';
import { setupShortcutBinding } from './personal/shortcut-binding.js';
import { setupCapsuleInput } from './pipeline/capsule-input.js';
import { warmUpMicrophone } from './pipeline/capture.js';
import { setupCapsuleDrag } from './pipeline/drag.js';
import { dictationPhase } from './pipeline/dictation.js';
import { setupErrorBarListeners } from './pipeline/error-bar.js';
import { setupHostListeners } from './pipeline/host-listeners.js';
import { setupLanguageModelNotice } from './pipeline/language-model.js';
import { setupMicrophoneChoice } from './pipeline/microphone-choice.js';
import { recorderSeam } from './pipeline/recorder-seam.js';
import { noticeDesktopSession } from './pipeline/session-notice.js';
import { loadAppConfig } from './shared/config.js';
import { toastsAskWhetherRecording } from './shared/toast.js';
import { updateHotKeyBadge } from './shared/ui-state.js';

/** Wires every control of the page once. */
export function setupEventListeners() {
  setupSettingsControls();
  // The recorder's key handler goes first so that Escape, while it listens, becomes part of the combination.
  setupHotkeyRecorder();
  setupEscapeKey();
  setupCapsuleInput();
  setupOverlayCloseButtons();
  setupErrorBarListeners();
  setupDictionaryListeners();
  setupDictionaryTransfer();
  setupHistoryListeners();
  setupAuthGate();
  setupAccountBlock();
  setupCapsuleDrag();
  setupLanguageModelNotice();
  setupMicrophoneChoice();
}

export async function init() {
  toastsAskWhetherRecording(() => dictationPhase() === 'recording');
  try {
    await loadAppConfig();
    await initUiLang();
    await loadSettings();
    await restoreSession();
    startTokenWarmup({ afterSleep: (reason) => recorderSeam.rewarm(reason) });
    setupEventListeners();
    // Until the listeners are registered, hotkey events find no one to hear them.
    await setupHostListeners();
    await setupShortcutBinding();
    updateHotKeyBadge();
    noticeDesktopSession();
    await loadDictionary();
    await loadPersonalDict();
    await loadQuarantine();
    // In the background: the page is ready for the user before the microphone is.
    Promise.resolve(warmUpMicrophone()).catch((err) => console.warn('[warm] microphone warm-up failed:', err));
  } catch (err) {
    console.error('[init] start-up stopped:', err);
  }
}

init();
