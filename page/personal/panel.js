// Expanding the pill into the panel, folding the panel and collapsing back to the pill.
import { capsuleEl } from '../shared/capsule-view.js';
import { sleep } from '../shared/dom.js';
import { hostWindow, invoke } from '../shared/host.js';
import { panelSize } from '../shared/sizes.js';
import { state } from '../shared/state.js';
import { restoreRestingSize } from '../shared/ui-state.js';
import { setWindowSizeInstant } from '../shared/window-size.js';
import { hideDictionary, hideHistory, hideSettings } from './overlays.js';

/** Sizes the panel for the AI mode at once: the custom mode's prompt field makes it taller. */
export async function applyPanelSize() {
  capsuleEl().classList.toggle('custom-open', state.aiMode === 'custom');
  const size = panelSize(state.aiMode);
  await setWindowSizeInstant(size.w, size.h);
}

export async function expandCapsule() {
  state.isExpanded = true;
  // The window jumps to full size and the pill grows into the panel by CSS alone: animating the window too
  // would make the two animations fight.
  await applyPanelSize();
  capsuleEl().classList.add('expanded');
  try {
    await invoke('focus_modal_on');
  } catch {
    // Without it the panel still works with the mouse.
  }
  try {
    await hostWindow.setFocus();
  } catch {
    // The body focus below still lets keys reach the page once the window has the focus.
  }
  document.body.focus();
}

/** Folds the panel away: shared by collapsing and by delivering a dictation. */
export function foldPanel() {
  state.isExpanded = false;
  capsuleEl().classList.remove('expanded', 'custom-open');
  hideSettings();
  hideDictionary();
  hideHistory();
  // The collapsed pill must never take the focus, or a paste would not reach the other application.
  invoke('focus_modal_off').catch(() => {});
}

export async function collapseCapsule() {
  foldPanel();
  // The panel's bottom centre becomes the anchor, so the pill reappears where the panel stood.
  invoke('save_capsule_position').catch(() => {});
  await sleep(300);
  await restoreRestingSize();
}
