#!/usr/bin/env node
// SheetJS (npm "xlsx") for the DIF and SYLK interop tests:
//   node sheetjs.js write dif|sylk TABLE OUT   writes the table's cells
//   node sheetjs.js dump FILE                  prints every cell it reads
// TABLE: one cell a line, row TAB column TAB kind TAB value (kind s text,
// n number, b TRUE or FALSE, d a day count from 30 December 1899; \n, \t
// and \\ escaped). dump prints the same form, numbers as their shortest
// round-trip text.
'use strict';
const fs = require('fs');
const path = require('path');

function loadXlsx() {
  const dirs = [process.env.SHEETJS_DIR, '/opt/peer-oracles/node'].filter(Boolean);
  for (const d of dirs) {
    try {
      return require(path.join(d, 'node_modules', 'xlsx'));
    } catch (e) { /* try the next */ }
  }
  return require('xlsx');
}

const unescape = (s) => s.replace(/\\(.)/g, (m, c) => (c === 'n' ? '\n' : c === 't' ? '\t' : c === 'r' ? '\r' : c));
const escape = (s) => s.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\t/g, '\\t').replace(/\r/g, '\\r');

const X = loadXlsx();
const [cmd, a, b, c] = process.argv.slice(2);
if (cmd === 'write') {
  const ws = {};
  let maxr = 0, maxc = 0;
  for (const line of fs.readFileSync(b, 'utf8').split('\n')) {
    if (!line) continue;
    const [r, col, kind, ...rest] = line.split('\t');
    const v = unescape(rest.join('\t'));
    const cell = kind === 'n' ? { t: 'n', v: Number(v) }
      : kind === 'b' ? { t: 'b', v: v === 'TRUE' }
      : kind === 'd' ? { t: 'n', v: Number(v), z: 'yyyy-mm-dd' }
      : { t: 's', v };
    ws[X.utils.encode_cell({ r: +r, c: +col })] = cell;
    maxr = Math.max(maxr, +r);
    maxc = Math.max(maxc, +col);
  }
  ws['!ref'] = X.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: maxr, c: maxc } });
  const wb = X.utils.book_new();
  X.utils.book_append_sheet(wb, ws, 'Sheet1');
  X.writeFile(wb, c, { bookType: a, type: 'file' });
} else if (cmd === 'dump') {
  const wb = X.readFile(a, { raw: true });
  const ws = wb.Sheets[wb.SheetNames[0]];
  const out = [];
  for (const k of Object.keys(ws)) {
    if (k[0] === '!') continue;
    const cell = ws[k];
    const rc = X.utils.decode_cell(k);
    if (cell.t === 'z' || (cell.t === 's' && cell.v === '')) continue;
    const kind = cell.t === 'n' ? 'n' : cell.t === 'b' ? 'b' : cell.t === 'e' ? 'e' : 's';
    const v = cell.t === 'b' ? (cell.v ? 'TRUE' : 'FALSE') : escape(String(cell.v));
    out.push([rc.r, rc.c, kind, v].join('\t'));
  }
  process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
} else {
  process.stderr.write('usage: sheetjs.js write dif|sylk TABLE OUT | dump FILE\n');
  process.exit(2);
}
