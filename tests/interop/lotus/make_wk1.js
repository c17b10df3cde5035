#!/usr/bin/env node
// Writes a Lotus 1-2-3 worksheet with SheetJS (npm "xlsx"), for the interop
// tests: node make_wk1.js OUT.wk1|OUT.wk3 [ROWS]
// Release 3 when OUT ends in .wk3, else release 2. Without ROWS: a small
// sheet of numbers, texts and truth values. With ROWS: ROWS x 10 numbers
// and texts (for the benchmark).
'use strict';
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

const X = loadXlsx();
const [out, rowsArg] = process.argv.slice(2);
if (!out) {
  process.stderr.write('usage: make_wk1.js OUT.wk1|OUT.wk3 [ROWS]\n');
  process.exit(2);
}
let aoa;
if (rowsArg) {
  const rows = parseInt(rowsArg, 10);
  aoa = [];
  for (let r = 0; r < rows; ++r) {
    const row = [];
    for (let c = 0; c < 10; ++c) {
      if (c === 9) row.push('row ' + r);
      else if (c % 3 === 0) row.push(r * 10 + c);
      else row.push((r * 10 + c) / 8 - 1234.5);
    }
    aoa.push(row);
  }
} else {
  aoa = [
    ['name', 'count', 'ratio', 'flag'],
    ['alpha', 1, 0.5, true],
    ['beta, with comma', -32768, -1234.5678, false],
    ['say "hi"', 32767, 6.02e23, null],
    [null, 70000, 1e-10, 'tail'],
    ['', 0, -0.001, 123456789.125],
  ];
}
const ws = X.utils.aoa_to_sheet(aoa);
const wb = X.utils.book_new();
X.utils.book_append_sheet(wb, ws, 'Sheet1');
const bookType = /\.wk3$/i.test(out) ? 'wk3' : 'wk1';
X.writeFile(wb, out, { bookType, type: 'file', compression: false });
