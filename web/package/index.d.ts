// SPDX-License-Identifier: GPL-3.0-or-later
// Tavrilo in WebAssembly: a UCI engine in a Web Worker or a Node worker thread.

/** The message of the error that createEngine rejects with on a page that is not cross-origin isolated. */
export declare const NotIsolatedMessage: string;

export type TavriloErrorCode = 'not-isolated' | 'load-failed' | 'failed' | 'ended';

export declare class TavriloError extends Error {
  readonly name: 'TavriloError';
  /**
   * - `not-isolated`: the page is not cross-origin isolated, so it has no SharedArrayBuffer
   * - `load-failed`: tavrilo.wasm could not be loaded, or the worker not started
   * - `failed`: the engine or its worker failed while it ran
   * - `ended`: the engine has ended (quit, a failure or terminate())
   */
  readonly code: TavriloErrorCode;
  constructor(message: string, code: TavriloErrorCode);
}

/** Where tavrilo.wasm is: a URL, a path (Node) or a URL relative to the page (browser), its bytes, or a compiled module. */
export type WasmSource = URL | string | ArrayBuffer | ArrayBufferView | WebAssembly.Module;

export interface EngineOptions {
  /** tavrilo.wasm; the package's own by default. A module from compileEngine() starts an engine without compiling. */
  wasm?: WasmSource;
  /** The engine's command-line arguments, e.g. `['--seed', '1']`. */
  args?: readonly (string | number)[];
  /** Emscripten's tavrilo.js for a wasm built elsewhere (a path under Node, a URL in a browser). */
  glue?: URL | string;
}

export interface UciOption {
  type: string;
  default?: string;
  min?: number;
  max?: number;
  vars?: string[];
}

/** What the engine said in answer to uci. */
export interface EngineInfo {
  name: string;
  author: string;
  options: Map<string, UciOption>;
}

/** How the engine ended: `status` is its exit status after quit, `error` why it failed; both null after terminate(). */
export interface EngineExit {
  status: number | null;
  error: TavriloError | null;
}

export declare class Engine {
  private constructor();
  /** The Web Worker (browser) or worker_threads Worker (Node) the engine runs in. */
  readonly worker: unknown;
  /** True from a go line sent until its bestmove. */
  readonly searching: boolean;
  /** How the engine ended, or null while it runs. */
  readonly exit: EngineExit | null;
  /** Sends one UCI command; the line end is added. Throws a TavriloError once the engine has ended. */
  send(line: string): void;
  /** Each line the engine writes, without its line end. Returns a function that removes the listener. */
  onLine(listener: (line: string) => void): () => void;
  /** What the engine writes on its standard error. */
  onStderr(listener: (text: string) => void): () => void;
  /** Called once when the engine ends; at once for an engine that has ended. */
  onExit(listener: (exit: EngineExit) => void): () => void;
  /** Sends uci (the first time) and isready; resolves at readyok with what the engine announced. Rejects if it ends first. */
  ready(): Promise<EngineInfo>;
  /** Sends stop to a running search; resolves with its bestmove line, or null when nothing searches. */
  stop(): Promise<string | null>;
  /** Ends the engine and its worker at once. */
  terminate(): void;
}

/** Compiles tavrilo.wasm once; pass the module to createEngine() to start several engines from it. */
export declare function compileEngine(wasm?: WasmSource): Promise<WebAssembly.Module>;

/**
 * Starts an engine in a new worker. Rejects with a TavriloError: `not-isolated` in a browser page
 * that is not cross-origin isolated, `load-failed` when tavrilo.wasm cannot be loaded or the worker not started.
 */
export declare function createEngine(options?: EngineOptions): Promise<Engine>;
