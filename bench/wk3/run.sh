#!/bin/bash
# Lotus WK3 benchmark: a generated release 3 worksheet of ROWS rows x 10
# columns (default 10,000; a cell formats record before each row as Lotus
# writes them, small numbers, 10-byte reals in fixed, scientific, percent
# and date forms, labels) converted to comma-separated text by
# `tx26 convert`, and in the same run by Gnumeric's ssconvert and, where
# installed, libwps's wks2csv and LibreOffice headless (its WPS_Lotus_Calc
# filter). `cat` of the file is the floor. Prints the median wall time of
# RUNS runs (default 5), the peak resident memory of each tool, and tx26's
# ratios to each.
#   bench/wk3/run.sh [tx26] [rows] [runs]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../lib.sh"
bench_start 10000 "$@"

# The same worksheet for every run (fixed seed), written record by record
# from the published layout; 10-byte reals from the doubles' bits.
$PY - "$ROWS" <<'PY'
import random, struct, sys
rows = int(sys.argv[1])
rnd = random.Random(20260101)
out = bytearray()
def rec(op, data=b""):
    out.extend(struct.pack("<HH", op, len(data)))
    out.extend(data)
def addr(row, col):
    return struct.pack("<HBB", row, 0, col)
def real(v):
    if v == 0:
        return bytes(10)
    b = struct.unpack("<Q", struct.pack("<d", v))[0]
    m = (1 << 63) | ((b & ((1 << 52) - 1)) << 11)
    return struct.pack("<QH", m, ((b >> 63) << 15) | (((b >> 52) & 0x7FF) - 1023 + 16383))
def label(row, col, text, prefix=b"'"):
    rec(0x16, addr(row, col) + prefix + text.encode("ascii") + b"\0")
def number(row, col, value):
    rec(0x17, addr(row, col) + real(value))
def small(row, col, value):  # an integer from -16384 to 16383
    rec(0x18, addr(row, col) + struct.pack("<h", value * 2))
def formats(row, entries):
    rec(0x13, struct.pack("<BBH", 0, 0, row) + b"".join(bytes([f, 0, 0, 0]) for f in entries))

rec(0x00, struct.pack("<HHHBBHBB4sBB8s", 0x1000, 4, 0, 0, 0, rows, 0, 9, bytes(4), 1, 2, bytes(8)))
rec(0x06, b"\0\0\0\0\x0c")
# General, General, fixed 2, date, General, General, scientific 3, General, percent 1, General
row_formats = [0xF1, 0xF1, 0x82, 0xF2, 0xF1, 0xF1, 0x93, 0xF1, 0xB1, 0xF1]
formats(0, [0xF1] * 10)
for c, name in enumerate(["id", "name", "amount", "joined", "count", "ratio", "score", "code", "share", "note"]):
    label(0, c, name, b"^")
first = ["Anna", "Bernd", "Chloe", "Dmitri", "Eva", "Farid", "Grace", "Hiro", "Ines", "Jonas"]
notes = ["ok", "late", 'said "hi"', "n/a", "paid in full, thanks"]
for r in range(1, rows + 1):
    formats(r, row_formats)
    if r <= 16383:
        small(r, 0, r)
    else:
        number(r, 0, float(r))
    label(r, 1, rnd.choice(first) + " " + chr(65 + rnd.randrange(26)) + ".")
    number(r, 2, round(rnd.uniform(-5000, 50000), 2))
    number(r, 3, float(rnd.randrange(32874, 46022)))  # a day from 1990 to 2025
    small(r, 4, rnd.randrange(0, 1000))
    number(r, 5, round(rnd.random(), 4))
    number(r, 6, float("%.3e" % rnd.uniform(1e-3, 1e6)))
    label(r, 7, "X-%04d" % rnd.randrange(10000), b'"')
    number(r, 8, round(rnd.random(), 3))
    label(r, 9, rnd.choice(notes))
rec(0x01)
open("big.wk3", "wb").write(out)
PY
size=$(stat -c %s big.wk3)

tx26_rows big.wk3 WK3

lotus_peers big.wk3 WK3 WPS_Lotus_Calc

printf 'input: %d rows x 10 columns, %d bytes; median of %d runs; peak RSS of that run\n' "$ROWS" "$size" "$RUNS"
print_table
