// SPDX-License-Identifier: GPL-3.0-or-later
// Drives an engine program over pipes as an interface would: the WebAssembly
// engine through web/node/tavrilo.js, or a native binary for comparison.
// Serves the WebAssembly tests (tests/wasm) and the table's driver
// (cases.test.js).
'use strict';
const { spawn } = require('child_process');
const path = require('path');

const Launcher = path.join(__dirname, '..', '..', 'web', 'node', 'tavrilo.js');

// The command that starts the WebAssembly engine with the given arguments.
function wasmCommand(args = []) {
  return [process.execPath, [Launcher, ...args]];
}

class Session {
  constructor([command, args]) {
    this.child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.lines = []; // every line written, CR LF taken off
    this.badEnds = []; // the lines that did not end in one CR LF, as written
    this.unread = 0; // the first line readUntil has not passed
    this.stderr = '';
    this.raw = '';
    this.waiters = [];
    this.child.stdout.setEncoding('latin1');
    this.child.stdout.on('data', (text) => {
      this.raw += text;
      let end;
      while ((end = this.raw.indexOf('\n')) >= 0) {
        const line = this.raw.slice(0, end);
        if (!line.endsWith('\r') || line.indexOf('\r') !== line.length - 1) this.badEnds.push(line + '\n');
        this.lines.push(line.replace(/\r$/, ''));
        this.raw = this.raw.slice(end + 1);
      }
      this.wake();
    });
    this.child.stderr.on('data', (text) => (this.stderr += text));
    // A write to an engine that has ended is no error of its own: what it
    // answered before is checked.
    this.child.stdin.on('error', () => {});
    this.exited = new Promise((resolve) => this.child.on('close', (status) => (this.wake(), resolve(status))));
    this.closed = false;
    this.child.on('close', () => (this.closed = true));
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  send(line) {
    this.child.stdin.write(line + '\n');
  }

  // Writes the bytes as they are (a string of latin1 characters).
  write(bytes) {
    if (bytes.length > 0) this.child.stdin.write(Buffer.from(bytes, 'latin1'));
  }

  // Resolves when a line comes, the engine ends or timeoutMs pass.
  async wait(timeoutMs) {
    if (this.unread < this.lines.length || this.closed || timeoutMs <= 0) return;
    await new Promise((resolve) => {
      const timer = setTimeout(resolve, timeoutMs);
      this.waiters.push(() => (clearTimeout(timer), resolve()));
    });
  }

  // The next unread line, or null when none comes within timeoutMs.
  async nextLine(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (this.unread >= this.lines.length && !this.closed && Date.now() < deadline)
      await this.wait(deadline - Date.now());
    return this.unread < this.lines.length ? this.lines[this.unread++] : null;
  }

  // Waits up to timeoutMs for the engine to close its output: whether it
  // did, and what it wrote that was not read.
  async toEnd(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (!this.closed && Date.now() < deadline) await this.wait(deadline - Date.now());
    const rest = this.lines.slice(this.unread).map((line) => line + '\r\n').join('') + this.raw;
    this.unread = this.lines.length;
    return { closed: this.closed, rest };
  }

  end() {
    this.child.stdin.end();
  }

  // The lines from the first unread one up to and including the first that
  // starts with prefix; throws after timeoutMs or when the engine ends first.
  async readUntil(prefix, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      for (let i = this.unread; i < this.lines.length; ++i) {
        if (this.lines[i].startsWith(prefix)) {
          const read = this.lines.slice(this.unread, i + 1);
          this.unread = i + 1;
          return read;
        }
      }
      const left = deadline - Date.now();
      if (this.closed || left <= 0) {
        throw new Error(`no "${prefix}" line ${this.closed ? 'before the engine ended' : `within ${timeoutMs} ms`}; ` +
          `lines: ${JSON.stringify(this.lines.slice(this.unread).slice(-20))}, stderr: ${this.stderr}`);
      }
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => (clearTimeout(timer), resolve()));
      });
    }
  }

  // Ends the input and waits for the exit status (the process is killed
  // after timeoutMs).
  async finish(timeoutMs = 30000) {
    this.end();
    const timer = setTimeout(() => this.child.kill('SIGKILL'), timeoutMs);
    const status = await this.exited;
    clearTimeout(timer);
    return status;
  }
}

// Runs a whole session from a fixed input and returns { status, lines, stderr }.
async function runSession(command, input, timeoutMs = 120000) {
  const session = new Session(command);
  session.child.stdin.end(input);
  const timer = setTimeout(() => session.child.kill('SIGKILL'), timeoutMs);
  const status = await session.exited;
  clearTimeout(timer);
  return { status, lines: session.lines, stderr: session.stderr };
}

module.exports = { Session, runSession, wasmCommand };
