#!/bin/bash
# DIF benchmark: a generated table of ROWS rows x 4 columns (an integer, a
# name, an amount with 2 decimals, a ratio with 4; about 3.4 MB for 50,000
# rows) converted to comma-separated text by `tx26 convert`, and in the
# same run by each peer that is installed: Gnumeric's ssconvert and
# LibreOffice headless. `tx26 dump` to /dev/null shows the import alone;
# `cat` of the file is the floor. Prints the median wall time of RUNS runs
# (default 5), the peak resident memory of each tool, and tx26's ratios to
# each.
#   bench/dif/run.sh [tx26] [rows] [runs]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../lib.sh"
bench_start 50000 "$@"

# The same table for every run of the benchmark (fixed seed), written
# line by line from the published layout: the header, a row of labels,
# then one BOT group per row.
$PY - "$ROWS" <<'PY'
import random, sys
rows = int(sys.argv[1])
rnd = random.Random(20260101)
out = ["TABLE", "0,1", '"bench"', "VECTORS", "0,4", '""', "TUPLES", "0,%d" % (rows + 1), '""', "DATA", "0,0", '""']
out += ["-1,0", "BOT", "1,0", '"id"', "1,0", '"name"', "1,0", '"amount"', "1,0", '"ratio"']
first = ["Anna", "Bernd", "Chloe", "Dmitri", "Eva", "Farid", "Grace", "Hiro", "Ines", "Jonas"]
for r in range(1, rows + 1):
    out += ["-1,0", "BOT", "0,%d" % r, "V",
            "1,0", '"%s %s."' % (rnd.choice(first), chr(65 + rnd.randrange(26))),
            "0,%.2f" % rnd.uniform(-5000, 50000), "V",
            "0,%.4f" % rnd.random(), "V"]
out += ["-1,0", "EOD"]
open("big.dif", "w", newline="").write("\r\n".join(out) + "\r\n")
PY
size=$(stat -c %s big.dif)
# Each conversion must give one line per row and the label row
# (expect_lines).

read -r s m < <(measure out.csv "$TX26" convert big.dif out.csv)
expect_lines out.csv "tx26"
add "tx26 convert DIF -> CSV" "$s" "$m"

read -r s m < <(measure dump.txt sh -c "'$TX26' dump big.dif > /dev/null && echo done > dump.txt")
add "tx26 dump DIF > /dev/null (the import)" "$s" "$m"

read -r s m < <(measure cat.dif sh -c 'cat big.dif > cat.dif')
add "cat (floor)" "$s" "$m"

if command -v ssconvert >/dev/null; then
  if r=$(measure ss.csv ssconvert -I Gnumeric_dif:dif -T Gnumeric_stf:stf_assistant \
          -O 'separator=, format=raw' big.dif ss.csv) && expect_lines ss.csv ssconvert; then
    read -r s m <<< "$r"; add "ssconvert DIF -> CSV ($(ssconvert --version 2>&1 | grep -o '[0-9][0-9.]*' | head -1))" "$s" "$m"
  fi
else
  echo "ssconvert not installed: skipped (apt-get install gnumeric)"
fi

if command -v soffice >/dev/null; then
  lo() {
    local prof; prof=$(mktemp -d -p "$work")
    soffice -env:UserInstallation="file://$prof" --headless --norestore --nolockcheck --infilter=DIF \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir lo big.dif >/dev/null 2>&1
    rm -rf "$prof"
  }
  export -f lo; export work
  if r=$(measure lo/big.csv bash -c lo) && expect_lines lo/big.csv LibreOffice; then
    read -r s m <<< "$r"; add "LibreOffice headless DIF -> CSV" "$s" "$m"
  fi
else
  echo "soffice not installed: skipped (apt-get install libreoffice-calc)"
fi

printf 'input: %d rows x 4 columns, %d bytes; median of %d runs; peak RSS of that run\n' "$ROWS" "$size" "$RUNS"
print_table
