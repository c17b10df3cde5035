#!/bin/bash
# dBASE benchmark: a generated dBASE III table of ROWS records x 9 fields
# (numbers with and without decimals, dates, logicals, texts; about 5 MB
# for 50,000 records) converted to comma-separated text by `tx26 convert`,
# and in the same run by each peer that is installed: dbfread (with
# Python's csv module) and ogr2ogr. `cat` of the file is the floor. Prints
# the median wall time of RUNS runs (default 5), the peak resident memory
# of each tool, and tx26's ratios to each.
#   bench/dbf/run.sh [tx26] [rows] [runs]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../lib.sh"
bench_start 50000 "$@"

# The same table for every run of the benchmark (fixed seed), written
# byte by byte from the published layout.
$PY - "$ROWS" <<'PY'
import datetime, random, struct, sys
rows = int(sys.argv[1])
rnd = random.Random(20260101)
fields = [("ID", "N", 8, 0), ("NAME", "C", 20, 0), ("AMOUNT", "N", 12, 2), ("JOINED", "D", 8, 0),
          ("COUNT", "N", 5, 0), ("RATIO", "N", 8, 4), ("CODE", "C", 6, 0), ("ACTIVE", "L", 1, 0),
          ("NOTE", "C", 30, 0)]
reclen = 1 + sum(f[2] for f in fields)
out = bytearray(struct.pack("<BBBBIHH20x", 0x03, 126, 1, 1, rows, 32 + 32 * len(fields) + 1, reclen))
for name, t, w, d in fields:
    out += struct.pack("<11sc4xBB14x", name.encode(), t.encode(), w, d)
out += b"\r"
first = ["Anna", "Bernd", "Chloe", "Dmitri", "Eva", "Farid", "Grace", "Hiro", "Ines", "Jonas"]
notes = ["ok", "late", 'said "hi"', "n/a", "paid in full, thanks"]
day0 = datetime.date(1990, 1, 1)
for r in range(rows):
    vals = [
        "%8d" % (r + 1),
        (rnd.choice(first) + " " + chr(65 + rnd.randrange(26)) + ".").ljust(20),
        "%12.2f" % rnd.uniform(-5000, 50000),
        (day0 + datetime.timedelta(days=rnd.randrange(13000))).strftime("%Y%m%d"),
        "%5d" % rnd.randrange(0, 1000),
        "%8.4f" % rnd.random(),
        ("X-%04d" % rnd.randrange(10000)),
        rnd.choice("TF"),
        rnd.choice(notes).ljust(30),
    ]
    out += (b"*" if r % 97 == 0 else b" ") + "".join(vals).encode("ascii")
out += b"\x1a"
open("big.dbf", "wb").write(out)
PY
size=$(stat -c %s big.dbf)
# Each conversion must give one line per record: expect_lines counts a
# header line too, which only the peers write (their line of field names).

read -r s m < <(measure out.csv "$TX26" convert big.dbf out.csv --to CSV)
expect_lines out.csv "tx26" -1
add "tx26 convert DBF -> CSV" "$s" "$m"

read -r s m < <(measure cat.dbf sh -c 'cat big.dbf > cat.dbf')
add "cat (floor)" "$s" "$m"

if $PY -c 'import dbfread' 2>/dev/null; then
  cat > dbfread_csv.py <<'PY'
import csv, sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding="cp1252")
with open(sys.argv[2], "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(t.field_names)
    # deleted records too, as tx26 keeps them (flagged)
    for rec in list(t.records) + list(t.deleted):
        w.writerow(rec.values())
PY
  if r=$(measure dbfread.csv $PY dbfread_csv.py big.dbf dbfread.csv) && expect_lines dbfread.csv dbfread; then
    read -r s m <<< "$r"; add "dbfread $($PY -c 'import dbfread; print(dbfread.__version__)') + csv DBF -> CSV" "$s" "$m"
  fi
else
  echo "dbfread not installed: skipped (apt-get install python3-dbfread)"
fi

if command -v ogr2ogr >/dev/null; then
  # It leaves the deleted records out.
  deleted=$(( (ROWS + 96) / 97 ))
  if r=$(measure ogr.csv ogr2ogr -f CSV ogr.csv big.dbf) && expect_lines ogr.csv ogr2ogr $((0 - deleted)); then
    read -r s m <<< "$r"; add "ogr2ogr $(ogr2ogr --version | grep -o '[0-9][0-9.]*' | head -1) DBF -> CSV" "$s" "$m"
  fi
else
  echo "ogr2ogr not installed: skipped (apt-get install gdal-bin)"
fi

printf 'input: %d records x 9 fields, %d bytes; median of %d runs; peak RSS of that run\n' "$ROWS" "$size" "$RUNS"
print_table
