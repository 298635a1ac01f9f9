// The dictation hotkey's two ways: hold to talk (the default), or press to start and press again to stop. In the
// second, a hold longer than a tap still talks while held, so a user who holds out of habit loses nothing, and a
// recording left running ends at a cap, with a warning before. The host reports one press and one release per hold
// on every system; this is where the page decides what they mean. No DOM here.

/** A press shorter than this is a tap: in the press-to-start way it leaves the recording running. */
export const TAP_MS = 400;
/** How long a hands-free recording may run, and how long before its end the user is warned. */
export const HANDS_FREE_LIMIT_MS = 10 * 60 * 1000;
export const HANDS_FREE_WARNING_MS = 30 * 1000;

/**
 * The hotkey's gestures in the chosen way (`mode()`: 'hold' or 'toggle'). Each event answers what it does: 'start',
 * 'stop' (the recording ends, or its start is called off), 'keep' (a tap: the recording goes on hands-free) or
 * 'none'. `running`: a recording is starting or under way; `now`: a time in milliseconds.
 */
export function hotkeyGestures(mode) {
  let pressedAt = null;
  let handsFree = false;
  let stopPressDown = false;
  return {
    press(now, running) {
      stopPressDown = handsFree && running;
      handsFree = false;
      if (stopPressDown) return 'stop';
      pressedAt = now;
      return 'start';
    },
    release(now, running) {
      // The release of the press that stopped a hands-free recording.
      if (stopPressDown) {
        stopPressDown = false;
        return 'none';
      }
      if (mode() === 'toggle' && running && pressedAt !== null && now - pressedAt < TAP_MS) {
        handsFree = true;
        return 'keep';
      }
      return 'stop';
    },
    /** Whether a recording a tap began still runs by itself. */
    handsFree: () => handsFree,
    /** The hands-free recording was ended by other means (its cap). */
    endHandsFree() {
      handsFree = false;
    },
  };
}
