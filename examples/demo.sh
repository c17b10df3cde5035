#!/bin/bash
# The demo: runs the toolkit's command-line tool on the bundled examples.
# It needs nothing but the build. Which examples can be read and which
# formats can be written is found out as it runs (a filter that is not
# built yet answers with error 124), so a format joins the demo when its
# filter lands.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
TX26="$BUILD/tools/tx26/tx26"
[ -x "$TX26" ] || { echo "demo: no $TX26; build first (make build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tx26() { "$TX26" "$@"; }
say() { printf '\n== %s\n' "$*"; }
run() { printf '$ tx26 %s\n' "$*"; tx26 "$@"; }

examples=()
for f in examples/*; do
  case $f in *.sh | *.md) continue ;; esac
  examples+=("$f")
done

say "The toolkit"
run version

say "Formats it knows, with the extensions that make 'convert' write them"
run formats

say "Guessing the format of each example"
declare -A read_as
for f in "${examples[@]}"; do
  if line=$(tx26 guess "$f" 2>"$work/err"); then
    read_as[$f]=${line##*$'\t'}
    printf '%-24s %s\n' "$f" "${read_as[$f]}"
  else
    printf '%-24s not readable yet: %s\n' "$f" "$(sed 's/^tx26: //' "$work/err" | head -1)"
  fi
done

probe_src=""
for f in "${examples[@]}"; do [ -n "${read_as[$f]:-}" ] && { probe_src=$f; break; }; done

# readings.csv shows number recognition when read as ISV; until the
# separated-text filter can read, the first readable example is shown.
dump_src=examples/readings.csv dump_as=ISV
if [ -z "${read_as[$dump_src]:-}" ]; then dump_src=$probe_src dump_as=${read_as[$probe_src]:-}; fi
if [ -n "$dump_src" ]; then
  say "Cells of $dump_src, read as $dump_as"
  run dump "$dump_src" --format "$dump_as" | head -n 12 || true
  echo "..."
  say "The same as JSON, with the cells' text forms (first lines)"
  run dump "$dump_src" --format "$dump_as" --as json --display | head -n 6 || true
  echo "..."
fi

# The cells of a file as "row TAB col TAB text", non-empty ones only, in
# order: what is compared after a round trip.
cells() {
  tx26 dump "$1" --format "$2" --display | awk -F'\t' '$3 != "empty" && $4 != "" { print $1 "\t" $2 "\t" $4 }' | sort
}

say "Which formats can be written"
writable=()
if [ -z "$probe_src" ]; then
  echo "no example can be read yet, so nothing is converted"
else
  # The listing's rows of the toolkit's formats (statistics files are read only).
  mapfile -t formats < <(tx26 formats | awk 'NR > 1 && $2 ~ /^(yes|no)$/ && $1 !~ /^(SPSS|SAS|BMDP|BMDPNS|VANT)$/ { print $1 }')
  not_built=()
  for fmt in "${formats[@]}"; do
    if tx26 convert "$probe_src" "$work/probe" --from "${read_as[$probe_src]}" --to "$fmt" 2>"$work/err"; then
      writable+=("$fmt")
    elif grep -q '(error 124)' "$work/err"; then
      not_built+=("$fmt")
    else
      echo "$fmt: $(sed 's/^tx26: //' "$work/err" | head -1)"
    fi
  done
  echo "written: ${writable[*]:-none}"
  echo "not built yet: ${not_built[*]:-none}"
fi

if [ ${#writable[@]} -gt 0 ]; then
  say "Each readable example converted into each writable format and read back"
  echo "(for each: tx26 convert EXAMPLE OUT --to FORMAT, then tx26 dump OUT --format FORMAT"
  echo " --display, compared with the example's own cells)"
  printf '%-22s' "example"
  for fmt in "${writable[@]}"; do printf ' %-5s' "$fmt"; done
  printf '\n'
  for f in "${examples[@]}"; do
    [ -n "${read_as[$f]:-}" ] || continue
    cells "$f" "${read_as[$f]}" > "$work/source"
    printf '%-22s' "$(basename "$f")"
    for fmt in "${writable[@]}"; do
      out="$work/out.$fmt"
      back_as=$fmt
      # An XLS5 export is the plain Excel 5.0 stream: XLS5NonOle on reading.
      [ "$fmt" = XLS5 ] && back_as=XLS5NonOle
      if ! tx26 convert "$f" "$out" --to "$fmt" 2>"$work/err" || ! cells "$out" "$back_as" > "$work/back" 2>>"$work/err"; then
        mark="fail"
      else
        n=$(diff "$work/source" "$work/back" | grep -c '^<' || true)
        mark=$([ "$n" -eq 0 ] && echo "ok" || echo "~$n")
      fi
      printf ' %-5s' "$mark"
    done
    printf '\n'
  done
  echo
  echo "ok: every non-empty cell reads back with the same text. ~N: N cells do not (SSV,"
  echo "for one, takes a run of blanks as one separator, so an empty field between two is"
  echo "lost). fail: the conversion or the read-back failed."
fi
