// Export and import of the personal dictionary from the view's footer: the host's save dialog (or the clipboard)
// out, the file picker in.
import { byId } from '../shared/dom.js';
import { invoke } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { showToast } from '../shared/toast.js';
import {
  DISABLED_BASE, PERSONAL, loadPersonalDict, saveDisabledBase, savePersonalDict,
} from './dictionary-data.js';
import { EXPORT_FILE_NAME, exportText, importDictionaryText } from './dictionary-transfer.js';
import { renderDictionary } from './dictionary-view.js';

const lists = () => ({ personal: PERSONAL, disabledBase: DISABLED_BASE });

/** The file's text on the clipboard, for a user whose file could not be saved. */
async function copyExport(text) {
  try {
    await invoke('write_clipboard', { text });
    showToast(t('toast.jsonCopied'), 'success');
  } catch (err) {
    console.warn('[A4] export clipboard:', err);
    showToast(t('toast.exportFail'), 'error');
  }
}

/**
 * Saves the export file where the user chooses, through the host's save dialog (a web view download never
 * reaches the disk in the program). Says what happened: saved, nothing when the user cancelled, else the
 * clipboard stands in.
 */
export async function exportDictionary() {
  await loadPersonalDict();
  const text = exportText(lists(), Date.now());
  let path;
  try {
    path = await invoke('save_text_file', { title: t('dict.exportTitle'), fileName: EXPORT_FILE_NAME, text });
  } catch (err) {
    console.warn('[A4] export save:', err);
    await copyExport(text);
    return;
  }
  if (path === null || path === undefined) return;
  console.log('[A4] словарь сохранён:', path);
  showToast(t('toast.dictExported'), 'success');
}

export async function importDictionaryFromText(text) {
  await loadPersonalDict();
  const result = importDictionaryText(lists(), text, Date.now());
  if (result.error) {
    showToast(t(result.error), 'error');
    return;
  }
  renderDictionary();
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
