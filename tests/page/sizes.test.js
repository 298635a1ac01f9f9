import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { panelSize, restingSize, SIZES, toastWindowWidth } from '../../page/shared/sizes.js';

describe('toastWindowWidth', () => {
  const cases = [
    ['8 characters → the 160 floor', 'x'.repeat(8), 160],
    ['14 characters → 160', 'x'.repeat(14), 160],
    ['15 characters → 168', 'x'.repeat(15), 168],
    ['19 characters → 200', 'x'.repeat(19), 200],
    ['40 characters → the 300 ceiling', 'x'.repeat(40), 300],
    ['empty → 160', '', 160],
    ['characters, not UTF-16 units', '✓ Вставлено 😀😀😀😀😀😀😀', 200],
  ];
  for (const [name, message, width] of cases) {
    it(name, () => assert.equal(toastWindowWidth(message), width));
  }
});

describe('window sizes', () => {
  it('keeps a 12-pixel margin around the pill and 14 around the panel', () => {
    assert.deepEqual([SIZES.idle.w - 56, SIZES.idle.h - 22], [24, 24]);
    assert.deepEqual([SIZES.recording.w - 96, SIZES.recording.h - 26], [24, 24]);
    assert.deepEqual([SIZES.expanded.w - 320, SIZES.expanded.h - 434], [28, 28]);
    assert.deepEqual([SIZES.expandedCustom.w - 320, SIZES.expandedCustom.h - 460], [28, 28]);
  });

  const resting = [
    ['error bar wins', { errorShown: true, busy: true }, SIZES.error],
    ['busy pill', { errorShown: false, busy: true }, SIZES.recording],
    ['idle pill', { errorShown: false, busy: false }, SIZES.idle],
  ];
  for (const [name, what, size] of resting) {
    it(`resting size: ${name}`, () => assert.equal(restingSize(what), size));
  }

  it('gives the custom mode the taller panel', () => {
    assert.equal(panelSize('custom'), SIZES.expandedCustom);
    assert.equal(panelSize('clean'), SIZES.expanded);
    assert.equal(panelSize('schedule'), SIZES.expanded);
  });
});
