#!/bin/bash
# Separated-text benchmark: a generated ISV file of ROWS rows x 10 columns
# (numbers, dates, texts; about 4 MB for 50,000 rows) converted to
# tab-separated text by `tx26 convert`, and in the same run by each peer
# that is installed: Gnumeric's ssconvert, LibreOffice headless, Python's
# pandas (read_csv + to_csv); `cat` of the file is the floor. Prints the
# median wall time of RUNS runs (default 5), the peak resident memory of
# each tool, and tx26's ratios to each of them.
#   bench/asv/run.sh [tx26] [rows] [runs]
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

# The same generator for every run of the benchmark (fixed seed).
$PY - "$ROWS" <<'PY'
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
size=$(stat -c %s big.csv)

read -r s m < <(measure out.txt "$TX26" convert big.csv out.txt --from ISV --to TAB)
add "tx26 convert ISV -> TAB" "$s" "$m"
tx_lines=$(wc -l < out.txt)
[ "$tx_lines" -eq $((ROWS + 1)) ] || { echo "tx26 wrote $tx_lines lines, expected $((ROWS + 1))"; exit 1; }

read -r s m < <(measure cat.csv sh -c 'cat big.csv > cat.csv')
add "cat (floor)" "$s" "$m"

if command -v ssconvert >/dev/null; then
  if r=$(measure ss.txt ssconvert -I Gnumeric_stf:stf_csvtab -T Gnumeric_stf:stf_assistant \
          -O 'separator="	" format=raw' big.csv ss.txt); then
    read -r s m <<< "$r"; add "ssconvert CSV -> TSV ($(ssconvert --version 2>&1 | grep -o '[0-9][0-9.]*' | head -1))" "$s" "$m"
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
    read -r s m <<< "$r"; add "LibreOffice headless CSV -> TSV" "$s" "$m"
  fi
else
  echo "soffice not installed: skipped (apt-get install libreoffice-calc)"
fi

if $PY -c 'import pandas' 2>/dev/null; then
  if r=$(measure pd.txt $PY -c 'import pandas as pd; pd.read_csv("big.csv").to_csv("pd.txt", sep="\t", index=False)'); then
    read -r s m <<< "$r"; add "pandas read_csv + to_csv ($($PY -c 'import pandas; print(pandas.__version__)'))" "$s" "$m"
  fi
else
  echo "pandas not installed: skipped (apt-get install python3-pandas)"
fi

printf 'input: %d rows x 10 columns, %d bytes; median of %d runs; peak RSS of that run\n' "$ROWS" "$size" "$RUNS"
print_table
