import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { dragBounds, dragPosition, passedThreshold } from '../../page/pipeline/drag-math.js';

const monitor = {
  position: { x: 1920, y: 0 },
  size: { width: 2560, height: 1440 },
  workArea: { position: { x: 1920, y: 0 }, size: { width: 2560, height: 1392 } },
};

describe('drag threshold', () => {
  const cases = [[4, 0, false], [0, -4, false], [5, 0, true], [0, -5, true], [3, 3, false], [-4.5, 0, true]];
  for (const [dx, dy, passed] of cases) {
    it(`moved ${dx},${dy} → ${passed ? 'drag' : 'click'}`, () => assert.equal(passedThreshold(dx, dy), passed));
  }
});

describe('dragBounds', () => {
  it('keeps the window on the monitor and above the taskbar', () => {
    assert.deepEqual(dragBounds(monitor, { width: 160, height: 92 }),
      { minX: 1920, minY: 0, maxX: 4320, maxY: 1300 });
  });

  it('uses the monitor itself without a work area', () => {
    const bare = { position: { x: 0, y: 0 }, size: { width: 1000, height: 800 } };
    assert.deepEqual(dragBounds(bare, { width: 100, height: 50 }), { minX: 0, minY: 0, maxX: 900, maxY: 750 });
  });

  it('raises the maxima to the minima for a window larger than the monitor', () => {
    const small = { position: { x: 10, y: 20 }, size: { width: 100, height: 100 } };
    assert.deepEqual(dragBounds(small, { width: 400, height: 400 }), { minX: 10, minY: 20, maxX: 10, maxY: 20 });
  });

  it('gives no bounds without a monitor', () => {
    assert.equal(dragBounds(null, { width: 80, height: 46 }), null);
  });
});

describe('dragPosition', () => {
  const bounds = { minX: 0, minY: 0, maxX: 1000, maxY: 500 };
  const cases = [
    ['scales page pixels to physical ones', { x: 100, y: 100 }, 10, -5, 1.5, null, { x: 115, y: 93 }],
    ['clamps to the bounds', { x: 990, y: 10 }, 50, -50, 1, bounds, { x: 1000, y: 0 }],
    ['runs unbounded without bounds', { x: 990, y: 10 }, 50, -50, 1, null, { x: 1040, y: -40 }],
  ];
  for (const [name, start, dx, dy, scale, b, expected] of cases) {
    it(name, () => assert.deepEqual(dragPosition(start, dx, dy, scale, b), expected));
  }
});
