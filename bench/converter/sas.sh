#!/bin/bash
# SAS transport benchmark: a transport file (version 5) of CASES cases x 9
# variables (7 numbers, 2 texts, some missing values) written by R haven is
# converted to a title/data pair by vantimex and, in the same run, to CSV by
# readstat; `cat` of the file is the floor. Prints the median wall time of
# RUNS runs (default 5), the peak resident memory of each, and vantimex's
# ratios to each; then vantimex's memory on a file four times the size.
#   bench/converter/sas.sh [vantimex] [cases] [runs]
set -euo pipefail
VANTIMEX=$(realpath "${1:-build/converter/vantimex}")
source "$(dirname "$(realpath "$0")")/../lib.sh"
CASES=${2:-50000}
RUNS=${3:-5}
[ -x "$VANTIMEX" ] || { echo "no vantimex at $VANTIMEX (cmake --build build --target vantimex)"; exit 1; }
for p in Rscript readstat /usr/bin/time; do
  command -v "$p" >/dev/null || { echo "needs $p (apt-get install r-cran-haven readstat time)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# make_xpt CASES FILE: the same data for every run (fixed seed).
make_xpt() {
  Rscript - "$1" "$2" <<'R'
suppressMessages(library(haven))
args <- commandArgs(TRUE); n <- as.integer(args[1]); set.seed(20260101)
normal <- rnorm(n, 50, 10); normal[seq(17, n, 17)] <- NA
d <- data.frame(ID = seq_len(n), HALF = seq_len(n) / 2, NORMAL = normal,
                MONEY = round(runif(n, 0, 1e5), 2), BIG = runif(n, 1e6, 1e9), TINY = runif(n) / 1e5,
                COUNT = floor(runif(n, 0, 100)),
                CITY = paste("City", seq_len(n) %% 997), CODE = sprintf("%04d", seq_len(n) %% 9973),
                stringsAsFactors = FALSE)
attr(d$ID, "label") <- "Case number"
write_xpt(d, args[2], version = 5, name = "BIG")
R
}
make_xpt "$CASES" big.xpt
size=$(stat -c %s big.xpt)

read -r s m < <(measure out.da "$VANTIMEX" -sas big.xpt -vant out)
add "vantimex -sas -> -vant" "$s" "$m"
grep -qx '\*\*\* Done \*\*\*' _module.out || { echo "vantimex failed: $(cat _module.out)"; exit 1; }
lines=$(wc -l < out.da)
[ "$lines" -eq "$CASES" ] || { echo "vantimex wrote $lines cases, expected $CASES"; exit 1; }

read -r s m < <(measure big.csv readstat big.xpt big.csv)
add "readstat -> CSV ($(readstat --version | grep -o '[0-9][0-9.]*' | head -1))" "$s" "$m"
read -r s m < <(measure cat.xpt sh -c 'cat big.xpt > cat.xpt')
add "cat (floor)" "$s" "$m"

printf 'input: %d cases x 9 variables, %d bytes (R haven write_xpt, version 5); median of %d runs; peak RSS of that run\n' \
  "$CASES" "$size" "$RUNS"
print_table
echo "(here the first row is vantimex's)"

# Memory does not grow with the file.
make_xpt $((CASES * 4)) big4.xpt
read -r s4 m4 < <(measure out.da "$VANTIMEX" -sas big4.xpt -vant out)
printf 'vantimex on %d cases (%d bytes): %s s, %s KiB peak (%s KiB at %d cases)\n' \
  $((CASES * 4)) "$(stat -c %s big4.xpt)" "$s4" "$m4" "${bench_mems[0]}" "$CASES"
