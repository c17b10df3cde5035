#!/bin/bash
# Converter benchmark: a portable file of CASES cases x 10 variables written
# by PSPP is converted to a title/data pair by vantimex, and to CSV by
# pspp-convert, in the same run. Prints seconds and peak memory of each
# (best of RUNS runs) and the ratio.
#   bench/converter/run.sh [vantimex] [cases] [runs]
set -euo pipefail
VANTIMEX=$(realpath "${1:-build/converter/vantimex}")
CASES=${2:-50000}
RUNS=${3:-3}
for p in pspp pspp-convert /usr/bin/time; do
  command -v "$p" >/dev/null || { echo "needs $p (apt-get install pspp time)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > gen.sps <<SPS
SET SEED=20260101.
INPUT PROGRAM.
LOOP #i = 1 TO $CASES.
COMPUTE id = #i.
COMPUTE half = #i / 2.
COMPUTE normal = RV.NORMAL(50, 10).
COMPUTE money = RND(RV.UNIFORM(0, 100000) * 100) / 100.
COMPUTE big = RV.UNIFORM(1e6, 1e9).
COMPUTE tiny = RV.UNIFORM(0, 1) / 1e5.
COMPUTE negative = -RV.UNIFORM(0, 1000).
COMPUTE count = TRUNC(RV.UNIFORM(0, 100)).
STRING city (A12) /code (A4).
COMPUTE city = CONCAT('City ', STRING(MOD(#i, 997), F3.0)).
COMPUTE code = STRING(MOD(#i, 9973), N4).
DO IF MOD(#i, 17) = 0.
COMPUTE normal = \$SYSMIS.
END IF.
END CASE.
END LOOP.
END FILE.
END INPUT PROGRAM.
FORMATS half (F8.1) normal (F10.4) money (F12.2) big (F14.2) tiny (E12.4) negative (F10.3) count (F3.0).
EXPORT OUTFILE='big.por'.
SPS
pspp gen.sps >/dev/null
size=$(stat -c %s big.por)

# best wall time and its peak resident memory over RUNS runs
measure() {
  local best="" mem=""
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f "%e %M" -o t.txt "$@" >/dev/null 2>&1
    read -r s m < t.txt
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; mem=$m; fi
  done
  echo "$best $mem"
}

read -r vs vm < <(measure "$VANTIMEX" -spss big.por -vant out)
grep -q '^\*\*\* Done \*\*\*$' _module.out || { echo "vantimex failed: $(cat _module.out)"; exit 1; }
read -r ps pm < <(measure pspp-convert big.por big.csv)
lines=$(wc -l < out.da)

printf 'portable file: %d cases x 10 variables, %d bytes (written by %s)\n' "$CASES" "$size" "$(pspp --version | head -1)"
printf '%-32s %8s %12s\n' "conversion" "seconds" "peak KiB"
printf '%-32s %8s %12s\n' "vantimex -spss -> -vant" "$vs" "$vm"
printf '%-32s %8s %12s\n' "pspp-convert -> CSV" "$ps" "$pm"
awk -v v="$vs" -v p="$ps" -v vm="$vm" -v pm="$pm" 'BEGIN {
  printf "time ratio vantimex/pspp-convert: %.2f   memory ratio: %.2f\n", (v > 0 ? v : 0.01) / (p > 0 ? p : 0.01), vm / pm }'
[ "$lines" -eq "$CASES" ] || { echo "vantimex wrote $lines cases, expected $CASES"; exit 1; }
