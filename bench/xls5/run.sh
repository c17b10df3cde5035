#!/bin/bash
# Excel 95 benchmark: a worksheet of ROWS rows x 10 columns (integers,
# decimals, dates, percentages, texts) that Gnumeric writes as an Excel 95
# workbook (a compound file with a Book stream), converted to
# comma-separated text by `tx26 convert`, and in the same run read by xlrd
# (every cell's value taken, nothing written but a count) and converted by
# Gnumeric's ssconvert. `cat` of the file is the floor. Prints the median
# wall time of RUNS runs (default 5), the peak resident memory of each
# tool, tx26's ratios to each, and whether tx26 met its goals: at least 5
# times faster than xlrd and 10 times faster than ssconvert, peak RSS under
# 20 MiB.
#   bench/xls5/run.sh [tx26] [rows] [runs]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../lib.sh"
command -v ssconvert >/dev/null || { echo "needs ssconvert to write the workbook (apt-get install gnumeric)"; exit 1; }
bench_start 16000 "$@"

# The same sheet for every run of the benchmark (fixed seed).
$PY - "$ROWS" <<'PY'
import csv, datetime, random, sys
rows = int(sys.argv[1])
rnd = random.Random(20260116)
first = ["Anna", "Bernd", "Chloe", "Dmitri", "Eva", "Farid", "Grace", "Hiro", "Ines", "Jonas"]
notes = ["ok", "late", 'said "hi"', "n/a", "paid in full, thanks"]
with open("big.csv", "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["id", "name", "amount", "joined", "count", "ratio", "score", "code", "share", "note"])
    for r in range(1, rows + 1):
        joined = datetime.date(1990, 1, 1) + datetime.timedelta(days=rnd.randrange(13000))
        w.writerow([r, rnd.choice(first) + " " + chr(65 + rnd.randrange(26)) + ".",
                    "%.2f" % rnd.uniform(-5000, 50000), joined.isoformat(), rnd.randrange(1000),
                    "%.4f" % rnd.random(), "%.3e" % rnd.uniform(1e-3, 1e6), "X-%04d" % rnd.randrange(10000),
                    "%.1f%%" % (rnd.random() * 100), rnd.choice(notes)])
PY
ssconvert -T Gnumeric_Excel:excel_biff7 big.csv big.xls >/dev/null 2>&1
size=$(stat -c %s big.xls)
guess=$("$TX26" guess big.xls | cut -f2)
[ "$guess" = XLS5 ] || { echo "tx26 takes big.xls for $guess, not XLS5" >&2; exit 1; }

r=$(measure out.csv "$TX26" convert big.xls out.csv --to CSV)
read -r s m <<< "$r"
expect_lines out.csv tx26
add "tx26 convert XLS5 -> CSV" "$s" "$m" "$(cat spread.txt)"
r=$(measure cat.out sh -c "cat big.xls > cat.out")
read -r s m <<< "$r"
add "cat (floor)" "$s" "$m" "$(cat spread.txt)"

if $PY -c 'import xlrd' 2>/dev/null; then
  cat > xlrd_read.py <<'PY'
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
n = 0
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        sheet.cell_value(r, c)
        n += 1
open(sys.argv[2], "w").write("%d\n" % n)
PY
  r=$(measure xlrd.out $PY xlrd_read.py big.xls xlrd.out)
  read -r s m <<< "$r"
  [ "$(cat xlrd.out)" -eq $(( (ROWS + 1) * 10 )) ] || { echo "xlrd read $(cat xlrd.out) cells" >&2; exit 1; }
  add "xlrd reads every cell ($($PY -c 'import xlrd; print(xlrd.__VERSION__)'))" "$s" "$m" "$(cat spread.txt)"
  xlrd_s=$s
else
  echo "xlrd not installed for $PY: skipped (apt-get install python3-xlrd)"
  xlrd_s=""
fi

r=$(measure ss.csv ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, format=raw' big.xls ss.csv)
read -r s m <<< "$r"
expect_lines ss.csv ssconvert
add "ssconvert XLS5 -> CSV ($(ssconvert --version 2>&1 | grep -o '[0-9][0-9.]*' | head -1))" "$s" "$m" "$(cat spread.txt)"
ss_s=$s

printf 'input: %d rows x 10 columns, Excel 95 by Gnumeric, %d bytes; median of %d runs (lowest-highest); peak RSS of that run\n' \
  "$ROWS" "$size" "$RUNS"
print_table
awk -v t="${bench_secs[0]}" -v m="${bench_mems[0]}" -v x="$xlrd_s" -v g="$ss_s" 'BEGIN {
  t = (t > 0 ? t : 0.001)
  printf "goals: tx26 peak RSS %d KiB under 20 MiB: %s; ", m, (m < 20480 ? "met" : "MISSED")
  if (x != "") printf "%.1f times faster than xlrd, at least 5: %s; ", x / t, (x / t >= 5 ? "met" : "MISSED")
  printf "%.1f times faster than ssconvert, at least 10: %s\n", g / t, (g / t >= 10 ? "met" : "MISSED") }'
