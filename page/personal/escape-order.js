// Escape closes exactly one layer per press, the topmost first; with none open it collapses the panel.
import { isCollapsed } from '../shared/capsule-view.js';
import { cancelEditDictItem, dictionaryEditActive } from './dictionary-view.js';
import { isRecorderListening } from './hotkey-recorder.js';
import { closeAuthGate, hideDictionary, hideHistory, hideSettings, isOpen } from './overlays.js';
import { collapseCapsule } from './panel.js';

const LAYERS = [
  { open: () => isOpen('view-auth'), close: closeAuthGate },
  { open: () => isOpen('view-history'), close: hideHistory },
  { open: () => isOpen('view-settings'), close: hideSettings },
  { open: () => isOpen('view-dictionary') && dictionaryEditActive(), close: cancelEditDictItem },
  { open: () => isOpen('view-dictionary'), close: hideDictionary },
  { open: () => !isCollapsed(), close: collapseCapsule },
];

function onEscape(event) {
  if (event.key !== 'Escape' || isRecorderListening()) return;
  const layer = LAYERS.find((l) => l.open());
  if (!layer) return;
  event.preventDefault();
  event.stopPropagation();
  layer.close();
}

export function setupEscapeKey() {
  // Capture phase, before any form field can consume the key.
  window.addEventListener('keydown', onEscape, true);
}
