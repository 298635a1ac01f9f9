// The capsule's own input: the pill, the header buttons, the record button and the space bar.
import { byId } from '../dom.js';
import { showDictionary, showHistory, showSettings } from '../personal/overlays.js';
import { plug } from '../plug.js';
import { state } from '../state.js';
import { collapseCapsule, expandCapsule } from './capsule.js';
import { isCollapsed } from './capsule-view.js';
import { mayStartRecording } from './recording-guard.js';

function toggleRecording() {
  if (state.isRecording) plug.stopRecording();
  else if (mayStartRecording()) plug.startRecording({ byHotkey: false });
}

function isTextEntry(el) {
  if (!el) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable;
}

function onSpace(event) {
  if (event.code !== 'Space' && event.key !== ' ') return;
  // A hotkey such as Ctrl+Shift+Space pressed while the panel has the focus must not also toggle the recording.
  if (event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
  if (isCollapsed() || isTextEntry(document.activeElement)) return;
  event.preventDefault();
  // The error bar of a failed run is no obstacle: a new recording replaces that run, as from the hotkey.
  toggleRecording();
}

/** A header button does its own job and never reaches the pill underneath. */
function onButton(id, action) {
  byId(id).addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
}

export function setupCapsuleInput() {
  byId('capsule').addEventListener('click', () => {
    if (isCollapsed()) expandCapsule();
  });
  onButton('btnClose', collapseCapsule);
  onButton('btnSettings', showSettings);
  onButton('btnHistory', showHistory);
  onButton('btnDict', showDictionary);

  const recordBtn = byId('bigRecordBtn');
  // Keeping the focus off the button means a later Space never presses it a second time.
  recordBtn.addEventListener('mousedown', (event) => event.preventDefault());
  recordBtn.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleRecording();
  });

  document.addEventListener('keydown', onSpace);
}
