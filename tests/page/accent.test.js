import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { accentForTheme, LIGHT_ACCENT_MAP } from '../../page/personal/accent.js';

describe('accentForTheme', () => {
  const cases = [
    ['dark keeps the colour', '200,240,96', 'dark', '200,240,96'],
    ['unset theme keeps the colour', '200,240,96', undefined, '200,240,96'],
    ['white space is removed', ' 200, 240 ,96 ', 'dark', '200,240,96'],
    ['light uses the table: green', '200,240,96', 'light', '74,138,0'],
    ['light uses the table: blue', '116,182,230', 'light', '26,114,184'],
    ['light keeps spark, the default (brightness about 151)', '255,122,26', 'light', '255,122,26'],
    ['light darkens a bright colour outside the table', '240,240,240', 'light', '125,125,125'],
    ['light keeps a dark colour outside the table', '20,40,60', 'light', '20,40,60'],
    ['light at exactly 160 stays', '160,160,160', 'light', '160,160,160'],
    ['light leaves a malformed colour alone', '240,240', 'light', '240,240'],
    ['light leaves non-numbers alone', 'a,b,c', 'light', 'a,b,c'],
  ];
  for (const [name, rgb, theme, expected] of cases) {
    it(name, () => assert.equal(accentForTheme(rgb, theme), expected));
  }

  it('replaces five of the six swatches on the light theme', () => {
    const replaced = Object.entries(LIGHT_ACCENT_MAP).filter(([from, to]) => from !== to);
    assert.equal(replaced.length, 5);
  });
});
