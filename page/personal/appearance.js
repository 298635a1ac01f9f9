// Theme and accent colour of the whole page.
import { byId } from '../shared/dom.js';
import { state } from '../shared/state.js';
import { accentForTheme, normalizeRgb } from './accent.js';

export function applyAccent(rgb) {
  const chosen = normalizeRgb(rgb);
  const root = document.documentElement;
  root.style.setProperty('--accent-rgb', accentForTheme(chosen, root.dataset.theme));
  // The mark stays on the swatch the user chose, not on its light-theme stand-in.
  for (const swatch of byId('accentSwatches').querySelectorAll('.swatch')) {
    swatch.classList.toggle('on', normalizeRgb(swatch.dataset.rgb) === chosen);
  }
}

export function applyTheme(theme) {
  const light = theme === 'light';
  document.documentElement.dataset.theme = light ? 'light' : 'dark';
  state.theme = light ? 'light' : 'dark';
  byId('themeDarkBtn').classList.toggle('active', !light);
  byId('themeLightBtn').classList.toggle('active', light);
  applyAccent(state.accentRgb);
}
