// Window-drag arithmetic in physical pixels. No DOM here.

export const DRAG_THRESHOLD = 4;

/** A press becomes a drag only once the pointer has moved more than the threshold on either axis. */
export function passedThreshold(dx, dy) {
  return Math.abs(dx) > DRAG_THRESHOLD || Math.abs(dy) > DRAG_THRESHOLD;
}

/**
 * Where the window may go on a monitor: anywhere on the monitor horizontally, and vertically down to the bottom
 * of the work area (which leaves out the taskbar). Null when the monitor is unknown: the drag is then unbounded.
 */
export function dragBounds(monitor, windowSize) {
  if (!monitor?.position || !monitor?.size || !windowSize) return null;
  const area = monitor.workArea?.position && monitor.workArea?.size ? monitor.workArea : monitor;
  const minX = monitor.position.x;
  const minY = monitor.position.y;
  const maxX = Math.max(minX, monitor.position.x + monitor.size.width - windowSize.width);
  const maxY = Math.max(minY, area.position.y + area.size.height - windowSize.height);
  return { minX, minY, maxX, maxY };
}

/** The window's new position for a pointer movement (page pixels) from the press. */
export function dragPosition(start, dx, dy, scale, bounds) {
  let x = Math.round(start.x + dx * scale);
  let y = Math.round(start.y + dy * scale);
  if (bounds) {
    x = Math.min(Math.max(x, bounds.minX), bounds.maxX);
    y = Math.min(Math.max(y, bounds.minY), bounds.maxY);
  }
  return { x, y };
}
