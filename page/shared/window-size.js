// Size and focus requests for the capsule window. The host keeps the window's bottom centre at the anchor.
import { hostWindow, invoke } from './host.js';

/** Animated resize; resolves once the host has accepted it (the animation runs on the host's side). */
export async function setWindowSize(width, height, duration = 300) {
  try {
    await invoke('animate_resize_window', { width, height, durationMs: duration });
  } catch (err) {
    console.warn('resize failed', err);
  }
}

/** Instant resize. */
export async function setWindowSizeInstant(width, height) {
  try {
    await invoke('resize_window', { width, height });
  } catch (err) {
    console.warn('resize failed', err);
  }
}

/** Asks the shell to give the capsule window the keyboard focus; an overlay never depends on it. */
export async function focusCapsuleWindow() {
  try {
    await hostWindow.setFocus();
  } catch {
    // The overlay works without the focus; the user can click into it.
  }
}
