#!/bin/bash
# Lotus WK1 benchmark: a generated worksheet of ROWS rows x 10 columns
# (integers, numbers in fixed, scientific and percent forms, dates, labels;
# about 12 MB for 50,000 rows) converted to comma-separated text by
# `tx26 convert`, and in the same run by each peer that is installed:
# Gnumeric's ssconvert, libwps's wks2csv and LibreOffice headless. `cat` of
# the file is the floor. Prints the median wall time of RUNS runs (default
# 5), the peak resident memory of each tool, and tx26's ratios to each.
#   bench/wks/run.sh [tx26] [rows] [runs]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../lib.sh"
bench_start 50000 "$@"

# The same worksheet for every run of the benchmark (fixed seed), written
# record by record from the published layout.
$PY - "$ROWS" <<'PY'
import random, struct, sys
rows = int(sys.argv[1])
rnd = random.Random(20260101)
out = bytearray()
def rec(op, data=b""):
    out.extend(struct.pack("<HH", op, len(data)))
    out.extend(data)
def place(fmt, col, row):
    return struct.pack("<BHH", fmt, col, row)
def label(col, row, text, prefix=b"'"):
    rec(0x0F, place(0xFF, col, row) + prefix + text.encode("ascii") + b"\0")
def number(fmt, col, row, value):
    rec(0x0E, place(fmt, col, row) + struct.pack("<d", value))
def integer(col, row, value):
    rec(0x0D, place(0xFF, col, row) + struct.pack("<h", value))

rec(0x00, struct.pack("<H", 0x0406))
rec(0x06, struct.pack("<4H", 0, 0, 9, rows))
rec(0x07, struct.pack("<HHBBHHH12sHHHB", 0, 0, 0xF1, 0, 10, 7, 20, bytes(12), 4, 4, 72, 0))
for c in range(10):
    rec(0x08, struct.pack("<HB", c, 12))
for c, name in enumerate(["id", "name", "amount", "joined", "count", "ratio", "score", "code", "share", "note"]):
    label(c, 0, name, b"^")
first = ["Anna", "Bernd", "Chloe", "Dmitri", "Eva", "Farid", "Grace", "Hiro", "Ines", "Jonas"]
notes = ["ok", "late", 'said "hi"', "n/a", "paid in full, thanks"]
for r in range(1, rows + 1):
    if r <= 32767:
        integer(0, r, r)
    else:
        number(0xFF, 0, r, float(r))
    label(1, r, rnd.choice(first) + " " + chr(65 + rnd.randrange(26)) + ".")
    number(0x82, 2, r, round(rnd.uniform(-5000, 50000), 2))           # fixed, 2 decimals
    number(0xF2, 3, r, float(rnd.randrange(32874, 46022)))            # a date, 1990 to 2025
    integer(4, r, rnd.randrange(0, 1000))
    number(0xFF, 5, r, round(rnd.random(), 4))
    number(0x93, 6, r, float("%.3e" % rnd.uniform(1e-3, 1e6)))        # scientific, 3 decimals
    label(7, r, "X-%04d" % rnd.randrange(10000), b'"')
    number(0xB1, 8, r, round(rnd.random(), 3))                        # percent, 1 decimal
    label(9, r, rnd.choice(notes))
rec(0x01)
open("big.wk1", "wb").write(out)
PY
size=$(stat -c %s big.wk1)
tx26_rows big.wk1 WK1

lotus_peers big.wk1 WK1 Lotus "libwps refuses worksheets of 32,768 rows or more"

printf 'input: %d rows x 10 columns, %d bytes; median of %d runs (lowest-highest); peak RSS of that run\n' "$ROWS" "$size" "$RUNS"
print_table
