// Accent colours: the swatches, their light-theme replacements and the brightness rule. No DOM here.

export const DEFAULT_ACCENT = '255,122,26';

/** Darker, more saturated stand-ins that stay readable on the light theme's cream background. */
export const LIGHT_ACCENT_MAP = Object.freeze({
  '255,122,26': '255,122,26',
  '255,179,35': '184,120,10',
  '200,240,96': '74,138,0',
  '242,232,213': '139,115,85',
  '240,118,107': '200,48,32',
  '116,182,230': '26,114,184',
});

export const normalizeRgb = (rgb) => String(rgb ?? '').replace(/\s+/g, '');

/** The colour actually painted for a chosen accent on a theme. */
export function accentForTheme(rgb, theme) {
  const chosen = normalizeRgb(rgb);
  if (theme !== 'light') return chosen;
  if (LIGHT_ACCENT_MAP[chosen]) return LIGHT_ACCENT_MAP[chosen];
  const parts = chosen.split(',').map(Number);
  if (parts.length !== 3 || parts.some((n) => !Number.isFinite(n))) return chosen;
  const [r, g, b] = parts;
  const brightness = (r * 299 + g * 587 + b * 114) / 1000;
  if (brightness <= 160) return chosen;
  return parts.map((n) => Math.round(n * 0.52)).join(',');
}
