// The six code cells: one digit each, moving along as the user types, deletes, uses the arrows or pastes.
import { byId } from '../shared/dom.js';
import { cellAfterFill, fillDigits, isCodeComplete, lastDigit } from './auth-rules.js';

const SHAKE_MS = 400;
const FOCUS_TRIES_MS = [0, 50, 150, 300];

const cells = () => [...byId('authOtp').querySelectorAll('.otp-cell')];

let pendingTries = [];

/**
 * Focuses a field, and tries again at 50, 150 and 300 ms: right after the window's focus changed, the web view
 * does not always give the field the focus at the first try. Once a try has landed the rest are dropped, so they
 * never pull the focus back from a cell the user has typed on to; a newer call replaces the older tries.
 */
export function authFocusInput(element) {
  for (const timer of pendingTries) clearTimeout(timer);
  let landed = false;
  const tryFocus = () => {
    if (landed) return;
    element.focus();
    landed = document.activeElement === element && document.hasFocus();
  };
  pendingTries = FOCUS_TRIES_MS.map((delay) => setTimeout(tryFocus, delay));
}

function focusAndSelect(cell) {
  cell.focus();
  cell.select();
}

function setCell(cell, digit) {
  cell.value = digit;
  cell.classList.toggle('filled', digit !== '');
}

/** The code as typed: the cells' contents in order. */
export const otpGetCode = () => cells().map((cell) => cell.value).join('');

export function otpClear() {
  for (const cell of cells()) setCell(cell, '');
}

/** Fills the cells from `start` with the text's digits, one per cell; cells beyond them keep their digit. */
export function otpFill(text, start = 0) {
  const all = cells();
  const values = fillDigits(all.map((cell) => cell.value), text, start);
  all.forEach((cell, i) => setCell(cell, values[i]));
}

/** Shakes the cells red for a moment. */
export function otpMarkError() {
  const box = byId('authOtp');
  box.classList.add('error');
  setTimeout(() => box.classList.remove('error'), SHAKE_MS);
}

const isComplete = () => isCodeComplete(cells().map((cell) => cell.value));

/** Wires the cells once; `verify` runs when all six hold a digit or Enter is pressed. */
export function setupOtpInput(verify) {
  const all = cells();
  all.forEach((cell, i) => {
    const previous = all[i - 1];
    const next = all[i + 1];
    cell.addEventListener('input', () => {
      setCell(cell, lastDigit(cell.value));
      if (cell.value && next) focusAndSelect(next);
      if (isComplete()) verify();
    });
    cell.addEventListener('keydown', (event) => {
      if (event.key === 'Backspace' && cell.value === '' && previous) {
        event.preventDefault();
        setCell(previous, '');
        previous.focus();
      } else if (event.key === 'ArrowLeft' && previous) {
        event.preventDefault();
        focusAndSelect(previous);
      } else if (event.key === 'ArrowRight' && next) {
        event.preventDefault();
        focusAndSelect(next);
      } else if (event.key === 'Enter') {
        event.preventDefault();
        verify();
      }
    });
    cell.addEventListener('paste', (event) => {
      event.preventDefault();
      otpFill(event.clipboardData?.getData('text') ?? '', 0);
      focusAndSelect(all[cellAfterFill(all.map((c) => c.value))]);
      if (isComplete()) verify();
    });
    cell.addEventListener('mousedown', () => setTimeout(() => focusAndSelect(cell), 0));
    cell.addEventListener('focus', () => cell.select());
  });
}
