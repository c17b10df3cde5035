#!/bin/bash
# bench/readline/run.sh [BUILD] [MB]: W_FILEREADLINE (size 8191) on a
# generated text file of MB megabytes (50), beside `wc -l` on the same file,
# and the plain rule without the read-ahead. Run from the repository root
# after a normal (non-sanitizer) build.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
MB=${2:-50}
bin=$BUILD/bench/readline/bench_readline
[ -x "$bin" ] || { echo "build first: cmake --build $BUILD --target bench_readline" >&2; exit 1; }
file=$BUILD/bench/readline/text_${MB}mb.txt
[ -f "$file" ] || "$bin" --make "$file" "$MB"
cat "$file" > /dev/null  # warm the page cache for every contender

now() { date +%s.%N; }
best_of_3() {  # prints the best wall time of three runs of "$@"
  local best=999999 t0 t1 t
  for _ in 1 2 3; do
    t0=$(now); "$@" > /dev/null; t1=$(now)
    best=$(awk -v a="$t0" -v b="$t1" -v c="$best" 'BEGIN { t = b - a; printf "%.3f", (t < c ? t : c) }')
  done
  echo "$best"
}

bytes=$(stat -c %s "$file")
lines=$(wc -l < "$file")
t_wc=$(best_of_3 wc -l "$file")
t_rl=$(best_of_3 "$bin" "$file" 8191)
t_plain=$(best_of_3 "$bin" --plain "$file" 8191)
"$bin" "$file" 8191
mbps() { awk -v b="$bytes" -v t="$1" 'BEGIN { printf "%.1f", b / 1e6 / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "file: $file ($bytes bytes, $lines lines)"
printf "%-34s %8s s %8s MB/s\n" "wc -l" "$t_wc" "$(mbps "$t_wc")"
printf "%-34s %8s s %8s MB/s\n" "W_FILEREADLINE size 8191" "$t_rl" "$(mbps "$t_rl")"
printf "%-34s %8s s %8s MB/s\n" "plain rule (no read-ahead)" "$t_plain" "$(mbps "$t_plain")"
echo "time ratio W_FILEREADLINE / wc -l: $(ratio "$t_rl" "$t_wc")"
echo "time ratio plain rule / W_FILEREADLINE: $(ratio "$t_plain" "$t_rl")"
