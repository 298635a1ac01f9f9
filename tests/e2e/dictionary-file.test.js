// The dictionary's file in the program's own web view: the export goes through the system's save dialog to the
// place the user types there (or nowhere when the user cancels), and the import reads the file the user picks in
// the web view's own file chooser. The dialogs are driven with keystrokes, as a user would.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Capsule, waitFor } from './helpers/capsule.js';
import { isViewable, xdotool } from './helpers/x11.js';

/** Seconds a typed path is given to settle in the dialog before Enter. */
const SETTLE_S = 1.5;
/** Dialogs open in well under a second; a loaded machine may take many. */
const DIALOG_WAIT_MS = 30000;

const PERSONAL = [{ correct: 'Murmelo', heard: ['мурмело'], source: 'manual', disabled: false, count: 0, lastUsed: 1 }];

function run(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 5000 });
  } catch {
    return '';
  }
}

/** The visible window titled `title` (a dialog of the program), or null. */
function dialogNamed(title) {
  const ids = run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n').filter(Boolean);
  return ids.length > 0 ? Number(ids[0]) : null;
}

/**
 * Types a full path into the dialog's name field and confirms it. `nameField` is the key that gets there: the save
 * dialog starts in its name field (Ctrl+A selects the suggested name), the open dialog needs its location field
 * (Ctrl+L).
 */
function chooseInDialog(dialog, file, nameField) {
  xdotool('windowactivate', '--sync', dialog);
  xdotool('key', '--clearmodifiers', nameField);
  xdotool('type', '--delay', '20', file);
  // GTK completes a typed path and loads its folder in the background: an Enter that comes before those settled
  // (a busy machine) is lost, as it would be for a user who types that fast.
  xdotool('sleep', SETTLE_S);
  xdotool('key', 'Return');
}

describe('the dictionary file in the program', () => {
  let capsule;
  const toast = () => capsule.evaluate("document.getElementById('toast').textContent");
  const clearToast = () => capsule.evaluate("(document.getElementById('toast').textContent = '', 0)");

  before(async () => {
    capsule = await new Capsule({ settings: { uiLang: 'en', personalDict: JSON.stringify(PERSONAL) } }).ready();
    // The page has loaded; its controls answer once start-up has wired them: the pill is clicked until it opens.
    await waitFor(() => capsule.evaluate(`(document.getElementById('capsule').click(),
      document.getElementById('capsule').classList.contains('expanded'))`), { what: 'the panel', every: 300 });
    await capsule.evaluate("(document.getElementById('btnDict').click(), 0)");
    await waitFor(() => capsule.evaluate("document.getElementById('view-dictionary').classList.contains('show')"),
      { what: 'the dictionary view' });
  });
  after(async () => {
    await capsule?.stop();
  });

  test('export writes the file the user names in the save dialog, and says so', async () => {
    const folder = path.join(capsule.dirs.home, 'chosen');
    mkdirSync(folder);
    const file = path.join(folder, 'mine.json');
    await clearToast();
    await capsule.evaluate("(document.getElementById('btnDictExport').click(), 0)");
    const dialog = await waitFor(() => dialogNamed('Export dictionary'),
      { what: 'the save dialog', timeout: DIALOG_WAIT_MS });
    chooseInDialog(dialog, file, 'ctrl+a');
    await waitFor(() => existsSync(file), { what: 'the saved file' });
    const saved = JSON.parse(readFileSync(file, 'utf8'));
    assert.deepEqual(saved.personal, PERSONAL);
    assert.deepEqual(saved.disabledBase, []);
    await waitFor(async () => (await toast()) === 'Dictionary exported', { what: 'the success toast' });
  });

  test('a cancelled export saves nothing and says nothing', async () => {
    await clearToast();
    await capsule.evaluate("(document.getElementById('btnDictExport').click(), 0)");
    const dialog = await waitFor(() => dialogNamed('Export dictionary'),
      { what: 'the save dialog', timeout: DIALOG_WAIT_MS });
    xdotool('windowactivate', '--sync', dialog);
    xdotool('key', 'Escape');
    await waitFor(() => !isViewable(dialog), { what: 'the dialog to close' });
    // The page's answer arrives after the dialog is gone.
    await new Promise((resolve) => { setTimeout(resolve, 500); });
    assert.equal(await toast(), '');
  });

  test('import reads the file picked in the web view\'s file chooser', async () => {
    const file = path.join(capsule.dirs.home, 'import.json');
    writeFileSync(file, JSON.stringify({ version: 1, personal: [{ correct: 'Tolvar', heard: ['толвар'] }] }));
    await clearToast();
    await capsule.evaluate("(document.getElementById('btnDictImport').click(), 0)");
    const dialog = await waitFor(() => dialogNamed('Select File'),
      { what: 'the file chooser', timeout: DIALOG_WAIT_MS });
    chooseInDialog(dialog, file, 'ctrl+l');
    await waitFor(async () => (await toast()) === 'Imported: +1', { what: 'the import toast' });
    const stored = JSON.parse(JSON.parse(readFileSync(capsule.dirs.settingsFile, 'utf8')).personalDict);
    assert.deepEqual(stored.map((entry) => entry.correct), ['Murmelo', 'Tolvar']);
  });
});
