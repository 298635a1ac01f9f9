// Moving the capsule window by hand: the page moves it pixel by pixel rather than by a system drag, so that it
// can keep the window on the monitor and tell a click from a drag.
import { isCollapsed } from '../shared/capsule-view.js';
import { byId } from '../shared/dom.js';
import { hostWindow, invoke } from '../shared/host.js';
import { dragBounds, dragPosition, passedThreshold } from './drag-math.js';

const OVERLAY_HEADERS = '.settings-header, .dict-header, .hist-header, .auth-header';

let press = null;
let justDragged = false;

function isHandle(target) {
  if (isCollapsed()) return Boolean(target.closest('#capsule'));
  if (target.closest('.exp-header')) return !target.closest('.exp-actions');
  if (target.closest(OVERLAY_HEADERS)) return !target.closest('.btn-close');
  return false;
}

async function readBounds() {
  try {
    const size = await hostWindow.outerSize();
    const monitor = (await hostWindow.currentMonitor()) ?? (await hostWindow.primaryMonitor());
    return dragBounds(monitor, size);
  } catch {
    return null;
  }
}

async function measure(current) {
  try {
    current.scale = await hostWindow.scaleFactor();
    current.origin = await hostWindow.outerPosition();
  } catch {
    if (press === current) press = null;
    return;
  }
  current.bounds = await readBounds();
  if (current.dragging) moveTo(current);
}

function moveTo(current) {
  if (!current.origin) return;
  const position = dragPosition(current.origin, current.dx, current.dy, current.scale, current.bounds);
  hostWindow.setPosition(position).catch(() => {});
}

function onMouseDown(event) {
  if (event.button !== 0 || !isHandle(event.target)) return;
  press = { sx: event.screenX, sy: event.screenY, dx: 0, dy: 0, dragging: false, origin: null };
  measure(press);
}

function onMouseMove(event) {
  if (!press) return;
  press.dx = event.screenX - press.sx;
  press.dy = event.screenY - press.sy;
  if (!press.dragging) {
    if (!passedThreshold(press.dx, press.dy)) return;
    press.dragging = true;
    document.body.classList.add('grabbing');
  }
  moveTo(press);
}

function onMouseUp() {
  if (!press) return;
  const { dragging } = press;
  press = null;
  if (!dragging) return;
  document.body.classList.remove('grabbing');
  invoke('save_capsule_position').catch(() => {});
  justDragged = true;
  setTimeout(() => {
    justDragged = false;
  }, 0);
}

/** The click that ends a drag must not expand the capsule or press anything. */
function swallowDragClick(event) {
  if (!justDragged) return;
  event.stopPropagation();
  event.preventDefault();
}

export function setupCapsuleDrag() {
  if (!hostWindow.canSetPosition()) {
    console.log('[drag] окно не умеет позиционироваться в физических пикселях — перетаскивание отключено');
    return;
  }
  document.addEventListener('mousedown', onMouseDown);
  window.addEventListener('mousemove', onMouseMove);
  window.addEventListener('mouseup', onMouseUp);
  byId('capsule').addEventListener('click', swallowDragClick, true);
}
