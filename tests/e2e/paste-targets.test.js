// A dictation lands in every kind of application, with the keystroke each one pastes on: xterm (Shift+Insert from
// PRIMARY), a VTE terminal (lxterminal, Ctrl+Shift+V), Chromium's text area and a GTK editor (L3afpad, Ctrl+V),
// each with the user's clipboard (and xterm's PRIMARY) back afterwards, and the Enter some users want after it.
// The applications are Debian's own.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Capsule, waitFor } from './helpers/capsule.js';
import { PasteTarget, capsuleSessionEnv, clipboardTargets, clipboardText, otherOwner } from './helpers/paste-target.js';
import { activeWindow, xdotool } from './helpers/x11.js';

// Slow starts on a busy two-core machine: Chromium especially.
const APP_START_MS = 45000;

function selectionText(selection) {
  try {
    return execFileSync('xclip', ['-selection', selection, '-o'], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
}

function windowsNamed(title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] })
      .trim().split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function windowName(id) {
  try {
    return execFileSync('xdotool', ['getwindowname', String(id)], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] }).replace(/\n$/, '');
  } catch {
    return null;
  }
}

/** A real application started in a process group of its own, found by the title of its window. */
class Application {
  constructor(command, args, env) {
    this.child = spawn(command, args, { env, stdio: 'ignore', detached: true });
    this.child.on('exit', () => { this.exited = true; });
  }

  async window(title) {
    this.id = await waitFor(() => {
      if (this.exited) throw new Error(`the application showing "${title}" ended`);
      return windowsNamed(title)[0];
    }, { what: `a window titled "${title}"`, timeout: APP_START_MS, every: 200 });
    return this.id;
  }

  /** Activates the window and leaves the foreground tracker time to see it (two of its periods). */
  async focus() {
    xdotool('windowactivate', '--sync', this.id);
    await waitFor(() => activeWindow() === this.id, { what: 'the application to be active' });
    await new Promise((resolve) => setTimeout(resolve, 300));
  }

  async stop() {
    if (this.exited) return;
    const gone = new Promise((resolve) => this.child.once('exit', resolve));
    try { process.kill(-this.child.pid, 'SIGKILL'); } catch { /* gone */ }
    await gone;
  }
}

describe('paste into real applications', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'murmelo-apps-'));
  let capsule;
  let env;
  const apps = [];
  before(async () => {
    capsule = await new Capsule().ready();
    env = capsuleSessionEnv(capsule);
  });
  after(async () => {
    for (const app of apps) await app.stop();
    await capsule?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  function start(command, args) {
    const app = new Application(command, args, env);
    apps.push(app);
    return app;
  }

  /** Pastes `text` with "A" on the clipboard before, and waits for "A" to come back. */
  async function dictate(text) {
    await capsule.invoke('write_clipboard', { text: 'A' });
    await capsule.invoke('paste_text', { text, fromPanel: false });
    await waitFor(() => clipboardText() === 'A', { what: 'the clipboard to be restored', timeout: 5000 });
  }

  // A terminal whose shell writes what it receives straight into a file.
  const catInto = (file) => `stty raw -echo; exec cat > ${file}`;

  test('xterm receives it on Shift+Insert, and PRIMARY comes back too', async () => {
    const received = path.join(folder, 'xterm.txt');
    const xterm = start('xterm', ['-T', 'murmelo-xterm', '-e', 'sh', '-c', catInto(received)]);
    await xterm.window('murmelo-xterm');
    await xterm.focus();
    const selection = spawn('xclip', ['-quiet', '-selection', 'primary', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
    selection.stdin.end('selected before');
    try {
      await waitFor(() => selectionText('primary') === 'selected before', { what: 'a selection in PRIMARY' });
      await dictate('hello from xterm');
      await waitFor(() => existsSync(received) && readFileSync(received, 'utf8') === 'hello from xterm',
        { what: `xterm to receive the text (has ${existsSync(received) ? JSON.stringify(readFileSync(received, 'utf8')) : 'nothing'})` });
      await waitFor(() => selectionText('primary') === 'selected before', { what: 'PRIMARY to be restored', timeout: 5000 });
    } finally {
      selection.kill('SIGKILL');
    }
    assert.match(capsule.stderr, /\[paste\] shift\+insert → xterm/);
  });

  test('Enter follows the paste where the user switched it on, unless the application is set apart', async () => {
    const received = path.join(folder, 'enter.txt');
    const typed = () => (existsSync(received) ? readFileSync(received, 'utf8') : '');
    const xterm = start('xterm', ['-T', 'murmelo-enter', '-e', 'sh', '-c', catInto(received)]);
    await xterm.window('murmelo-enter');
    await xterm.focus();
    await capsule.invoke('save_setting', { key: 'enterAfterPaste', value: 'true' });
    try {
      await dictate('send this');
      // A raw terminal gets Return as the carriage return it is.
      await waitFor(() => typed() === 'send this\r', { what: `Enter after the text (has ${JSON.stringify(typed())})` });
      assert.match(capsule.stderr, /\[paste\] shift\+insert \+ enter → xterm/);

      // The user's own choice for one application, in settings.json beside `paste_keys`.
      await capsule.invoke('save_setting', { key: 'enter_after_paste', value: JSON.stringify({ XTerm: false }) });
      await dictate(' and wait');
      await capsule.invoke('save_setting', { key: 'enterAfterPaste', value: 'false' });
      await capsule.invoke('save_setting', { key: 'enter_after_paste', value: JSON.stringify({ xterm: true }) });
      await dictate(' then send');
      await waitFor(() => typed() === 'send this\r and wait then send\r',
        { what: `the texts, Enter only where chosen (has ${JSON.stringify(typed())})` });
    } finally {
      await capsule.invoke('save_setting', { key: 'enterAfterPaste', value: 'false' });
      await capsule.invoke('save_setting', { key: 'enter_after_paste', value: '{}' });
    }
  });

  test('the dictation on the clipboard is marked for clipboard managers to leave out, unless the user keeps it', async () => {
    const hint = () => {
      try {
        return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'x-kde-passwordManagerHint'],
          { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });
      } catch {
        return null;
      }
    };
    try {
      for (const [stored, marked] of [['true', true], ['false', false]]) {
        await capsule.invoke('save_setting', { key: 'hideFromClipboardHistory', value: stored });
        // An owner gone: no text to put back, so the dictation stays on the clipboard to be looked at.
        await (await otherOwner('about to go')).stop();
        await waitFor(() => clipboardText() === null, { what: 'an empty clipboard' });
        await capsule.invoke('paste_text', { text: `dictated ${stored}`, fromPanel: false });
        assert.equal(clipboardText(), `dictated ${stored}`);
        assert.equal(clipboardTargets().split('\n').includes('x-kde-passwordManagerHint'), marked, clipboardTargets());
        assert.equal(hint(), marked ? 'secret' : null);
      }
    } finally {
      await capsule.invoke('save_setting', { key: 'hideFromClipboardHistory', value: 'true' });
    }
  });

  test('a VTE terminal (lxterminal) receives it on Ctrl+Shift+V', async () => {
    const received = path.join(folder, 'vte.txt');
    const terminal = start('lxterminal', ['--no-remote', '--title=murmelo-vte', '-e', `sh -c '${catInto(received)}'`]);
    await terminal.window('murmelo-vte');
    await terminal.focus();
    await dictate('hello from a VTE terminal');
    await waitFor(() => existsSync(received) && readFileSync(received, 'utf8') === 'hello from a VTE terminal',
      { what: 'lxterminal to receive the text' });
    assert.match(capsule.stderr, /\[paste\] ctrl\+shift\+v → lxterminal/);
  });

  test("Chromium's text area receives it on Ctrl+V", async () => {
    const page = path.join(folder, 'area.html');
    writeFileSync(page, '<!doctype html><title>murmelo-area</title><textarea autofocus '
      + 'oninput="document.title = \'area:\' + this.value"></textarea>');
    const chromium = start('chromium', ['--no-sandbox', '--no-first-run', '--disable-gpu', '--disable-extensions',
      '--password-store=basic', `--user-data-dir=${path.join(folder, 'chromium')}`, `--app=file://${page}`]);
    await chromium.window('murmelo-area');
    await chromium.focus();
    await dictate('hello from Chromium');
    await waitFor(() => windowName(chromium.id) === 'area:hello from Chromium', { what: 'the text area to hold the text' });
  });

  test('a GTK editor (L3afpad) receives it on Ctrl+V', async () => {
    const file = path.join(folder, 'note.txt');
    writeFileSync(file, '');
    const editor = start('l3afpad', [file]);
    await editor.window('note.txt');
    await editor.focus();
    await dictate('hello from L3afpad');
    // What the editor holds is read back the way a user would keep it: saved to its file.
    await waitFor(() => windowName(editor.id)?.startsWith('*'), { what: 'the editor to hold a change' });
    xdotool('key', 'ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8') === 'hello from L3afpad', { what: 'the editor to save the text' });
  });
});

describe('the keystroke waits for the user to let go', () => {
  let capsule;
  let target;
  before(async () => {
    capsule = await new Capsule().ready();
    target = await new PasteTarget().ready();
  });
  after(async () => {
    xdotool('keyup', 'shift', 'ctrl');
    await target?.stop();
    await capsule?.stop();
  });

  // The hotkey's Shift still down as the paste starts: a Ctrl+Shift+V would not paste in a text entry.
  test('a Shift held when the paste starts is not mixed into Ctrl+V, released early or late', async () => {
    for (const holdMs of [150, 900]) {
      target.keys.length = 0;
      xdotool('keydown', 'shift');
      const release = setTimeout(() => xdotool('keyup', 'shift'), holdMs);
      try {
        await capsule.invoke('paste_text', { text: `held ${holdMs}`, fromPanel: false });
      } finally {
        await new Promise((resolve) => setTimeout(resolve, holdMs));
        clearTimeout(release);
        xdotool('keyup', 'shift');
      }
      await target.waitForText(holdMs === 150 ? 'held 150' : 'held 150held 900');
      assert.ok(target.keys.includes('ctrl+v'), `keys seen: ${target.keys.join(' ')}`);
      assert.ok(!target.keys.includes('ctrl+shift+V'), `keys seen: ${target.keys.join(' ')}`);
    }
  });
});
