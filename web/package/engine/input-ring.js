// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's standard input: a ring of bytes in a SharedArrayBuffer. The
// page (or the Node launcher) writes UCI lines into it at any time; the
// engine, running in a worker whose event loop it blocks, reads them through
// uci/Console_emscripten.cpp as it polls its input, during a search too.
//
// Layout: four Int32 cells, then the bytes. Cell 0 counts the bytes written,
// cell 1 the bytes read (both modulo 2^32, so their difference is what
// waits); cell 2 is 1 once the input has ended; cell 3 never changes and is
// what the engine sleeps on. One writer and one reader.
//
// A classic script: a worker loads it with importScripts, a page as a module
// or a script tag (which then find globalThis.TavriloInputRing), Node with
// require or import (this folder's package.json makes it CommonJS there).
(function (root) {
  'use strict';

  const HeaderBytes = 16;
  const Capacity = 1 << 20; // a power of two: positions are counts masked
  const Mask = Capacity - 1;
  const Written = 0;
  const Read = 1;
  const Ended = 2;
  const Still = 3;

  function createInputBuffer() {
    return new SharedArrayBuffer(HeaderBytes + Capacity);
  }

  // The page's side. What the ring cannot take yet waits here, in order, and
  // goes in as the engine reads; nothing the page does ever blocks.
  class InputWriter {
    constructor(buffer) {
      this.cells = new Int32Array(buffer, 0, 4);
      this.bytes = new Uint8Array(buffer, HeaderBytes, Capacity);
      this.queue = [];
      this.offset = 0; // bytes of queue[0] already in the ring
      this.ending = false;
      this.timer = null;
      this.encoder = new TextEncoder();
    }

    // One command line; the LF is added.
    writeLine(text) {
      this.writeBytes(this.encoder.encode(text + '\n'));
    }

    // Raw bytes, as a console would pass them on.
    writeBytes(bytes) {
      if (this.ending || bytes.length === 0) return;
      this.queue.push(bytes);
      this.flush();
    }

    // The end of input: the engine sees it once it has read what came before.
    end() {
      this.ending = true;
      this.flush();
    }

    // True while bytes wait outside the ring.
    get backlog() {
      return this.queue.length > 0;
    }

    flush() {
      const cells = this.cells;
      while (this.queue.length > 0) {
        const chunk = this.queue[0];
        const written = Atomics.load(cells, Written);
        const free = Capacity - ((written - Atomics.load(cells, Read)) | 0);
        if (free === 0) {
          if (this.timer === null) this.timer = setTimeout(() => ((this.timer = null), this.flush()), 2);
          return;
        }
        const n = Math.min(free, chunk.length - this.offset);
        for (let i = 0; i < n; ++i) this.bytes[(written + i) & Mask] = chunk[this.offset + i];
        Atomics.store(cells, Written, (written + n) | 0);
        Atomics.notify(cells, Written);
        this.offset += n;
        if (this.offset === chunk.length) {
          this.queue.shift();
          this.offset = 0;
        }
      }
      if (this.ending && Atomics.load(cells, Ended) === 0) {
        Atomics.store(cells, Ended, 1);
        Atomics.notify(cells, Written);
      }
    }
  }

  // The engine's side, in the worker: may block (Atomics.wait).
  class InputReader {
    constructor(buffer) {
      this.cells = new Int32Array(buffer, 0, 4);
      this.bytes = new Uint8Array(buffer, HeaderBytes, Capacity);
    }

    // The bytes that wait; 1 at the end of input (a read then returns at
    // once), 0 when nothing waits.
    bytesWaiting() {
      const waiting = (Atomics.load(this.cells, Written) - Atomics.load(this.cells, Read)) | 0;
      if (waiting > 0) return waiting;
      return Atomics.load(this.cells, Ended) === 1 ? 1 : 0;
    }

    // The next byte, waiting for it; -1 at the end of input.
    readByte() {
      const cells = this.cells;
      for (;;) {
        const read = Atomics.load(cells, Read);
        const written = Atomics.load(cells, Written);
        if (written !== read) {
          const byte = this.bytes[read & Mask];
          Atomics.store(cells, Read, (read + 1) | 0);
          return byte;
        }
        // The end is marked after the last byte is counted, so once it is
        // seen a count that has not moved is final.
        if (Atomics.load(cells, Ended) === 1 && Atomics.load(cells, Written) === read) return -1;
        // Woken by the writer; the timeout covers an end marked between the
        // loads above and the wait.
        Atomics.wait(cells, Written, written, 50);
      }
    }

    sleep(milliseconds) {
      Atomics.wait(this.cells, Still, 0, milliseconds);
    }
  }

  const api = { createInputBuffer, InputWriter, InputReader, Capacity };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.TavriloInputRing = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
