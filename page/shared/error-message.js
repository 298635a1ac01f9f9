// What the error bar says, kept as a key with values, so that a language switch can say it again. The run's
// error handling sets it; the interface language redraws it.
import { byId } from './dom.js';
import { t } from './i18n/index.js';

let message = { key: 'err.network' };

/** Shows `next` ({ key, vars }) in the error bar. */
export function setErrorMessage(next) {
  message = next;
  byId('errorMsg').textContent = t(message.key, message.vars);
}

export function redrawErrorMessage() {
  setErrorMessage(message);
}
