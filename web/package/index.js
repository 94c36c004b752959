// SPDX-License-Identifier: GPL-3.0-or-later
// Tavrilo, a UCI chess engine, in WebAssembly: the same engine and the same
// few calls in a browser (a Web Worker) and under Node (a worker thread).
//
//   const engine = await createEngine();
//   engine.onLine((line) => ...);       every line the engine writes
//   await engine.ready();               uci and isready answered
//   engine.send('position startpos');   any UCI command, at any time
//   engine.send('go depth 12');
//   await engine.stop();                the best move of a running search
//   engine.terminate();
//
// The engine runs its command loop in the worker and reads its input from a
// ring of bytes in a SharedArrayBuffer (engine/input-ring.js), written here
// and polled there as the native engine polls a pipe: so stop, ponderhit and
// isready reach a running search without a message, which a worker busy
// searching would never see. A browser gives a page SharedArrayBuffer only
// when it is cross-origin isolated; README.md says how to serve one.

const EngineFolder = new URL('./engine/', import.meta.url);
const inNode = typeof globalThis.process?.versions?.node === 'string' && typeof globalThis.window === 'undefined' &&
  typeof globalThis.importScripts !== 'function';

export const NotIsolatedMessage =
  'Tavrilo needs a cross-origin isolated page for its input (SharedArrayBuffer): serve the page with the headers ' +
  '"Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp"';

// code: 'not-isolated', 'load-failed' (tavrilo.wasm, or starting the worker), 'failed'
// (the engine or its worker failed while it ran), 'ended' (the engine has
// ended: quit, a failure or terminate()).
export class TavriloError extends Error {
  constructor(message, code) {
    super(message);
    this.name = 'TavriloError';
    this.code = code;
  }
}

// Node's modules, loaded only under Node, where the import cannot fail.
const nodeModules = () => Promise.all([
  import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:worker_threads'),
  import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:url'),
  import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:fs/promises'),
]).then(([threads, url, fs]) => ({ Worker: threads.Worker, ...url, readFile: fs.readFile }));

// The ring is a script for the worker's importScripts; imported here it is a
// CommonJS module under Node and sets a global in the browser.
let ring = null;
const inputRing = () =>
  (ring ??= import('./engine/input-ring.js').then((namespace) => namespace.default ?? globalThis.TavriloInputRing));

// A location of tavrilo.wasm or tavrilo.js given as a URL or a string: under
// Node a string is a path (or a file: URL), in a browser a URL relative to
// the page.
async function locate(where) {
  if (where instanceof URL) return where;
  if (inNode) {
    if (/^(file|https?):/.test(where)) return new URL(where);
    const { pathToFileURL } = await nodeModules();
    return pathToFileURL(where);
  }
  return new URL(where, globalThis.location?.href);
}

const compiled = new Map(); // URL -> promise of its module

async function fetchModule(url) {
  if (inNode && url.protocol === 'file:') return WebAssembly.compile(await (await nodeModules()).readFile(url));
  try {
    return await WebAssembly.compileStreaming(fetch(url));
  } catch {
    // A server that sends .wasm under another type, or none at all.
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

// Compiles tavrilo.wasm (the package's own by default) once for every
// engine started from it: pass the module to createEngine to start more
// engines without compiling again. Takes a URL or path, the file's bytes or
// a module.
export async function compileEngine(wasm = new URL('tavrilo.wasm', EngineFolder)) {
  if (wasm instanceof WebAssembly.Module) return wasm;
  if (wasm instanceof ArrayBuffer || ArrayBuffer.isView(wasm)) return WebAssembly.compile(wasm);
  const url = await locate(wasm);
  if (!compiled.has(url.href)) {
    const module = fetchModule(url).catch((error) => {
      compiled.delete(url.href);
      throw new TavriloError(`tavrilo.wasm could not be loaded from ${url.href}: ${error.message}`, 'load-failed');
    });
    compiled.set(url.href, module);
  }
  return compiled.get(url.href);
}

// Starts an engine in a new worker; resolves once the worker has it, with
// the engine, before it has answered anything (see ready()). Options:
//   wasm   tavrilo.wasm: a module from compileEngine, a URL or path, bytes
//   args   the engine's command-line arguments, e.g. ['--seed', '1']
//   glue   where Emscripten's tavrilo.js is, for an engine built elsewhere
// Rejects with a TavriloError: 'not-isolated' on a page that is not
// cross-origin isolated, 'load-failed' when tavrilo.wasm cannot be had or
// the worker not started.
export async function createEngine({ wasm, args = [], glue } = {}) {
  if (!inNode && !globalThis.crossOriginIsolated) throw new TavriloError(NotIsolatedMessage, 'not-isolated');
  const [module, Ring] = await Promise.all([compileEngine(wasm), inputRing()]);
  const input = Ring.createInputBuffer();
  const script = new URL('worker.js', EngineFolder);
  const start = { input, module, args: args.map(String) };
  let worker;
  if (inNode) {
    const { Worker, fileURLToPath } = await nodeModules();
    start.glue = fileURLToPath(glue ? await locate(glue) : new URL('tavrilo.js', EngineFolder));
    worker = new Worker(script);
  } else {
    if (glue) start.glue = (await locate(glue)).href;
    try {
      worker = new Worker(script);
    } catch (error) {
      throw new TavriloError(`the engine's worker could not be started from ${script.href}: ${error.message}`, 'load-failed');
    }
  }
  const engine = new Engine(worker, new Ring.InputWriter(input));
  worker.postMessage(start);
  return engine;
}

// The engine's id lines and options, as ready() found them.
function readUciLine(info, line) {
  let match;
  if ((match = /^id name (.*)$/.exec(line))) info.name = match[1];
  else if ((match = /^id author (.*)$/.exec(line))) info.author = match[1];
  else if ((match = /^option name (.+?) type (\S+)(.*)$/.exec(line))) {
    const option = { type: match[2] };
    const rest = match[3];
    const field = (word) => new RegExp(`(?:^| )${word} (.*?)(?= (?:default|min|max|var) |$)`).exec(rest)?.[1];
    const fallback = field('default');
    if (fallback !== undefined) option.default = fallback;
    for (const word of ['min', 'max']) if (field(word) !== undefined) option[word] = Number(field(word));
    const vars = [...rest.matchAll(/ var (.*?)(?= var |$)/g)].map((m) => m[1]);
    if (vars.length) option.vars = vars;
    info.options.set(match[1], option);
  }
}

export class Engine {
  #worker;
  #writer;
  #listeners = { line: new Set(), stderr: new Set(), exit: new Set() };
  #exit = null;
  #searching = false;
  #stopSent = false;
  #stops = []; // resolvers of stop() calls waiting for the best move
  #readies = []; // { resolve, reject } of ready() calls waiting for readyok
  #uciSent = false;
  #uciRead = null; // what the answer to uci has said so far
  #info = null; // ...once it has ended with uciok

  constructor(worker, writer) {
    this.#worker = worker;
    this.#writer = writer;
    const failed = (message) => this.#end(null, new TavriloError(message, 'failed'));
    if (inNode) {
      worker.on('message', (message) => this.#message(message));
      worker.on('error', (error) => failed(error?.message ?? String(error)));
      worker.on('messageerror', () => failed('a message from the worker could not be read'));
      worker.on('exit', (code) => this.#end(code, null));
    } else {
      worker.onmessage = (event) => this.#message(event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        failed(event.message || 'the worker failed');
      };
      worker.onmessageerror = () => failed('a message from the worker could not be read');
    }
  }

  // The Web Worker or worker_threads Worker the engine runs in.
  get worker() {
    return this.#worker;
  }

  // True from a go line sent until its bestmove.
  get searching() {
    return this.#searching;
  }

  // Once the engine has ended: { status, error }, else null.
  get exit() {
    return this.#exit;
  }

  // Sends one UCI command (the line end is added). Throws a TavriloError
  // once the engine has ended.
  send(line) {
    if (this.#exit) throw new TavriloError('the engine has ended', 'ended');
    const text = String(line);
    for (const command of text.split('\n')) {
      if (/^\s*go(\s|$)/.test(command) && !/^\s*go\s+perft(\s|$)/.test(command)) {
        this.#searching = true;
        this.#stopSent = false;
      }
    }
    this.#writer.writeLine(text);
  }

  // listener(line) for each line the engine writes, without its line end.
  // Each on...() returns a function that removes the listener.
  onLine(listener) {
    return this.#listen('line', listener);
  }

  // listener(text) for what the engine writes on its standard error.
  onStderr(listener) {
    return this.#listen('stderr', listener);
  }

  // listener({ status, error }) once, when the engine ends: status is its
  // exit status after quit, error a TavriloError when it failed; both null
  // after terminate(). Called at once for an engine that has ended.
  onExit(listener) {
    if (this.#exit) {
      const exit = this.#exit;
      queueMicrotask(() => listener(exit));
      return () => {};
    }
    return this.#listen('exit', listener);
  }

  // Resolves once the engine has answered uci (the first time) and isready,
  // with what it said: { name, author, options: Map of name -> { type,
  // default, min, max, vars } }. Sends uci and isready together; send no
  // uci of your own. Rejects if the engine ends first.
  ready() {
    if (this.#exit) return Promise.reject(new TavriloError('the engine has ended', 'ended'));
    const answered = new Promise((resolve, reject) => this.#readies.push({ resolve, reject }));
    if (!this.#uciSent) {
      this.#uciSent = true;
      this.#uciRead = { name: '', author: '', options: new Map() };
      this.send('uci');
    }
    this.send('isready');
    return answered;
  }

  // Ends the running search: resolves with its bestmove line, or with null
  // when nothing searches (or the engine ends first).
  stop() {
    if (!this.#searching || this.#exit) return Promise.resolve(null);
    const best = new Promise((resolve) => this.#stops.push(resolve));
    if (!this.#stopSent) {
      this.#stopSent = true;
      this.send('stop');
    }
    return best;
  }

  // Ends the engine and its worker at once, in a search too.
  terminate() {
    this.#end(null, null);
  }

  #listen(kind, listener) {
    this.#listeners[kind].add(listener);
    return () => this.#listeners[kind].delete(listener);
  }

  #message(message) {
    if (this.#exit) return;
    if (message.type === 'line') this.#line(message.line);
    else if (message.type === 'stderr') for (const listener of this.#listeners.stderr) listener(message.text);
    else if (message.type === 'exit') this.#end(message.status, null);
    else if (message.type === 'error') this.#end(null, new TavriloError(message.message, 'failed'));
  }

  #line(line) {
    if (line.startsWith('bestmove')) {
      this.#searching = false;
      for (const resolve of this.#stops.splice(0)) resolve(line);
    }
    if (this.#uciRead) {
      if (line === 'uciok') {
        this.#info = this.#uciRead;
        this.#uciRead = null;
      } else {
        readUciLine(this.#uciRead, line);
      }
    } else if (line === 'readyok' && this.#info && this.#readies.length > 0) {
      this.#readies.shift().resolve(this.#info);
    }
    for (const listener of this.#listeners.line) listener(line);
  }

  #end(status, error) {
    if (this.#exit) return;
    this.#exit = { status, error };
    this.#searching = false;
    const result = this.#worker.terminate();
    result?.catch?.(() => {});
    const ended = error ?? new TavriloError(status === null ? 'the engine was terminated' : `the engine ended with status ${status}`, 'ended');
    for (const { reject } of this.#readies.splice(0)) reject(ended);
    for (const resolve of this.#stops.splice(0)) resolve(null);
    for (const listener of this.#listeners.exit) listener(this.#exit);
    for (const kind of Object.keys(this.#listeners)) this.#listeners[kind].clear();
  }
}
