import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { TAP_MS, hotkeyGestures } from '../../page/pipeline/hotkey-mode.js';

/**
 * Plays hotkey events on gestures of `mode`: [event, at ms, whether a recording runs then]; returns each event's
 * action.
 */
function play(mode, events) {
  const gestures = hotkeyGestures(() => mode);
  return events.map(([event, at, running]) => gestures[event](at, running));
}

describe('hotkey gestures', () => {
  const cases = [
    ['hold: press starts, release stops however short', 'hold',
      [['press', 0, false], ['release', 50, true]], ['start', 'stop']],
    ['hold: a second hold is a second dictation', 'hold',
      [['press', 0, false], ['release', 3000, true], ['press', 5000, false], ['release', 9000, true]],
      ['start', 'stop', 'start', 'stop']],
    ['toggle: a tap keeps recording, the next press stops, its release does nothing', 'toggle',
      [['press', 0, false], ['release', 120, true], ['press', 60_000, true], ['release', 60_100, false]],
      ['start', 'keep', 'stop', 'none']],
    ['toggle: a tap while the microphone still opens keeps the start', 'toggle',
      [['press', 0, false], ['release', TAP_MS - 1, true]], ['start', 'keep']],
    ['toggle: a hold longer than a tap talks while held', 'toggle',
      [['press', 0, false], ['release', TAP_MS, true]], ['start', 'stop']],
    ['toggle: a tap whose start failed leaves nothing running', 'toggle',
      [['press', 0, false], ['release', 100, false], ['press', 1000, false]], ['start', 'stop', 'start']],
    ['toggle: a hands-free recording ended elsewhere (a click) lets the next press start', 'toggle',
      [['press', 0, false], ['release', 100, true], ['press', 20_000, false], ['release', 25_000, true]],
      ['start', 'keep', 'start', 'stop']],
  ];
  for (const [name, mode, events, actions] of cases) {
    it(name, () => assert.deepEqual(play(mode, events), actions));
  }

  it('tells while a tap keeps a recording running, until it is ended', () => {
    const gestures = hotkeyGestures(() => 'toggle');
    gestures.press(0, false);
    assert.equal(gestures.handsFree(), false);
    gestures.release(100, true);
    assert.equal(gestures.handsFree(), true);
    gestures.endHandsFree();
    assert.equal(gestures.handsFree(), false);
    assert.equal(gestures.press(200, true), 'start', 'a recording no longer hands-free is not stopped by a press');
  });

  it('a change of mode applies from the next gesture', () => {
    let mode = 'hold';
    const gestures = hotkeyGestures(() => mode);
    assert.deepEqual([gestures.press(0, false), gestures.release(100, true)], ['start', 'stop']);
    mode = 'toggle';
    assert.deepEqual([gestures.press(1000, false), gestures.release(1100, true)], ['start', 'keep']);
  });
});
