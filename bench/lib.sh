# Shared by the benchmark scripts (source it): timing of a command over RUNS
# runs and the table of results with tx26's ratios. Needs GNU time.

# measure OUT CMD...: runs CMD RUNS times in the current folder (OUT removed
# before each run, and required after it); prints the median wall time in
# seconds and the peak resident memory (KiB) of that run. The lowest and
# highest time of the runs are left in the file spread.txt ("0.201-0.245").
measure() {
  local out=$1; shift
  : > times.txt
  for _ in $(seq "$RUNS"); do
    rm -rf "$out"
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f "%M" -o t.txt "$@" >/dev/null 2>err.txt || { echo "failed: $* ($(tail -3 err.txt))" >&2; return 1; }
    t1=$(date +%s%N)
    echo "$(( (t1 - t0) / 1000 )) $(tail -1 t.txt)" >> times.txt
  done
  [ -s "$out" ] || { echo "failed: $* wrote no $out" >&2; return 1; }
  sort -n times.txt | awk -v n="$RUNS" 'NR == int((n + 1) / 2) { printf "%.3f %d\n", $1 / 1e6, $2 }'
  sort -n times.txt | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f\n", lo / 1e6, hi / 1e6 }' > spread.txt
}

# add NAME SECONDS KIB [SPREAD]: one row of the table; the first row is tx26's.
declare -a bench_names bench_secs bench_mems bench_spreads
add() { bench_names+=("$1"); bench_secs+=("$2"); bench_mems+=("$3"); bench_spreads+=("${4:--}"); }
# reset_table: starts a new table.
reset_table() { bench_names=(); bench_secs=(); bench_mems=(); bench_spreads=(); }

# print_table: every row with tx26's time and memory divided by the row's.
print_table() {
  local ts=${bench_secs[0]} tm=${bench_mems[0]}
  printf '%-44s %9s %15s %11s %12s %12s\n' "conversion" "seconds" "(spread)" "peak KiB" "time ratio" "mem ratio"
  for i in "${!bench_names[@]}"; do
    awk -v n="${bench_names[$i]}" -v s="${bench_secs[$i]}" -v m="${bench_mems[$i]}" -v sp="${bench_spreads[$i]}" \
        -v ts="$ts" -v tm="$tm" 'BEGIN {
      t = (s > 0 ? s : 0.001)
      printf "%-44s %9.3f %15s %11d %12s %12s\n", n, s, sp, m, sprintf("%.2f", (ts > 0 ? ts : 0.001) / t), sprintf("%.2f", tm / m) }'
  done
  echo "ratios are tx26 / that row: below 1 means tx26 is faster or smaller"
}
