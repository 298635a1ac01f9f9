// Export and import of the personal dictionary from the view's footer: a download (or the clipboard) out, the
// file picker in.
import { byId } from '../dom.js';
import { showToast } from '../pipeline/toast.js';
import { plug } from '../plug.js';
import {
  DISABLED_BASE, PERSONAL, loadPersonalDict, saveDisabledBase, savePersonalDict,
} from './dictionary-data.js';
import { EXPORT_FILE_NAME, exportText, importDictionaryText } from './dictionary-transfer.js';
import { t } from './i18n/index.js';

const RELEASE_URL_AFTER_MS = 1000;
const lists = () => ({ personal: PERSONAL, disabledBase: DISABLED_BASE });

function download(text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = EXPORT_FILE_NAME;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), RELEASE_URL_AFTER_MS);
  }
}

export async function exportDictionary() {
  const text = exportText(lists(), Date.now());
  try {
    download(text);
    showToast(t('toast.dictExported'), 'success');
    return;
  } catch (err) {
    console.warn('[A4] export download:', err);
  }
  try {
    await navigator.clipboard.writeText(text);
    showToast(t('toast.jsonCopied'), 'success');
  } catch (err) {
    console.warn('[A4] export clipboard:', err);
    showToast(t('toast.exportFail'), 'error');
  }
}

export async function importDictionaryFromText(text) {
  await loadPersonalDict();
  const result = importDictionaryText(lists(), text, Date.now());
  if (result.error) {
    showToast(t(result.error), 'error');
    return;
  }
  plug.renderDictionary();
  showToast(t('toast.imported', { n: result.added }), 'success');
  if (result.disabledBaseChanged) await saveDisabledBase();
  await savePersonalDict();
}

export function setupDictionaryTransfer() {
  const picker = byId('dictImportFile');
  byId('btnDictExport').addEventListener('click', exportDictionary);
  byId('btnDictImport').addEventListener('click', () => picker.click());
  picker.addEventListener('change', async () => {
    const file = picker.files?.[0];
    // Reset first, so that choosing the same file again is a change too.
    picker.value = '';
    if (!file) return;
    let text;
    try {
      text = await file.text();
    } catch (err) {
      console.warn('[A4] import read:', err);
      showToast(t('toast.badJson'), 'error');
      return;
    }
    await importDictionaryFromText(text);
  });
}
