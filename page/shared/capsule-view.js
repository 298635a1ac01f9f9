// What the capsule shows right now, read from its classes and the error bar.
import { byId } from './dom.js';
import { restingSize } from './sizes.js';

export const capsuleEl = () => byId('capsule');
export const isCollapsed = () => !capsuleEl().classList.contains('expanded');
export const isErrorBarShown = () => byId('errorBar').classList.contains('show');
export const isPillBusy = () => {
  const list = capsuleEl().classList;
  return list.contains('recording') || list.contains('processing');
};

/** The size of the collapsed window for what it shows: error bar, busy pill, or idle pill. */
export const restingWindowSize = () => restingSize({ errorShown: isErrorBarShown(), busy: isPillBusy() });
