// SPDX-License-Identifier: GPL-3.0-or-later
// The page's searches, run by the tavrilo package (tavrilo/index.js, copied
// into the page by build.js) as any page that embeds it would run them: the
// engine in a Web Worker, fed UCI lines through its input ring, and every
// line it writes heard here, so that nothing here waits on the engine. A
// worker that dies is replaced and its search started again.
import { compileEngine, createEngine } from './tavrilo/index.js';

// A search request: the position line, the go line, the options the search
// needs ({ name: value }, set before it when they differ from what the
// engine has; names it did not announce are left out), and what to call
// with each info line and with the best move.
export class SearchJob {
  constructor(position, go, { options = {}, onInfo = () => {}, onBestmove = () => {} } = {}) {
    Object.assign(this, { position, go, options, onInfo, onBestmove, cancelled: false });
  }
}

export class Engine {
  // onLine(direction, text) sees every line sent ('>') and received ('<');
  // onReady(options) follows each start once the engine has answered uci and
  // isready, with the option names it announced; onRestart(reason) tells of
  // a worker that died and was replaced; onFailure(message) of an engine
  // that cannot run here.
  constructor({ onLine = () => {}, onReady = () => {}, onRestart = () => {}, onFailure = () => {} } = {}) {
    Object.assign(this, { onLine, onReady, onRestart, onFailure });
    this.uci = null; // the package's engine
    this.ready = false;
    this.options = new Set();
    this.settings = new Map(); // setoption lines, sent again after a restart
    this.idleLines = [];
    this.current = null; // the job whose search runs
    this.next = null; // the job that runs once it has stopped
    this.stopping = false;
    this.deaths = [];
    this.failed = false;
  }

  async start() {
    try {
      // Compiled once for every engine this page starts.
      this.module = await compileEngine();
    } catch (error) {
      this.fail('the engine could not be loaded: ' + error.message);
      return;
    }
    this.spawn();
  }

  // The Web Worker the engine runs in, for the page's tests.
  get worker() {
    return this.uci?.worker ?? null;
  }

  async spawn() {
    this.ready = false;
    let uci;
    try {
      uci = await createEngine({ wasm: this.module });
    } catch (error) {
      this.fail(error.code === 'not-isolated' ? error.message + ' (web/serve.py does)' : error.message);
      return;
    }
    this.uci = uci;
    uci.onLine((text) => this.line(text));
    uci.onStderr((text) => this.onLine('!', text));
    uci.onExit(({ status, error }) => this.died(uci, error ? error.message : `the engine ended with status ${status}`));
    // ready() sends these two.
    this.onLine('>', 'uci');
    this.onLine('>', 'isready');
    let info;
    try {
      info = await uci.ready();
    } catch {
      return; // it ended first, and died() has it
    }
    if (uci !== this.uci) return;
    this.options = new Set(info.options.keys());
    for (const line of this.settings.values()) this.send(line);
    this.idleLines = [];
    this.ready = true;
    this.onReady(this.options);
    this.startNext();
  }

  died(uci, reason) {
    if (uci !== this.uci) return;
    uci.terminate();
    this.uci = null;
    this.ready = false;
    this.onLine('!', reason);
    // The search that was running starts again in the new worker.
    if (this.current && !this.current.cancelled && !this.next) this.next = this.current;
    this.current = null;
    this.stopping = false;
    const now = Date.now();
    this.deaths = this.deaths.filter((t) => now - t < 10000).concat(now);
    if (this.deaths.length > 3) {
      this.fail('the engine keeps failing: ' + reason);
      return;
    }
    this.onRestart(reason);
    this.spawn();
  }

  fail(message) {
    this.failed = true;
    this.onFailure(message);
  }

  send(line) {
    if (!this.uci) return;
    this.onLine('>', line);
    this.uci.send(line);
  }

  line(text) {
    this.onLine('<', text);
    if (!this.ready) return;
    const job = this.current;
    if (!job) return;
    if (text.startsWith('info ')) {
      if (!job.cancelled) job.onInfo(text);
    } else if (text.startsWith('bestmove')) {
      const [, move, , ponder] = text.split(' ');
      this.current = null;
      this.stopping = false;
      if (!job.cancelled) job.onBestmove(move, ponder);
      this.startNext();
    }
  }

  // Runs the job once the engine is free; a search that runs is stopped
  // first and its result dropped, as is a job that waited before this one.
  search(job) {
    if (this.next) this.next.cancelled = true;
    this.next = job;
    if (this.current) {
      this.current.cancelled = true;
      this.stop();
    } else {
      this.startNext();
    }
    return job;
  }

  // Ends the running search; its job still gets its best move.
  stop() {
    if (this.current && !this.stopping && this.ready) {
      this.stopping = true;
      this.send('stop');
    }
  }

  // Drops the running and the waiting job.
  cancel() {
    if (this.next) this.next.cancelled = true;
    this.next = null;
    if (this.current) {
      this.current.cancelled = true;
      this.stop();
    }
  }

  // Sets an option now or, during a search, once it has ended (a search
  // reads only stop, ponderhit, isready and quit); kept for a restart.
  setOption(name, value) {
    const line = `setoption name ${name} value ${value}`;
    this.settings.set(name, line);
    if (this.ready && !this.current) this.send(line);
    else this.idleLines.push(line);
  }

  get searching() {
    return this.current !== null;
  }

  startNext() {
    if (!this.ready || this.current) return;
    for (const line of this.idleLines.splice(0)) this.send(line);
    const job = this.next;
    if (!job) return;
    this.next = null;
    this.current = job;
    for (const [name, value] of Object.entries(job.options)) {
      const line = `setoption name ${name} value ${value}`;
      if (!this.options.has(name) || this.settings.get(name) === line) continue;
      this.settings.set(name, line);
      this.send(line);
    }
    this.send(job.position);
    this.send(job.go);
  }
}
