// The two hold figures in the real program, under a private display (Xvfb, openbox, xcompmgr) with a PulseAudio
// virtual microphone, our two services on loopback answering at once, and a real application to paste into:
//   key press (XTest) → recording started (the host's microphone stream open);
//   release → paste keystroke sent into the application, for a dictation held `--hold-seconds` (10);
// median of `--runs` (5). `--session wayland`, inside tests/wayland/session.sh, takes them on the wlroots path
// instead: the compositor's bindings running `murmelo --dictate press|release`, the paste through wl-copy and
// wtype into foot, a native Wayland terminal (`bash bench/hold-latency-sessions.sh` prints both). Beside the second figure: the fixed pauses the paste sequence waits before its
// keystroke (read from host/services/paste.cpp) and our own work, the rest; and where the release's time goes, from
// the host's trace (MURMELO_TRACE). Prints figures beside the load average; asserts nothing.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startDisplay } from './capsule-display.mjs';
import { Capsule, freshUserFolders, runToEnd, userEnv, waitFor } from '../tests/e2e/helpers/capsule.js';
import { PasteTarget } from '../tests/e2e/helpers/paste-target.js';
import { PROXY_URL, queueAnswers, signIn, speechFile, startServices, stopProcess } from '../tests/e2e/helpers/services.js';
import { MICROPHONE_SINK, startVirtualMicrophone } from '../tests/e2e/helpers/virtual-microphone.js';
import { xdotool } from '../tests/e2e/helpers/x11.js';
import { FootTarget } from '../tests/wayland/helpers.js';

const { values: options } = parseArgs({ options: {
  runs: { type: 'string', default: '5' },
  'hold-seconds': { type: 'string', default: '10' },
  session: { type: 'string', default: 'x11' },
} });
const WAYLAND = options.session === 'wayland';
if (WAYLAND && !process.env.SWAYSOCK) throw new Error('--session wayland runs inside tests/wayland/session.sh');
const HOTKEY = 'ctrl+shift+space';
const TEXT = 'hello world this is a dictation test';
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

/** The pauses paste_text waits before its keystroke, as the code has them: before the focus, the focus's settling
 *  (a window brought back, not from the panel) and the clipboard's read-back. */
function fixedPausesBeforeKeystroke() {
  const source = readFileSync(path.join(import.meta.dirname, '..', 'host', 'services', 'paste.cpp'), 'utf8');
  const constant = (name) => Number((source.match(new RegExp(`${name}\\{(\\d+)\\}`)) ?? [])[1]);
  const pauses = { kBeforeFocus: constant('kBeforeFocus'), kFocusSettle: constant('kFocusSettle'), kVerifyWait: constant('kVerifyWait') };
  return { pauses, total: Object.values(pauses).reduce((a, b) => a + b, 0) };
}

/** The epoch time of the first "[trace] <step>" line at or after `since`. */
function traced(capsule, step, since) {
  for (const [, name, at] of capsule.stderr.matchAll(/^\[trace\] (.+) ([\d.]+)$/gm)) {
    if (name === step && Number(at) >= since) return Number(at);
  }
  return null;
}

/** The hotkey as the session has it: XTest keys, or the compositor's bindings launching `murmelo --dictate`. A
 *  key's time is when xdotool has sent it; a binding's, when the compositor would start the launch. */
function hotkey(capsule) {
  if (!WAYLAND) {
    return { press: () => xdotool('keydown', '--delay', 0, HOTKEY), release: () => xdotool('keyup', '--delay', 0, HOTKEY) };
  }
  const launch = (word) => { runToEnd(capsule.binary, ['--dictate', word], { env: userEnv(capsule.dirs) }); };
  return { press: () => launch('press'), release: () => launch('release') };
}

async function hold(capsule, target, speech, pulseEnv, holdMs, n) {
  const words = `${TEXT} ${n}`;
  await queueAnswers([
    { endpoint: 'transcriptions', body: { text: words, language: 'english', duration: holdMs / 1000,
      segments: [{ start: 0, end: holdMs / 1000, text: words, avg_logprob: -0.2, compression_ratio: 1.2, no_speech_prob: 0.01 }] } },
    { endpoint: 'chat', body: { choices: [{ message: { role: 'assistant', content: words } }] } },
  ]);
  if (!WAYLAND) await target.focus();
  const keys = hotkey(capsule);
  const player = spawn('paplay', [`--device=${MICROPHONE_SINK}`, '--latency-msec=20', speech], { env: pulseEnv, stdio: 'ignore' });
  // xdotool sends its XTest event as it ends, so its return is when the key went down (its start takes tens of ms).
  const spawned = Date.now();
  keys.press();
  const pressed = WAYLAND ? spawned : Date.now();
  let releaseSpawned;
  let released;
  try {
    await waitFor(() => traced(capsule, 'microphone started', spawned), { what: 'the recording to start', timeout: 15000 });
    await sleep(holdMs - (Date.now() - pressed));
  } finally {
    releaseSpawned = Date.now();
    keys.release();
    released = WAYLAND ? releaseSpawned : Date.now();
    player.kill();
  }
  await waitFor(() => target.text.endsWith(words), { what: `the target to receive ${JSON.stringify(words)}` });
  await sleep(2000);  // the paste sequence ends, and the earlier clipboard comes back, before the next press
  const at = (step) => traced(capsule, step, releaseSpawned) - released;
  return {
    press: traced(capsule, 'microphone started', spawned) - pressed,
    pressSeen: traced(capsule, 'hotkey pressed', spawned) - pressed,
    releaseSeen: at('hotkey released'), stopAsked: at('microphone stopping'), stopped: at('microphone stopped'),
    pasteAsked: at('paste asked'), paste: at('paste keystroke sent'),
    steps: [...capsule.stderr.matchAll(/^\[trace\] (.+) ([\d.]+)$/gm)]
      .filter(([, , time]) => Number(time) >= releaseSpawned && Number(time) <= released + at('paste keystroke sent'))
      .map(([, step, time]) => `${String(Math.round(Number(time) - released)).padStart(5)}  ${step}`),
  };
}

const folder = mkdtempSync(path.join(tmpdir(), 'murmelo-hold-'));
const dirs = freshUserFolders();
const pulseEnv = userEnv(dirs);
const started = [];
const session = WAYLAND ? { stop() {} } : await startDisplay();
let capsule;
let target;
try {
  started.push(...await startServices(folder));
  started.push(await startVirtualMicrophone(pulseEnv));
  capsule = await new Capsule({ dirs, env: { MURMELO_TRACE: '1' } }).ready();
  await signIn(capsule, folder, 'hold-bench@example.com');
  target = WAYLAND ? await new FootTarget(path.join(folder, 'foot.txt')).focused() : await new PasteTarget().ready();
  const holdMs = Number(options['hold-seconds']) * 1000;
  const speech = speechFile(folder, TEXT, { times: Math.ceil(holdMs / 3000) + 1 });
  const loadBefore = load();
  await hold(capsule, target, speech, pulseEnv, 2000, 0);  // the first dictation warms what a fresh start has cold
  const runs = [];
  for (let i = 1; i <= Number(options.runs); i += 1) runs.push(await hold(capsule, target, speech, pulseEnv, holdMs, i));
  const { pauses, total } = fixedPausesBeforeKeystroke();
  const figure = (key) => String(Math.round(median(runs.map((r) => r[key])))).padStart(5);
  console.log(`hold figures in the real program (${WAYLAND ? 'wayland session, wlroots path' : 'x11 session'}), ${runs.length} dictations of ${holdMs / 1000} s, median (ms)   [load ${loadBefore} → ${load()}]`);
  console.log(`  key press → recording started                   ${figure('press')}   (the host saw the press at ${figure('pressSeen').trim()})`);
  console.log(`  release → paste keystroke sent                  ${figure('paste')}   (all: ${runs.map((r) => r.paste.toFixed(0)).join(', ')})`);
  console.log(`    fixed pauses before the keystroke             ${String(total).padStart(5)}   (${Object.entries(pauses).map(([k, v]) => `${k} ${v}`).join(', ')})`);
  console.log(`    our own work (the rest)                       ${median(runs.map((r) => r.paste - total)).toFixed(0).padStart(5)}`);
  console.log('  after the release (ms), the host saw:');
  console.log(`    the release                                   ${figure('releaseSeen')}`);
  console.log(`    the page ask for the recording's end          ${figure('stopAsked')}`);
  console.log(`    the microphone stopped                        ${figure('stopped')}`);
  console.log(`    the page ask for the paste                    ${figure('pasteAsked')}   (the page's own work: the recording read `
    + 'back, trimmed, sent, the answers, the capsule hidden)');
  console.log(`  the last dictation, every step the host saw from the release to the keystroke (ms):\n    ${runs.at(-1).steps.join('\n    ')}`);
} catch (error) {
  const requests = await fetch(`${PROXY_URL}/__control/requests?endpoint=transcriptions`).then((r) => r.json(), () => null);
  const toast = await capsule?.evaluate("document.getElementById('toast').textContent").catch(() => null);
  console.error(`transcription requests: ${JSON.stringify(requests?.requests?.map((r) => r.status))}; toast: ${toast}`);
  console.error(`${error.message}\nthe program's log:\n${capsule?.stderr.split('\n').slice(-30).join('\n')}`);
  process.exitCode = 1;
} finally {
  await target?.stop();
  await capsule?.stop();
  for (const child of started.reverse()) await stopProcess(child);
  session.stop();
  rmSync(folder, { recursive: true, force: true });
}
