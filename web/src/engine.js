// SPDX-License-Identifier: GPL-3.0-or-later
// The engine in a Web Worker, spoken to in UCI lines. The page writes its
// commands into the worker's input ring (input-ring.js) and gets every line
// the engine writes as a message, so that nothing here waits on the engine.
// A worker that dies is replaced and its search started again.
import './input-ring.js';

const Ring = globalThis.TavriloInputRing;

let compiled = null;

// tavrilo.wasm, compiled once for every worker this page starts.
function compileEngine() {
  compiled ??= (async () => {
    try {
      return await WebAssembly.compileStreaming(fetch('tavrilo.wasm'));
    } catch {
      // A server that sends .wasm under another type.
      const response = await fetch('tavrilo.wasm');
      if (!response.ok) throw new Error(`tavrilo.wasm: ${response.status} ${response.statusText}`);
      return WebAssembly.compile(await response.arrayBuffer());
    }
  })();
  return compiled;
}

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
    this.worker = null;
    this.writer = null;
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
    if (!globalThis.crossOriginIsolated) {
      this.fail('the engine needs a cross-origin isolated page (SharedArrayBuffer); serve the page with web/serve.py');
      return;
    }
    try {
      this.module = await compileEngine();
    } catch (error) {
      this.fail('the engine could not be loaded: ' + error.message);
      return;
    }
    this.spawn();
  }

  spawn() {
    const input = Ring.createInputBuffer();
    this.writer = new Ring.InputWriter(input);
    this.ready = false;
    this.announced = new Set();
    const worker = new Worker('engine-worker.js');
    this.worker = worker;
    worker.onmessage = (event) => this.message(worker, event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      this.died(worker, event.message || 'the worker failed');
    };
    worker.onmessageerror = () => this.died(worker, 'a message from the worker could not be read');
    worker.postMessage({ input, module: this.module, args: [] });
    this.send('uci');
  }

  message(worker, data) {
    if (worker !== this.worker) return;
    if (data.type === 'line') this.line(data.line);
    else if (data.type === 'stderr') this.onLine('!', data.text);
    else if (data.type === 'exit') this.died(worker, `the engine ended with status ${data.status}`);
    else if (data.type === 'error') this.died(worker, data.message);
  }

  died(worker, reason) {
    if (worker !== this.worker) return;
    worker.terminate();
    this.worker = null;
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
    if (!this.writer) return;
    this.onLine('>', line);
    this.writer.writeLine(line);
  }

  line(text) {
    this.onLine('<', text);
    if (!this.ready) {
      const option = /^option name (.+?) type /.exec(text);
      if (option) this.announced.add(option[1]);
      if (text === 'uciok') {
        this.options = this.announced;
        for (const line of this.settings.values()) this.send(line);
        this.idleLines = [];
        this.send('isready');
      } else if (text === 'readyok') {
        this.ready = true;
        this.onReady(this.options);
        this.startNext();
      }
      return;
    }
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
