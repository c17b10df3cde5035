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
TX26=$(realpath "${1:-build/tools/tx26/tx26}")
source "$(dirname "$(realpath "$0")")/../lib.sh"
ROWS=${2:-50000}
RUNS=${3:-5}
PY=/usr/bin/python3
[ -x "$TX26" ] || { echo "no tx26 at $TX26 (cmake --build build --target tx26)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TEMP="$work"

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
lines() { tr -d '\r' < "$1" | awk 'END { print NR }'; }

# Each conversion must give one line per row and the header (and EXTRA
# lines of its own).
expect_lines() {
  local n want=$((ROWS + 1 + ${3:-0}))
  n=$(lines "$1")
  [ "$n" -eq "$want" ] || { echo "$2 wrote $n lines, expected $want" >&2; return 1; }
}

r=$(measure out.csv "$TX26" convert big.wk1 out.csv --to CSV)
expect_lines out.csv "tx26"
read -r s m <<< "$r"; add "tx26 convert WK1 -> CSV" "$s" "$m" "$(cat spread.txt)"

r=$(measure cat.wk1 sh -c 'cat big.wk1 > cat.wk1')
read -r s m <<< "$r"; add "cat (floor)" "$s" "$m" "$(cat spread.txt)"

if command -v ssconvert >/dev/null; then
  if r=$(measure ss.csv ssconvert -I Gnumeric_lotus:lotus -T Gnumeric_stf:stf_assistant \
          -O 'separator=, format=raw' big.wk1 ss.csv) && expect_lines ss.csv ssconvert; then
    read -r s m <<< "$r"; add "ssconvert WK1 -> CSV ($(ssconvert --version 2>&1 | grep -o '[0-9][0-9.]*' | head -1))" "$s" "$m" "$(cat spread.txt)"
  fi
else
  echo "ssconvert not installed: skipped (apt-get install gnumeric)"
fi

if command -v wks2csv >/dev/null; then
  # It adds a made-up header (Col1,Col2,...) and an empty last line.
  if r=$(measure wps.csv sh -c 'wks2csv big.wk1 > wps.csv' 2>/dev/null) && expect_lines wps.csv wks2csv 2; then
    read -r s m <<< "$r"; add "libwps wks2csv WK1 -> CSV" "$s" "$m" "$(cat spread.txt)"
  else
    echo "wks2csv failed on this file (libwps refuses worksheets of 32,768 rows or more): skipped"
  fi
else
  echo "wks2csv not installed: skipped (apt-get install libwps-tools)"
fi

if command -v soffice >/dev/null; then
  lo() {
    local prof; prof=$(mktemp -d -p "$work")
    soffice -env:UserInstallation="file://$prof" --headless --norestore --nolockcheck --infilter=Lotus \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir lo big.wk1 >/dev/null 2>&1
    rm -rf "$prof"
  }
  export -f lo; export work
  if r=$(measure lo/big.csv bash -c lo) && expect_lines lo/big.csv LibreOffice; then
    read -r s m <<< "$r"; add "LibreOffice headless WK1 -> CSV" "$s" "$m" "$(cat spread.txt)"
  fi
else
  echo "soffice not installed: skipped (apt-get install libreoffice-calc)"
fi

printf 'input: %d rows x 10 columns, %d bytes; median of %d runs (lowest-highest); peak RSS of that run\n' "$ROWS" "$size" "$RUNS"
print_table
