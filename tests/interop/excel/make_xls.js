#!/usr/bin/env node
// Writes an Excel 2.x, 3.x or 4.0 worksheet with SheetJS (npm "xlsx"), for
// the interop tests: node make_xls.js biff2|biff3|biff4 OUT [ROWS]
// Without ROWS: a small sheet of numbers, texts, truth values, an error
// and a far cell. With ROWS: ROWS x 10 numbers and texts.
'use strict';
const path = require('path');

for (const d of [process.env.SHEETJS_DIR, '/opt/peer-oracles/node'].filter(Boolean))
  module.paths.unshift(path.join(d, 'node_modules'));
const X = require('xlsx');

const [bookType, out, rowsArg] = process.argv.slice(2);
if (!/^biff[234]$/.test(bookType || '') || !out) {
  process.stderr.write('usage: make_xls.js biff2|biff3|biff4 OUT [ROWS]\n');
  process.exit(2);
}
let aoa;
if (rowsArg) {
  aoa = [];
  for (let r = 0; r < parseInt(rowsArg, 10); ++r) {
    const row = [];
    for (let c = 0; c < 10; ++c) row.push(c === 9 ? 'row ' + r : c % 3 === 0 ? r * 10 + c : (r * 10 + c) / 8 - 1234.5);
    aoa.push(row);
  }
} else {
  aoa = [
    ['name', 'count', 'ratio', 'flag', 'note'],
    ['alpha', 1, 0.5, true, 'with, comma'],
    ['beta', -32768, -1234.5678, false, 'say "hi"'],
    ['gamma', 32767, 6.02e23, null, 'two\nlines'],
    [null, 40000, 1e-10, 65535, 'x'.repeat(300)],
    ['', 0, -0.001, 123456789.125, 12345678901234],
    ['delta', 4294967296, 1e300, -1, 0.1],
  ];
}
const ws = X.utils.aoa_to_sheet(aoa);
if (!rowsArg) {
  ws['F2'] = { t: 'e', v: 0x07 };  // #DIV/0!
  ws['H300'] = { t: 'n', v: 42.25 };
  ws['!ref'] = 'A1:H300';
}
const wb = X.utils.book_new();
X.utils.book_append_sheet(wb, ws, 'Sheet1');
X.writeFile(wb, out, { bookType, type: 'file', compression: false });
