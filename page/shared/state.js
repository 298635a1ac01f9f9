// The page's one state record. Each field is written only by the module that owns its meaning; the others read.
import { DEFAULT_SITE_URL } from './config-defaults.js';

export const state = {
  isExpanded: false,
  hotkeyHeld: false,
  aiMode: 'clean',
  language: '',
  translate: false,
  translateLang: 'en',
  hotkey: 'Ctrl+Shift+Space',
  // The trigger a desktop that binds the shortcuts itself gave dictation ('' for none); null where it does not.
  boundHotkey: null,
  customPrompt: '',
  forceTechContext: false,
  enterAfterPaste: false,
  hotkeyMode: 'hold',
  hideFromClipboardHistory: true,
  microphone: '',
  microphoneName: '',
  micWarmed: false,
  lastInserted: '',
  accentRgb: '255,122,26',
  theme: 'dark',
  uiLang: 'en',
  siteUrl: DEFAULT_SITE_URL,
  session: null,
  _authEmail: '',
  perfHotkeyT0: null,
  perfP0: null,
};
