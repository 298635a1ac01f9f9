// Opening and closing the overlays of the panel: settings, dictionary, history and the sign-in gate.
import { byId } from '../shared/dom.js';
import { focusCapsuleWindow } from '../shared/window-size.js';
import { updateAccountUI } from './auth-account.js';
import { cancelEditDictItem, dictionaryEditActive, renderDictionary } from './dictionary-view.js';
import { renderHistory } from './history.js';

export const isOpen = (viewId) => byId(viewId).classList.contains('show');
const show = (viewId) => byId(viewId).classList.add('show');
const hide = (viewId) => byId(viewId).classList.remove('show');

/** Settings come up on top of whatever was open (the tray opens them at any time): the rest is closed. */
export function showSettings() {
  hideDictionary();
  hideHistory();
  closeAuthGate();
  show('view-settings');
  updateAccountUI();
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
  renderDictionary();
  show('view-dictionary');
  focusCapsuleWindow();
}

export function hideDictionary() {
  if (dictionaryEditActive()) cancelEditDictItem();
  hide('view-dictionary');
}

export function showHistory() {
  hideSettings();
  hideDictionary();
  renderHistory();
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
