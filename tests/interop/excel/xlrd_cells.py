#!/usr/bin/python3
"""Every non-empty cell of the first sheet of an Excel file as xlrd reads
it, one line a cell: row TAB column TAB kind TAB value, rows and columns
from 0. Kinds: n number, d date (the day count of the 1900 date system,
so 1904 workbooks are moved by 1462 days), s text, b truth value (1/0),
e error (Excel's error code). Numbers print with repr (they read back
exactly); texts are written in the file's own 8-bit encoding, as they
stand in it, with backslash, TAB, CR and LF escaped.

usage: xlrd_cells.py FILE"""
import os
import sys

import xlrd


def text(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\r', '\\r').replace('\n', '\\n')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(os.devnull, 'w') as quiet:
        book = xlrd.open_workbook(sys.argv[1], logfile=quiet, ragged_rows=True)
    sheet = book.sheet_by_index(0)
    out = []
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            kind, value = sheet.cell_type(r, c), sheet.cell_value(r, c)
            if kind == xlrd.XL_CELL_NUMBER:
                out.append('%d\t%d\tn\t%r' % (r, c, float(value)))
            elif kind == xlrd.XL_CELL_DATE:
                out.append('%d\t%d\td\t%r' % (r, c, float(value) + (1462 if book.datemode == 1 else 0)))
            elif kind == xlrd.XL_CELL_TEXT and value != '':
                out.append('%d\t%d\ts\t%s' % (r, c, text(value)))
            elif kind == xlrd.XL_CELL_BOOLEAN:
                out.append('%d\t%d\tb\t%d' % (r, c, int(value)))
            elif kind == xlrd.XL_CELL_ERROR:
                out.append('%d\t%d\te\t%d' % (r, c, int(value)))
    sys.stdout.buffer.write(''.join(line + '\n' for line in out).encode(book.encoding, 'replace'))


main()
