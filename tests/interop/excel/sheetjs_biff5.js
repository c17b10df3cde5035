#!/usr/bin/env node
// Reads a sheet with SheetJS (npm "xlsx") and writes it as an Excel 5.0
// workbook (bookType biff5: a compound file with a Book stream), for the
// interop tests: node sheetjs_biff5.js IN OUT, or --check to see that
// SheetJS loads.
'use strict';
const path = require('path');

for (const d of [process.env.SHEETJS_DIR, '/opt/peer-oracles/node'].filter(Boolean))
  module.paths.unshift(path.join(d, 'node_modules'));
const X = require('xlsx');

const [input, out] = process.argv.slice(2);
if (input === '--check') process.exit(0);
if (!input || !out) {
  process.stderr.write('usage: sheetjs_biff5.js IN OUT | --check\n');
  process.exit(2);
}
X.writeFile(X.readFile(input), out, { bookType: 'biff5', type: 'file' });
