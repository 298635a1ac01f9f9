// Whether the proxy can rewrite and translate. A proxy that only transcribes (the offline engine) leaves the chat
// out of its model list and refuses chat requests: a rewriting mode or a translation then delivers the dictation as
// it was spoken, the user is told why, and the panel says so beside the modes, instead of a text handed back
// unchanged passing for a rewritten one.
import { getAccessToken } from '../personal/auth.js';
import { byId } from '../shared/dom.js';
import { t } from '../shared/i18n/index.js';
import { state } from '../shared/state.js';
import { showToast } from '../shared/toast.js';
import { workerModels } from './cloud.js';
import { isNoLanguageModel, listOffersChat } from './cloud-requests.js';

/** true or false once the proxy has said; null while it has not (not signed in yet, no answer). */
let offered = null;
let toldByRun = false;

/** Whether the chosen mode or the translation needs a language model. */
const wantsLanguageModel = () => state.aiMode !== 'none' || state.translate;

function drawModelNote() {
  byId('modesNote').hidden = offered !== false;
  byId('modesGrid').classList.toggle('no-model', offered === false);
}

function learned(answer) {
  offered = answer;
  drawModelNote();
  return answer;
}

/**
 * Asks the proxy once it can be asked (signed in) and until it has answered; meanwhile the chat requests themselves
 * will tell.
 */
async function languageModelOffered() {
  if (offered !== null) return offered;
  try {
    if (!(await getAccessToken())) return true;
    return learned(listOffersChat(await workerModels()));
  } catch (err) {
    console.warn('[model] the proxy did not say what it serves:', err);
    return true;
  }
}

/** Why the text came as spoken; also the run's toast after such a delivery, in place of "Pasted". */
export function tellNoLanguageModel() {
  showToast(t('toast.noLanguageModel'));
}

/**
 * The dictation's text as delivered: through `languageWork` (the rewrite, then the translation) where the proxy
 * has a language model, else as it was spoken. The dictations are told once; the choice of a mode, every time.
 */
export async function withLanguageModel(text, languageWork) {
  if (!wantsLanguageModel()) return { text, tell: false };
  if (await languageModelOffered()) {
    try {
      return { text: await languageWork(text), tell: false };
    } catch (err) {
      if (!isNoLanguageModel(err)) throw err;
      learned(false);
    }
  }
  // `tell`: the run tells after its paste, where the toast is seen; a later run no more.
  const tell = !toldByRun;
  toldByRun = true;
  return { text, tell };
}

async function checkChoice() {
  if (wantsLanguageModel() && !(await languageModelOffered())) tellNoLanguageModel();
}

/** Tells at once when the user picks what this proxy cannot do. */
export function setupLanguageModelNotice() {
  for (const chip of document.querySelectorAll('.mode-btn')) chip.addEventListener('click', checkChoice);
  byId('translateToggle').addEventListener('click', checkChoice);
}
