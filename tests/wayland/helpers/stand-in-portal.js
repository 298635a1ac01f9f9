// The stand-in desktop portal (tests/shared/stand_in_portal.py) on a private session bus of its own: a real
// dbus-daemon, the stand-in owning org.freedesktop.portal.Desktop on it, commands written to its input, and what it
// was asked and did read back as JSON lines.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { waitFor } from '../../e2e/helpers/capsule.js';
import { stopProcess } from '../../e2e/helpers/services.js';

const STAND_IN = path.resolve('tests/shared/stand_in_portal.py');

async function startBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  daemon.on('exit', () => { daemon.exited = true; });
  const address = await new Promise((resolve, reject) => {
    createInterface({ input: daemon.stdout }).once('line', resolve);
    daemon.once('exit', () => reject(new Error('dbus-daemon ended')));
  });
  return { daemon, address: address.trim() };
}

export class StandInPortal {
  /** `options`: the stand-in's command-line options; `env`: for the tools it runs (WAYLAND_DISPLAY). */
  constructor(options = [], env = {}) {
    Object.assign(this, { options, env, lines: [] });
  }

  async start() {
    ({ daemon: this.daemon, address: this.address } = await startBus());
    this.child = spawn('/usr/bin/python3', [STAND_IN, ...this.options], {
      env: { ...process.env, ...this.env, DBUS_SESSION_BUS_ADDRESS: this.address }, stdio: ['pipe', 'pipe', 'inherit'],
    });
    this.child.on('exit', () => { this.child.exited = true; });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      try { this.lines.push(JSON.parse(line)); } catch { /* not one of its lines */ }
    });
    await this.waitFor((line) => line.event === 'ready', 'the stand-in portal to start');
    return this;
  }

  send(command) { this.child.stdin.write(`${command}\n`); }

  calls(name) { return this.lines.filter((line) => line.call && (!name || line.call === name)); }

  async waitFor(wanted, what, timeout = 15000) {
    return waitFor(() => this.lines.find(wanted), { what, timeout });
  }

  async stop() {
    if (this.child && !this.child.exited) {
      const gone = new Promise((resolve) => this.child.once('exit', resolve));
      this.child.stdin.end();
      await gone;
    }
    await stopProcess(this.daemon);
  }
}
