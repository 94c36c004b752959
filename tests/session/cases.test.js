// SPDX-License-Identifier: GPL-3.0-or-later
// The table of sessions (cases.txt, whose head describes its format) with
// the WebAssembly engine under Node, in a worker thread as in a browser: one
// test per case, those the table skips here shown with the reason. Reads and
// runs the table as SessionTable.cpp does for the C++ drivers. TAVRILO_WASM
// names tavrilo.js; TAVRILO_SESSION_CASES another table.
'use strict';
const test = require('node:test');
const fs = require('fs');
const path = require('path');
const { Session, wasmCommand } = require('./session.js');

const Platform = 'wasm';
const TablePath = process.env.TAVRILO_SESSION_CASES || path.join(__dirname, 'cases.txt');
const BenchSignature = /BenchSignature = "(\d+)"/.exec(
  fs.readFileSync(path.join(__dirname, '..', 'BenchSignature.h'), 'latin1'))[1];

const Ops = new Set(['start', 'send', 'write', 'trickle', 'close', 'pause', 'line', 'lines', 'match', 'until',
  'quiet', 'all', 'any', 'none', 'count', 'last', 'before-last', 'last-score', 'legal', 'keep', 'same', 'eof', 'exit',
  'stderr', 'clock', 'took', 'prompt', 'file']);
const Checks = new Set(['line', 'lines', 'match', 'until', 'quiet', 'all', 'any', 'none', 'count', 'last',
  'before-last', 'last-score', 'legal', 'same', 'eof', 'exit', 'stderr', 'took', 'prompt']);
const Platforms = new Set(['posix', 'windows', 'wasm']);

const isName = (text) => /^[A-Za-z][A-Za-z0-9]*$/.test(text);
const isIdentifier = (text) => /^[A-Za-z_][A-Za-z0-9_]*$/.test(text);
const isNumber = (text) => /^\d{1,12}$/.test(text);

function split(text) {
  const blank = text.indexOf(' ');
  return blank < 0 ? [text, ''] : [text.slice(0, blank), text.slice(blank + 1)];
}

// "A..B", "A..", "..B" or "A"; a missing end is -1.
function readRange(text, single) {
  const dots = text.indexOf('..');
  if (dots < 0) return single && isNumber(text) ? [Number(text), Number(text)] : null;
  const [a, b] = [text.slice(0, dots), text.slice(dots + 2)];
  if ((a && !isNumber(a)) || (b && !isNumber(b)) || (!a && !b)) return null;
  const low = a ? Number(a) : -1, high = b ? Number(b) : -1;
  return low >= 0 && high >= 0 && low > high ? null : [low, high];
}

// "TEXT within MS" or "TEXT for MS": the text and the number, or the whole
// text and fallback.
function withTime(arg, word, fallback) {
  const m = new RegExp(`^(.*) ${word} (\\d{1,12})$`).exec(arg);
  return m ? [m[1], Number(m[2])] : [arg, fallback];
}

function unescape(text) {
  return text.replace(/\\(x[0-9A-Fa-f]{2}|.)/g, (all, c) => {
    if (c === 'r') return '\r';
    if (c === 'n') return '\n';
    if (c === 't') return '\t';
    if (c.length === 3) return String.fromCharCode(parseInt(c.slice(1), 16));
    return c;
  });
}

function hasCheck(steps) {
  return steps.some((s) => Checks.has(s.op) || hasCheck(s.body || []));
}

function readTable(file) {
  const table = { cases: [], patterns: {}, texts: {}, errors: [] };
  const lines = fs.readFileSync(file, 'latin1').replace(/\n$/, '').split('\n').map((line) => line.trim());
  let lineNumber = 0;
  const error = (what) => table.errors.push(`${file}:${lineNumber}: ${what}`);
  let current = null, columns = [], rows = [], open = [];
  const names = new Set();

  const checkStep = (s) => {
    if (!Ops.has(s.op)) return error(`no step "${s.op}"`);
    if (s.op === 'pause' && !readRange(s.arg, true)) error('pause takes MS or A..B');
    if (s.op === 'took' && !readRange(s.arg, false)) error('took takes A..B, A.. or ..B');
    if (s.op === 'count') {
      const [range, regex] = split(s.arg);
      if (!readRange(range, true) || !regex) error('count takes N, N.. or N..M and a regex');
    }
    if ((s.op === 'prompt' || s.op === 'trickle') && !isNumber(split(s.arg)[0])) error(`${s.op} takes a number of milliseconds`);
    if (s.op === 'exit' && !isNumber(withTime(s.arg, 'within', 10000)[0])) error('exit takes a status');
    if (s.op === 'until' && !withTime(s.arg, 'within', 20000)[0].trim()) error('until takes a prefix');
    if (s.op === 'quiet' && withTime(s.arg, 'for', -1)[1] < 0) error('quiet takes a prefix and "for MS"');
    if (s.op === 'lines' && !(s.arg in table.texts)) error(`no text "${s.arg}"`);
    if ((s.op === 'keep' || s.op === 'same') && !isIdentifier(s.arg)) error(`${s.op} takes a name`);
    if (s.op === 'file' && !s.arg.includes(' | ')) error('file takes PATH | BYTES');
    if (['match', 'all', 'any', 'none', 'last-score', 'stderr'].includes(s.op) && !s.arg) error(`${s.op} takes a regex`);
  };

  const finishCase = () => {
    if (!current) return;
    if (open.length > 1) error(`repeat without end in case ${current.name}`);
    if (!hasCheck(current.steps)) error(`case ${current.name} checks nothing`);
    const made = [];
    if (columns.length === 0) {
      if (rows.length > 0) error(`case ${current.name} has rows but no where line`);
      made.push(current);
    } else {
      if (rows.length === 0) error(`case ${current.name} has a where line but no rows`);
      for (const [rowLine, values] of rows) {
        const values_ = {};
        columns.forEach((column, i) => (values_[column] = values[i + 1]));
        made.push({ ...current, name: `${current.name}_${values[0]}`, line: rowLine, values: values_ });
      }
    }
    for (const c of made) {
      if (names.has(c.name)) error(`two cases named ${c.name}`);
      names.add(c.name);
      table.cases.push(c);
    }
    current = null;
    open = [];
  };

  for (let i = 0; i < lines.length; ++i) {
    lineNumber = i + 1;
    const text = lines[i];
    if (!text || text.startsWith('#')) continue;
    const [word, rest] = split(text);
    if (word === 'pattern' || word === 'text' || word === 'case') finishCase();
    if (word === 'pattern') {
      const [name, regex] = split(rest);
      if (!isIdentifier(name) || !regex) error('pattern takes a name and a regex');
      table.patterns[name] = regex;
    } else if (word === 'text') {
      if (!isIdentifier(rest)) error('text takes a name');
      const block = (table.texts[rest] = table.texts[rest] || []);
      for (++i; i < lines.length && lines[i] !== 'end'; ++i) block.push(unescape(lines[i]));
      if (i === lines.length) error(`text ${rest} without end`);
    } else if (word === 'case') {
      if (!isName(rest)) error("a case's name is letters and digits");
      current = { name: rest, line: lineNumber, skipped: [], skipReason: '', limitMs: 50000, seed: 1, values: {}, steps: [] };
      columns = [];
      rows = [];
      open = [current.steps];
    } else if (!current) {
      error(`"${word}" outside a case`);
    } else if (word === 'where') {
      columns = rest.split('|').map((c) => c.trim());
      for (const c of columns) if (!isIdentifier(c)) error("a column's name is a word");
    } else if (word === 'with') {
      const values = rest.split('|').map((v) => v.trim());
      if (!isName(values[0])) error("a row's name is letters and digits");
      if (values.length !== columns.length + 1) error(`the row has ${values.length - 1} values for ${columns.length} columns`);
      else rows.push([lineNumber, values]);
    } else if (word === 'skip') {
      const colon = rest.indexOf(':');
      if (colon < 0) {
        error('skip takes PLATFORMS: WHY');
      } else {
        for (const p of rest.slice(0, colon).trim().split(/\s+/)) {
          if (!Platforms.has(p)) error(`no platform ${p}`);
          current.skipped.push(p);
        }
        current.skipReason = rest.slice(colon + 1).trim();
      }
    } else if (word === 'limit') {
      if (!isNumber(rest)) error('limit takes milliseconds');
      current.limitMs = Number(rest);
    } else if (word === 'seed') {
      if (!isNumber(rest)) error('seed takes a number');
      current.seed = Number(rest) >>> 0;
    } else if (word === 'end') {
      if (open.length < 2) error('end without repeat');
      else open.pop();
    } else {
      let stepText = text, platforms = [];
      if (stepText.startsWith('[')) {
        const close = stepText.indexOf(']');
        if (close < 0) {
          error('a platform list without ]');
          continue;
        }
        platforms = stepText.slice(1, close).split(/[\s,]+/).filter(Boolean);
        for (const p of platforms) if (!Platforms.has(p)) error(`no platform ${p}`);
        stepText = stepText.slice(close + 1).trim();
      }
      const [op, arg] = split(stepText);
      const s = { line: lineNumber, platforms, op, arg };
      if (op === 'repeat') {
        if (!isNumber(arg) || Number(arg) < 1) error('repeat takes a count');
        if (open.length > 1) error('a repeat inside a repeat');
        s.times = Number(arg);
        s.body = [];
        open.at(-1).push(s);
        open.push(s.body);
        continue;
      }
      checkStep(s);
      open.at(-1).push(s);
    }
  }
  lineNumber = lines.length;
  finishCase();
  if (table.cases.length === 0) error('no cases');
  return table;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shown = (text) => JSON.stringify(text.length > 400 ? text.slice(0, 400) + '...' : text);
const shownLines = (lines) =>
  lines.length === 0 ? ' (none)' : (lines.length > 12 ? `\n      (${lines.length - 12} lines before)` : '') +
    lines.slice(-12).map((line) => '\n      ' + shown(line)).join('');
const startsWith = (text, prefix) => text.startsWith(prefix);

function withoutClock(lines) {
  return lines
    .filter((line, i) => !/^info nodes \d+ nps \d+$/.test(line) || (lines[i + 1] || '').startsWith('bestmove'))
    .map((line) => line.replace(/ (nps|time) \d+/g, ''));
}

function percentiles(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (i) => sorted[Math.min(sorted.length - 1, i)].toFixed(1);
  return `median ${at(Math.floor(sorted.length / 2))} ms, 99th percentile ${at(Math.ceil(sorted.length * 0.99) - 1)} ms, ` +
    `worst ${at(sorted.length - 1)} ms`;
}

class CaseFailure extends Error {}

class Run {
  constructor(table, c) {
    this.table = table;
    this.case = c;
    this.tableNames = { ...table.patterns, ...c.values };
    this.driverNames = { bench: BenchSignature };
    this.engine = null;
    this.exited = false;
    this.block = [];
    this.kept = {};
    this.random = c.seed >>> 0;
    this.clock = 0;
    this.sentAt = 0;
    this.answeredAt = 0;
    this.inRepeat = false;
    this.secondTry = false;
    this.lateThisTry = false;
    this.seen = [];
    this.late = 0;
    this.step = null;
    this.iteration = '';
  }

  fail(what) {
    const s = this.step;
    const where = `cases.txt line ${s ? s.line : this.case.line}` + (s ? ` (${s.op}${s.arg ? ' ' + s.arg : ''})` : '');
    throw new CaseFailure(`${where}${this.iteration}: ${what}`);
  }

  // {NAME} replaced: the table's names first (patterns, the row's values),
  // then, after escapes, the driver's, quoted in a regex.
  substitute(text, names, last, regex, depth = 0) {
    return text.replace(/\{([A-Za-z_][A-Za-z0-9_]*)\}/g, (all, name) => {
      if (!(name in names)) {
        if (last) this.fail(`no name {${name}}`);
        return all;
      }
      if (last) return regex ? names[name].replace(/[.^$|()[\]{}*+?\\/]/g, '\\$&') : names[name];
      if (depth > 20) this.fail(`the names in {${name}} go round in a circle`);
      return this.substitute(names[name], names, false, regex, depth + 1);
    });
  }

  literal(text) {
    return this.substitute(unescape(this.substitute(text, this.tableNames, false, false)), this.driverNames, true, false);
  }

  regexSource(text) {
    return this.substitute(this.substitute(text, this.tableNames, false, true), this.driverNames, true, true);
  }

  regex(text) {
    const source = this.regexSource(text);
    try {
      return { whole: new RegExp(`^(?:${source})$`), start: new RegExp(`^(?:${source})`), source };
    } catch (e) {
      this.fail(`not a regex: ${shown(source)} (${e.message})`);
    }
  }

  nextRandom(low, high) {
    this.random = (Math.imul(this.random, 1103515245) + 12345) >>> 0;
    return high > low ? low + ((this.random >>> 16) % (high - low)) : low;
  }

  async needEngine() {
    if (!this.engine) this.startEngine([]);
    else if (this.exited) this.fail('the engine has ended');
  }

  startEngine(args) {
    if (this.engine && !this.exited) this.engine.child.kill('SIGKILL');
    this.engine = new Session(wasmCommand(args));
    this.exited = false;
  }

  sent(bytes) {
    this.sentAt = performance.now();
    this.engine.write(bytes);
  }

  checkEnds() {
    if (this.engine.badEnds.length > 0) this.fail(`a line not ending in one CR LF: ${shown(this.engine.badEnds[0])}`);
  }

  async nextLine(timeoutMs) {
    const line = await this.engine.nextLine(Math.max(timeoutMs, 0));
    this.checkEnds();
    return line;
  }

  async expectLine(test, shownAs) {
    const line = await this.nextLine(10000);
    if (line === null) this.fail(`expected ${shown(shownAs)}, got nothing`);
    if (!test(line)) this.fail(`expected ${shown(shownAs)}, got ${shown(line)}`);
  }

  async until(prefix, timeoutMs) {
    this.block = [];
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const line = await this.nextLine(deadline - performance.now());
      if (line === null) {
        this.fail(`no line starting with ${shown(prefix)} within ${timeoutMs} ms` +
          `${this.engine.closed ? ' (the output ended)' : ''}; the lines before:${shownLines(this.block)}`);
      }
      this.block.push(line);
      if (startsWith(line, prefix)) {
        this.answeredAt = performance.now();
        return;
      }
    }
  }

  async quiet(prefix, ms) {
    this.block = [];
    const deadline = performance.now() + ms;
    for (let left = ms; left > 0; left = deadline - performance.now()) {
      const line = await this.nextLine(left);
      if (line === null) {
        if (this.engine.closed) this.fail('the output ended');
        break;
      }
      this.block.push(line);
      if (startsWith(line, prefix))
        this.fail(`a line starting with ${shown(prefix)} within ${ms} ms:${shownLines(this.block)}`);
    }
  }

  async legal() {
    const last = this.block.at(-1) || '';
    const m = /^bestmove (\S+)( ponder \S+)?$/.exec(last);
    if (!m || m[1] === '(none)') this.fail(`the block does not end with the bestmove of a move: ${shown(last)}`);
    const search = this.block;
    this.sent('go perft 1\n');
    await this.until('Nodes searched', 20000);
    const moves = this.block.filter((line) => line.includes(': ') && !line.startsWith('Nodes')).map((line) => line.split(':')[0]);
    this.block = search;
    if (!moves.includes(m[1])) this.fail(`bestmove ${m[1]} is not among the legal moves: ${moves.join(' ')}`);
  }

  // The driver cannot tell the engine's own time here: a late answer in a
  // repeat is tried once more.
  prompt(ms) {
    const seen = this.answeredAt - this.sentAt;
    this.seen.push(seen);
    if (seen <= ms) return;
    if (this.inRepeat && !this.secondTry) {
      this.lateThisTry = true;
      ++this.late;
      return;
    }
    this.fail(`answered after ${seen.toFixed(1)} ms${this.secondTry ? ', and late once before' : ''}`);
  }

  matchBlock(op, arg) {
    const { whole, source } = this.regex(arg);
    const matching = this.block.filter((line) => whole.test(line));
    if (op === 'all' && matching.length !== this.block.length)
      this.fail(`lines that do not match:${shownLines(this.block.filter((line) => !whole.test(line)))}`);
    if (op === 'any' && matching.length === 0) this.fail(`no line matches ${shown(source)}, in the block:${shownLines(this.block)}`);
    if (op === 'none' && matching.length > 0) this.fail(`lines that match:${shownLines(matching)}`);
  }

  async take(s) {
    this.step = s;
    const { op, arg } = s;
    switch (op) {
      case 'start':
        return this.startEngine(this.literal(arg).split(/\s+/).filter(Boolean));
      case 'send':
      case 'write': {
        const text = this.literal(arg);
        await this.needEngine();
        return this.sent(op === 'send' ? text + '\n' : text);
      }
      case 'trickle': {
        const [ms, rest] = split(arg);
        const text = this.literal(rest);
        await this.needEngine();
        for (let i = 0; i < text.length; ++i) {
          if (i > 0) await sleep(Number(ms));
          this.sent(text[i]);
        }
        return;
      }
      case 'close':
        await this.needEngine();
        return this.engine.end();
      case 'pause': {
        const [low, high] = readRange(arg, true);
        return sleep(this.nextRandom(low, high));
      }
      case 'line': {
        const text = this.literal(arg);
        await this.needEngine();
        return this.expectLine((line) => line === text, text);
      }
      case 'lines':
        await this.needEngine();
        for (const text of this.table.texts[arg]) await this.expectLine((line) => line === text, text);
        return;
      case 'match': {
        const { whole, source } = this.regex(arg);
        await this.needEngine();
        return this.expectLine((line) => whole.test(line), source);
      }
      case 'until': {
        const [prefix, ms] = withTime(arg, 'within', 20000);
        const text = this.literal(prefix);
        await this.needEngine();
        return this.until(text, ms);
      }
      case 'quiet': {
        const [prefix, ms] = withTime(arg, 'for', 0);
        const text = this.literal(prefix);
        await this.needEngine();
        return this.quiet(text, ms);
      }
      case 'all':
      case 'any':
      case 'none':
        return this.matchBlock(op, arg);
      case 'count': {
        const [range, source] = split(arg);
        const [low, high] = readRange(range, true);
        const { whole } = this.regex(source);
        const n = this.block.filter((line) => whole.test(line)).length;
        if (n < low || (high >= 0 && n > high)) this.fail(`${n} lines match, in the block:${shownLines(this.block)}`);
        return;
      }
      case 'last':
      case 'before-last': {
        const { whole, source } = this.regex(arg);
        const back = op === 'last' ? 1 : 2;
        const line = this.block.length >= back ? this.block[this.block.length - back] : '';
        if (this.block.length < back || !whole.test(line))
          this.fail(`${shown(line)} does not match ${shown(source)}; the block:${shownLines(this.block)}`);
        return;
      }
      case 'last-score': {
        const { whole, source } = this.regex(arg);
        const score = this.block.filter((line) => line.startsWith('info score ')).at(-1) || '';
        if (!score || !whole.test(score)) this.fail(`the last score line ${shown(score)} does not match ${shown(source)}`);
        return;
      }
      case 'legal':
        await this.needEngine();
        return this.legal();
      case 'keep':
        this.kept[arg] = withoutClock(this.block);
        return;
      case 'same': {
        if (!(arg in this.kept)) this.fail(`nothing kept as ${arg}`);
        const now = withoutClock(this.block), before = this.kept[arg];
        let i = 0;
        while (i < now.length && i < before.length && now[i] === before[i]) ++i;
        if (i < now.length || i < before.length)
          this.fail(`line ${i + 1} differs from the one kept: ${shown(now[i] ?? '(none)')} for ${shown(before[i] ?? '(none)')}`);
        return;
      }
      case 'eof': {
        await this.needEngine();
        const { closed, rest } = await this.engine.toEnd(20000);
        this.checkEnds();
        if (!closed) this.fail(`the output is still open: ${shown(rest)}`);
        if (rest) this.fail(`more output: ${shown(rest)}`);
        return;
      }
      case 'exit': {
        const [status, ms] = withTime(arg, 'within', 10000);
        await this.needEngine();
        const got = await this.engine.finish(ms);
        this.exited = true;
        if (got !== Number(status)) this.fail(`exit status ${got}`);
        return;
      }
      case 'stderr': {
        if (!this.engine) this.fail('no engine has run');
        const { start, source } = this.regex(arg);
        if (!start.test(this.engine.stderr)) this.fail(`standard error ${shown(this.engine.stderr)} does not match ${shown(source)}`);
        return;
      }
      case 'clock':
        this.clock = performance.now();
        return;
      case 'took': {
        const [low, high] = readRange(arg, false);
        const took = performance.now() - this.clock;
        if ((low >= 0 && took < low) || (high >= 0 && took > high)) this.fail(`took ${took.toFixed(0)} ms`);
        return;
      }
      case 'prompt':
        return this.prompt(Number(arg));
      case 'file':
        this.fail('no files here');
    }
    this.fail(`no step ${op}`);
  }

  async runSteps(steps) {
    for (const s of steps) {
      if (s.platforms.length > 0 && !s.platforms.includes(Platform)) continue;
      if (s.op !== 'repeat') {
        await this.take(s);
        continue;
      }
      this.inRepeat = true;
      for (let i = 0; i < s.times; ++i) {
        this.secondTry = false;
        for (;;) {
          this.lateThisTry = false;
          this.iteration = `, time ${i + 1} of ${s.times}${this.secondTry ? ', tried again' : ''}`;
          await this.runSteps(s.body);
          if (!this.lateThisTry || this.secondTry) break;
          this.secondTry = true;
        }
      }
      this.inRepeat = false;
      this.iteration = '';
    }
  }

  // The case within its time: when it is up the engine is ended, so that
  // every wait ends at once.
  async go(t) {
    let timer;
    const timeUp = new Promise((resolve, reject) => {
      timer = setTimeout(() => {
        if (this.engine) this.engine.child.kill('SIGKILL');
        reject(new CaseFailure(`the case ran out of its ${this.case.limitMs / 1000} s; its engine is ended`));
      }, this.case.limitMs);
    });
    const running = this.runSteps(this.case.steps);
    // Once the time is up, the steps still under way end in a failure that
    // nobody waits for.
    running.catch(() => {});
    try {
      await Promise.race([running, timeUp]);
    } finally {
      clearTimeout(timer);
      if (this.engine && !this.exited) {
        this.engine.child.kill('SIGKILL');
        await this.engine.exited;
      }
    }
    if (this.seen.length > 0)
      t.diagnostic(`${this.seen.length} answers: as seen ${percentiles(this.seen)}` +
        (this.late > 0 ? `; ${this.late} late, tried again` : ''));
  }
}

const table = readTable(TablePath);

test('the table is read without error', () => {
  if (table.errors.length > 0) throw new Error(table.errors.join('\n'));
});

if (table.errors.length === 0) {
  for (const c of table.cases) {
    const skip = c.skipped.includes(Platform) ? c.skipReason : false;
    test(c.name, { skip }, async (t) => {
      await new Run(table, c).go(t);
    });
  }
}
