// Opening and closing the overlays of the panel: settings, dictionary, history and the sign-in gate.
// What each overlay draws is filled in by its own module through the plug seams.
import { byId } from '../dom.js';
import { focusCapsuleWindow } from '../pipeline/window-size.js';
import { plug } from '../plug.js';

export const isOpen = (viewId) => byId(viewId).classList.contains('show');
const show = (viewId) => byId(viewId).classList.add('show');
const hide = (viewId) => byId(viewId).classList.remove('show');

/** Settings come up on top of whatever was open (the tray opens them at any time): the rest is closed. */
export function showSettings() {
  hideDictionary();
  hideHistory();
  closeAuthGate();
  show('view-settings');
  plug.updateAccountUI();
  focusCapsuleWindow();
}

export function hideSettings() {
  hide('view-settings');
  settingsClosed.forEach((listener) => listener());
}

const settingsClosed = [];

/** Runs `listener` whenever the settings view closes. */
export const onSettingsClosed = (listener) => settingsClosed.push(listener);

export function showDictionary() {
  hideSettings();
  plug.renderDictionary();
  show('view-dictionary');
  focusCapsuleWindow();
}

export function hideDictionary() {
  if (plug.dictionaryEditActive()) plug.cancelDictionaryEdit();
  hide('view-dictionary');
}

export function showHistory() {
  hideSettings();
  hideDictionary();
  plug.renderHistory();
  show('view-history');
  focusCapsuleWindow();
}

export function hideHistory() {
  hide('view-history');
}

export function closeAuthGate() {
  hide('view-auth');
}

/** The close buttons in the overlays' headers. */
export function setupOverlayCloseButtons() {
  const buttons = [
    ['btnSettingsClose', hideSettings], ['btnDictClose', hideDictionary],
    ['btnHistoryClose', hideHistory], ['btnAuthClose', closeAuthGate],
  ];
  for (const [id, close] of buttons) {
    byId(id).addEventListener('click', (event) => {
      event.stopPropagation();
      close();
    });
  }
}
