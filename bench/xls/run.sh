#!/bin/bash
# Excel 2.x-4.0 benchmark: a generated sheet of ROWS rows x 10 columns
# (default 16,000; integers, numbers with decimals, scientific numbers,
# percentages, texts with commas and quotes; about 1 MB of comma-separated
# text) is exported by `tx26 convert` as Excel 4.0 and as Excel 2.x, and
# our Excel 4.0 file is read back to comma-separated text by `tx26
# convert` and, in the same run, by xlrd (with Python's csv module) and
# Gnumeric's ssconvert; Gnumeric's own export of the text to an Excel file
# stands beside ours. `cat` of the file is the floor. Prints the median
# wall time of RUNS runs (default 5), the peak resident memory of each tool,
# and tx26's ratios to each.
#   bench/xls/run.sh [tx26] [rows] [runs]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../lib.sh"
bench_start 16000 "$@"

# The same sheet for every run (fixed seed): a header row, then ROWS rows.
$PY - "$ROWS" <<'PY'
import csv, random, sys
rows = int(sys.argv[1])
rnd = random.Random(20260101)
first = ["Anna", "Bernd", "Chloe", "Dmitri", "Eva", "Farid", "Grace", "Hiro", "Ines", "Jonas"]
notes = ["ok", "late", 'said "hi"', "n/a", "paid in full, thanks"]
with open("big.csv", "w", newline="") as f:
    w = csv.writer(f, lineterminator="\r\n")
    w.writerow(["id", "name", "amount", "count", "ratio", "score", "code", "share", "big", "note"])
    for r in range(1, rows + 1):
        w.writerow([r, rnd.choice(first) + " " + chr(65 + rnd.randrange(26)) + ".",
                    "%.2f" % rnd.uniform(-5000, 50000), rnd.randrange(0, 1000), "%.4f" % rnd.random(),
                    "%.3e" % rnd.uniform(1e-3, 1e6), "X-%04d" % rnd.randrange(10000),
                    "%.1f%%" % (100 * rnd.random()), rnd.randrange(-10**9, 10**9), rnd.choice(notes)])
PY
size=$(stat -c %s big.csv)

# row NAME OUT CMD...: one row of the table (false when CMD failed).
row() {
  local name=$1 r s m; shift
  r=$(measure "$@") || return 1
  read -r s m <<< "$r"
  add "$name" "$s" "$m" "$(cat spread.txt)"
}

# The export, as Excel 4.0 and 2.x.
row "tx26 convert ISV -> XLS4 (export)" big.xls "$TX26" convert big.csv big.xls --from ISV --to XLS4
row "tx26 convert ISV -> XLS2 (export)" big2.xls "$TX26" convert big.csv big2.xls --from ISV --to XLS2
if command -v ssconvert >/dev/null; then
  row "ssconvert CSV -> xls (Excel 97)" ss.xls ssconvert -T Gnumeric_Excel:excel_biff8 big.csv ss.xls || true
fi
xls_size=$(stat -c %s big.xls)
printf 'input: %d rows x 10 columns, %d bytes of text; our Excel 4.0 file %d bytes; median of %d runs (lowest-highest); peak RSS of that run\n' \
  "$ROWS" "$size" "$xls_size" "$RUNS"
print_table
echo

# The re-import of our Excel 4.0 file, beside the peers reading it.
reset_table
row "tx26 convert XLS4 -> CSV (re-import)" out.csv "$TX26" convert big.xls out.csv --to CSV
expect_lines out.csv "tx26"
row "cat (floor)" cat.xls sh -c 'cat big.xls > cat.xls'
if $PY -c 'import xlrd' 2>/dev/null; then
  cat > xlrd_csv.py <<'PY'
import csv, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
with open(sys.argv[2], "w", newline="") as f:
    w = csv.writer(f)
    for r in range(sheet.nrows):
        w.writerow(sheet.row_values(r))
PY
  row "xlrd $($PY -c 'import xlrd; print(xlrd.__VERSION__)') + csv XLS4 -> CSV" xlrd.csv $PY xlrd_csv.py big.xls xlrd.csv &&
    expect_lines xlrd.csv xlrd
else
  echo "xlrd not installed: skipped (apt-get install python3-xlrd)"
fi
if command -v ssconvert >/dev/null; then
  row "ssconvert XLS4 -> CSV ($(ssconvert --version 2>&1 | grep -o '[0-9][0-9.]*' | head -1))" ss.csv \
    ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, format=raw' big.xls ss.csv && expect_lines ss.csv ssconvert
else
  echo "ssconvert not installed: skipped (apt-get install gnumeric)"
fi
print_table
