#!/bin/bash
# Separated-text benchmark: generated ISV files of ROWS rows x 10 columns
# (numbers, dates, texts; about 4 MB for 50,000 rows) converted to
# tab-separated text by `tx26 convert`, and in the same run by each peer
# that is installed. At the first size: Gnumeric's ssconvert, LibreOffice
# headless and Python's pandas (read_csv + to_csv); at the other sizes
# pandas only (the others take minutes). `cat` of the file is the floor.
# Prints, for each size, the median wall time of RUNS runs (default 5) with
# the lowest and highest, the peak resident memory of each tool, tx26's
# ratios to each, and whether tx26 met the goals: at most 0.5 of pandas'
# time, peak RSS under 20 MiB (a missing pandas leaves its goal unjudged).
#   bench/asv/run.sh [tx26] ["rows ..."] [runs]
set -euo pipefail
TX26=$(realpath "${1:-build/tools/tx26/tx26}")
source "$(dirname "$(realpath "$0")")/../lib.sh"
SIZES=${2:-"50000 150000 1000000"}
RUNS=${3:-5}
PY=/usr/bin/python3
bench_start

# The same generator for every run of the benchmark (fixed seed).
cat > gen.py <<'PY'
import random, sys
rows = int(sys.argv[1])
rnd = random.Random(20260101)
first = ["Anna", "Bernd", "Chloé", "Dmitri", "Eva", "Farid", "Grace", "Hiro", "Ines", "Jonas"]
cities = ["Berlin", "Paris", "New York, NY", "Lyon", "Osaka", "Porto", "Quebec", "Zürich"]
with open("big.csv", "w", encoding="utf-8", newline="") as f:
    f.write("id,name,city,joined,amount,count,ratio,score,code,note\r\n")
    for i in range(1, rows + 1):
        name = rnd.choice(first) + " " + chr(65 + rnd.randrange(26)) + "."
        city = rnd.choice(cities)
        city = '"%s"' % city if "," in city else city
        joined = "%04d-%02d-%02d" % (rnd.randrange(1990, 2026), rnd.randrange(1, 13), rnd.randrange(1, 29))
        amount = "%.2f" % rnd.uniform(-5000, 50000)
        count = str(rnd.randrange(0, 1000))
        ratio = "%.4f" % rnd.random()
        score = "%.3e" % rnd.uniform(1e-3, 1e6)
        code = "X-%04d" % rnd.randrange(10000)
        note = rnd.choice(["ok", "late", "said \"\"hi\"\"", "", "n/a", "paid in full"])
        note = '"%s"' % note if '"' in note else note
        f.write(",".join([str(i), name, city, joined, amount, count, ratio, score, code, note]) + "\r\n")
PY

first=1
for ROWS in $SIZES; do
$PY gen.py "$ROWS"
size=$(stat -c %s big.csv)
reset_table

r=$(measure out.txt "$TX26" convert big.csv out.txt --from ISV --to TAB)
read -r s m <<< "$r"; add "tx26 convert ISV -> TAB" "$s" "$m" "$(cat spread.txt)"
tx_lines=$(wc -l < out.txt)
[ "$tx_lines" -eq $((ROWS + 1)) ] || { echo "tx26 wrote $tx_lines lines, expected $((ROWS + 1))"; exit 1; }

r=$(measure cat.csv sh -c 'cat big.csv > cat.csv')
read -r s m <<< "$r"; add "cat (floor)" "$s" "$m" "$(cat spread.txt)"

if [ "$first" = 1 ]; then
if command -v ssconvert >/dev/null; then
  if r=$(measure ss.txt ssconvert -I Gnumeric_stf:stf_csvtab -T Gnumeric_stf:stf_assistant \
          -O 'separator="	" format=raw' big.csv ss.txt); then
    read -r s m <<< "$r"; add "ssconvert CSV -> TSV ($(ssconvert --version 2>&1 | grep -o '[0-9][0-9.]*' | head -1))" "$s" "$m" "$(cat spread.txt)"
  fi
else
  echo "ssconvert not installed: skipped (apt-get install gnumeric)"
fi

if command -v soffice >/dev/null; then
  lo() {
    local prof; prof=$(mktemp -d -p "$work")
    soffice -env:UserInstallation="file://$prof" --headless --norestore --nolockcheck \
      --convert-to 'tsv:Text - txt - csv (StarCalc):9,34,76,1' --outdir lo big.csv >/dev/null 2>&1
    rm -rf "$prof"
  }
  export -f lo; export work
  if r=$(measure lo/big.tsv bash -c lo); then
    read -r s m <<< "$r"; add "LibreOffice headless CSV -> TSV" "$s" "$m" "$(cat spread.txt)"
  fi
else
  echo "soffice not installed: skipped (apt-get install libreoffice-calc)"
fi

fi

pandas_s=""
if $PY -c 'import pandas' 2>/dev/null; then
  if r=$(measure pd.txt $PY -c 'import pandas as pd; pd.read_csv("big.csv").to_csv("pd.txt", sep="\t", index=False)'); then
    read -r s m <<< "$r"; pandas_s=$s; add "pandas read_csv + to_csv ($($PY -c 'import pandas; print(pandas.__version__)'))" "$s" "$m" "$(cat spread.txt)"
  fi
else
  echo "pandas not installed: skipped (apt-get install python3-pandas)"
fi


printf '\ninput: %d rows x 10 columns, %d bytes; median of %d runs (lowest-highest); peak RSS of that run\n' "$ROWS" "$size" "$RUNS"
print_table
awk -v t="${bench_secs[0]}" -v m="${bench_mems[0]}" -v p="$pandas_s" 'BEGIN {
  printf "goals: tx26 peak RSS %d KiB under 20 MiB: %s; ", m, (m < 20480 ? "met" : "MISSED")
  if (p == "") print "time at most 0.5 of pandas: not judged (no pandas)"
  else printf "time %.2f of pandas, at most 0.5: %s\n", t / p, (t / p <= 0.5 ? "met" : "MISSED") }'
first=0
done
