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

# bench_start [DEFAULT_ROWS [TX26 [ROWS [RUNS]]]]: with a default row count,
# first takes a script's arguments: $TX26 (the tool, default
# build/tools/tx26/tx26), $ROWS, $RUNS (default 5) and $PY (Debian's
# Python). Then the checks a benchmark of `tx26 convert` makes ($TX26 must
# be a program, GNU time must exist) and a fresh work folder ($work, the
# pool's TEMP too) that becomes the current folder and is removed at exit.
bench_start() {
  if [ $# -gt 0 ]; then
    TX26=$(realpath "${2:-build/tools/tx26/tx26}")
    ROWS=${3:-$1}
    RUNS=${4:-5}
    PY=/usr/bin/python3
  fi
  [ -x "$TX26" ] || { echo "no tx26 at $TX26 (cmake --build build --target tx26)"; exit 1; }
  [ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)"; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  export TEMP="$work"
}

# lines FILE: its number of lines (LF or CR LF).
lines() { tr -d '\r' < "$1" | awk 'END { print NR }'; }

# expect_lines FILE NAME [EXTRA]: FILE has one line per row and the header
# (ROWS + 1), and EXTRA lines of the tool's own; otherwise a message and
# failure.
expect_lines() {
  local n want=$((ROWS + 1 + ${3:-0}))
  n=$(lines "$1")
  [ "$n" -eq "$want" ] || { echo "$2 wrote $n lines, expected $want" >&2; return 1; }
}

# tx26_rows FILE KIND: the rows of `tx26 convert FILE out.csv --to CSV`
# (FILE is of KIND, "WK1") and of `cat` of FILE, the floor.
tx26_rows() {
  local file=$1 kind=$2 s m
  read -r s m < <(measure out.csv "$TX26" convert "$file" out.csv --to CSV)
  expect_lines out.csv "tx26"
  add "tx26 convert $kind -> CSV" "$s" "$m"
  read -r s m < <(measure cat.out sh -c "cat '$file' > cat.out")
  add "cat (floor)" "$s" "$m"
}

# lotus_peers FILE KIND INFILTER [WHY]: a row each for the peers that read
# Lotus worksheets and are installed, converting FILE (of KIND, "WK1") to
# comma-separated text: Gnumeric's ssconvert, libwps's wks2csv (WHY tells
# why it may fail on the file) and LibreOffice headless with the import
# filter INFILTER (a fresh profile each run, so its start-up is counted).
lotus_peers() {
  local file=$1 kind=$2 infilter=$3 why=${4:-}
  local r s m
  if command -v ssconvert >/dev/null; then
    if r=$(measure ss.csv ssconvert -I Gnumeric_lotus:lotus -T Gnumeric_stf:stf_assistant \
            -O 'separator=, format=raw' "$file" ss.csv) && expect_lines ss.csv ssconvert; then
      read -r s m <<< "$r"; add "ssconvert $kind -> CSV ($(ssconvert --version 2>&1 | grep -o '[0-9][0-9.]*' | head -1))" "$s" "$m"
    fi
  else
    echo "ssconvert not installed: skipped (apt-get install gnumeric)"
  fi

  if command -v wks2csv >/dev/null; then
    # It adds a made-up header (Col1,Col2,...) and an empty last line.
    if r=$(measure wps.csv sh -c "wks2csv '$file' > wps.csv" 2>/dev/null) && expect_lines wps.csv wks2csv 2; then
      read -r s m <<< "$r"; add "libwps wks2csv $kind -> CSV" "$s" "$m"
    else
      echo "wks2csv failed on this file${why:+ ($why)}: skipped"
    fi
  else
    echo "wks2csv not installed: skipped (apt-get install libwps-tools)"
  fi

  if command -v soffice >/dev/null; then
    lo() {
      local prof; prof=$(mktemp -d -p "$work")
      soffice -env:UserInstallation="file://$prof" --headless --norestore --nolockcheck --infilter="$LO_INFILTER" \
        --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir lo "$LO_FILE" >/dev/null 2>&1
      rm -rf "$prof"
    }
    export -f lo; export work LO_INFILTER="$infilter" LO_FILE="$file"
    if r=$(measure "lo/${file%.*}.csv" bash -c lo) && expect_lines "lo/${file%.*}.csv" LibreOffice; then
      read -r s m <<< "$r"; add "LibreOffice headless $kind -> CSV" "$s" "$m"
    fi
  else
    echo "soffice not installed: skipped (apt-get install libreoffice-calc)"
  fi
}
