#!/bin/bash
# fuzz/run.sh SECONDS [TARGET...]
# Builds every libFuzzer target of fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one for SECONDS
# seconds (default 60) on its seeds and dictionary, PARALLEL of them at
# once (default 1), keeping what they find in build-fuzz/corpus/<target>.
# Crashes, leaks and timeouts are written to build-fuzz/crashes/<target>/;
# those of this run are counted and listed at the end, and the exit status
# is 1 when there was any. Name targets to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECS=${1:-60}
shift || true
BUILD=$ROOT/build-fuzz
JOBS=${JOBS:-4}

# clang and its fuzzer runtime, from Debian's packages.
have_fuzzer() {
  command -v clang >/dev/null && command -v clang++ >/dev/null || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' > "$probe/p.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1
  local rc=$?
  rm -rf "$probe"
  return $rc
}
if ! have_fuzzer; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "fuzz: installing clang and libclang-rt-dev"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null
  fi
  have_fuzzer || { echo "fuzz: clang with libFuzzer is missing (apt-get install clang libclang-rt-dev)" >&2; exit 2; }
fi

# The targets: fuzz/{toolkit,converter,catalog,tool}_<name>_fuzz.cpp and fuzz/olefile_fuzz.cpp.
targets=()
for src in fuzz/toolkit_*_fuzz.cpp fuzz/converter_*_fuzz.cpp fuzz/catalog_*_fuzz.cpp fuzz/tool_*_fuzz.cpp fuzz/olefile_fuzz.cpp; do
  [ -f "$src" ] || continue
  t=$(basename "$src" .cpp)
  if [ $# -gt 0 ]; then
    for want in "$@"; do [ "$want" = "$t" ] && targets+=("$t"); done
  else
    targets+=("$t")
  fi
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets" >&2; exit 2; }

# Only the targets are built: clang keeps the sanitizer runtimes out of
# shared libraries, so the shared libraries do not link in this build.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTX26_FUZZ=ON -DTX26_SANITIZE=address -DTX26_TESTS=OFF -DTX26_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"

# Seeds: fuzz/<name>.seeds (or fuzz/<target>.seeds), one folder or file per
# line relative to the repository root; missing ones are skipped. Folders
# are read in place, single files are gathered in build-fuzz/seeds/<target>.
seed_args() {
  local t=$1 name list line
  name=${t#*_}
  name=${name%_fuzz}
  local files=$BUILD/seeds/$t
  rm -rf "$files"
  mkdir -p "$files"
  for list in "fuzz/$name.seeds" "fuzz/$t.seeds"; do
    [ -f "$list" ] || continue
    while IFS= read -r line || [ -n "$line" ]; do
      line=${line%%#*}
      line=$(echo "$line" | xargs)
      [ -n "$line" ] || continue
      if [ -d "$line" ]; then
        echo "$ROOT/$line"
      elif [ -f "$line" ]; then
        cp "$line" "$files/"
      else
        echo "fuzz: $t: seed $line not found, skipped" >&2
      fi
    done < "$list"
  done
  echo "$files"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# One target's run; its summary line goes to $BUILD/<target>.summary.
fuzz_one() {
  local t=$1 bin corpus crashes log name rc runs found d
  bin=$BUILD/fuzz/$t
  corpus=$BUILD/corpus/$t
  crashes=$BUILD/crashes/$t
  mkdir -p "$corpus" "$crashes"
  local seeds=() dict=()
  mapfile -t seeds < <(seed_args "$t")
  # A dictionary of the format's record opcodes or keywords:
  # fuzz/<name>.dict (or fuzz/<target>.dict).
  name=${t#*_}
  name=${name%_fuzz}
  for d in "fuzz/$name.dict" "fuzz/$t.dict"; do [ -f "$d" ] && dict=(-dict="$d"); done
  log=$BUILD/$t.log
  # Findings are what this run writes: those of earlier runs stay in the
  # folder until a developer has dealt with them.
  local stamp=$BUILD/$t.started
  : > "$stamp"
  echo "fuzz: $t for ${SECS}s (log $log)"
  set +e
  # No single allocation may exceed 16 MiB: an input a few KiB long cannot
  # back one, so a larger one would come from a count or length read from
  # the file.
  "$bin" "$corpus" "${seeds[@]}" "${dict[@]}" -max_total_time="$SECS" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=16 -print_final_stats=1 -artifact_prefix="$crashes/" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  found=$(find "$crashes" -type f -newer "$stamp" | wc -l)
  echo "$rc $found $t: exit $rc, $runs runs, corpus $(find "$corpus" -type f | wc -l) files, $found findings" \
    > "$BUILD/$t.summary"
  if [ $rc -ne 0 ] || [ "$found" -gt 0 ]; then
    grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$log" | head -20 || true
  fi
}

# PARALLEL targets run at once (default 1), each on one core.
PARALLEL=${PARALLEL:-1}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do wait -n || true; done
  fuzz_one "$t" &
done
wait

failed=()
summary=()
for t in "${targets[@]}"; do
  read -r rc found line < "$BUILD/$t.summary"
  summary+=("$line")
  if [ "$rc" -ne 0 ] || [ "$found" -gt 0 ]; then failed+=("$t"); fi
done

echo
echo "fuzz summary (${SECS}s per target):"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]} (inputs in $BUILD/crashes/; make each a regression fixture in tests/data)"
  exit 1
fi
echo "fuzz: no findings"
