// Capsule window sizes in page pixels, and the arithmetic around them. No DOM here.

export const SIZES = Object.freeze({
  idle: Object.freeze({ w: 80, h: 46 }),
  recording: Object.freeze({ w: 120, h: 50 }),
  expanded: Object.freeze({ w: 348, h: 462 }),
  expandedCustom: Object.freeze({ w: 348, h: 488 }),
  error: Object.freeze({ w: 286, h: 46 }),
});

export const TOAST_HEIGHT = 60;
export const TOAST_MS = 2800;

/** Width of the window a toast grows a collapsed pill to: 8 px a character plus padding, 160..300. */
export function toastWindowWidth(message) {
  const length = Array.from(String(message)).length;
  return Math.min(Math.max(length * 8 + 48, 160), 300);
}

/** The size a collapsed capsule rests at, given what it shows. */
export function restingSize({ errorShown, busy }) {
  if (errorShown) return SIZES.error;
  if (busy) return SIZES.recording;
  return SIZES.idle;
}

/** The panel's size for an AI mode. */
export function panelSize(aiMode) {
  return aiMode === 'custom' ? SIZES.expandedCustom : SIZES.expanded;
}
