// The page's settings: loading them at start-up and the controls that change and save them.
import { byId } from '../shared/dom.js';
import { getSetting, saveSetting } from '../shared/host.js';
import { state } from '../shared/state.js';
import { shownHotkey, updateHotKeyBadge } from '../shared/ui-state.js';
import { applyAccent, applyTheme } from './appearance.js';
import { setUiLang } from './interface-language.js';
import { applyPanelSize } from './panel.js';
import { setupSystemSettings } from './settings-system.js';
import { boolText, readSettings } from './settings-values.js';

// Saves are fire-and-forget: a failed save is not reported and the change holds for this run.
const save = (key, value) => {
  saveSetting(key, value).catch(() => {});
};

function syncControls() {
  for (const chip of document.querySelectorAll('.mode-btn')) {
    chip.classList.toggle('active', chip.dataset.mode === state.aiMode);
  }
  byId('customWrap').classList.toggle('show', state.aiMode === 'custom');
  byId('customInput').value = state.customPrompt;
  byId('langSelect').value = state.language;
  byId('translateLang').value = state.translateLang;
  byId('hotkeyDisplay').textContent = shownHotkey();
  byId('hotkeyModeSelect').value = state.hotkeyMode;
  byId('translateToggle').classList.toggle('on', state.translate);
  byId('translateBar').classList.toggle('on', state.translate);
  byId('techctxChip').classList.toggle('on', state.forceTechContext);
  for (const [id, key] of SWITCHES) showSwitch(id, state[key]);
}

function showSwitch(id, on) {
  byId(id).classList.toggle('on', on);
  byId(id).setAttribute('aria-checked', String(on));
}

export async function loadSettings() {
  const { values, migrated, error } = await readSettings(getSetting);
  if (migrated) save('aiMode', 'bullets');
  if (error) console.warn('Settings not loaded:', error);
  Object.assign(state, values);
  applyAccent(state.accentRgb);
  applyTheme(state.theme);
  syncControls();
}

async function chooseMode(chosen) {
  const mode = chosen.dataset.mode;
  state.aiMode = mode;
  for (const chip of document.querySelectorAll('.mode-btn')) chip.classList.toggle('active', chip === chosen);
  byId('customWrap').classList.toggle('show', mode === 'custom');
  save('aiMode', mode);
  if (state.isExpanded) await applyPanelSize();
}

function flipTranslate() {
  state.translate = !state.translate;
  byId('translateToggle').classList.toggle('on', state.translate);
  byId('translateBar').classList.toggle('on', state.translate);
  save('translate', boolText(state.translate));
}

// The settings view's switches and their keys. The paste's are read by the host at each paste: Enter with the
// per-application choices of settings.json's `enter_after_paste`.
const SWITCHES = [
  ['enterAfterPasteToggle', 'enterAfterPaste'],
  ['clipboardHistoryToggle', 'hideFromClipboardHistory'],
];

function flipSwitch(id, key) {
  state[key] = !state[key];
  showSwitch(id, state[key]);
  save(key, boolText(state[key]));
}

function flipTechContext() {
  state.forceTechContext = !state.forceTechContext;
  byId('techctxChip').classList.toggle('on', state.forceTechContext);
  save('forceTechContext', boolText(state.forceTechContext));
}

export function setupSettingsControls() {
  setupSystemSettings();
  for (const chip of document.querySelectorAll('.mode-btn')) {
    chip.addEventListener('click', () => chooseMode(chip));
  }
  byId('customInput').addEventListener('input', (e) => {
    state.customPrompt = e.target.value;
    save('customPrompt', state.customPrompt);
  });
  byId('translateToggle').addEventListener('click', flipTranslate);
  byId('translateLang').addEventListener('change', (e) => {
    state.translateLang = e.target.value;
    save('translateLang', state.translateLang);
  });
  byId('techctxChip').addEventListener('click', flipTechContext);
  for (const [id, key] of SWITCHES) byId(id).addEventListener('click', () => flipSwitch(id, key));
  byId('hotkeyModeSelect').addEventListener('change', (e) => {
    state.hotkeyMode = e.target.value;
    save('hotkeyMode', state.hotkeyMode);
    updateHotKeyBadge();
  });
  byId('langSelect').addEventListener('change', (e) => {
    state.language = e.target.value;
    save('language', state.language);
  });
  byId('uiLangSelect').addEventListener('change', (e) => setUiLang(e.target.value));
  for (const [id, theme] of [['themeDarkBtn', 'dark'], ['themeLightBtn', 'light']]) {
    byId(id).addEventListener('click', () => {
      applyTheme(theme);
      save('theme', theme);
    });
  }
  for (const swatch of byId('accentSwatches').querySelectorAll('.swatch')) {
    swatch.addEventListener('click', () => {
      state.accentRgb = swatch.dataset.rgb.replace(/\s+/g, '');
      applyAccent(state.accentRgb);
      save('accentRgb', state.accentRgb);
    });
  }
}
