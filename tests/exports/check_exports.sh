#!/bin/bash
# check_exports.sh LIBRARY HEADER
# Every symbol the library defines in its dynamic table must be a function
# declared in HEADER (or a header it includes from include/), in upper case.
set -euo pipefail
lib=$1 header=$2
incdir=$(cd "$(dirname "$header")" && pwd)

# The header and every include/ header it pulls in, recursively.
collect() {
  local f=$1
  echo "$f"
  { grep -oE '#include "[^"]+"' "$f" || true; } | sed 's/#include "//; s/"$//' | while read -r inc; do
    [ -f "$incdir/$inc" ] && collect "$incdir/$inc"
  done
}
declared=$(collect "$header" | sort -u | xargs cat |
  tr '\n' ' ' | sed 's#/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/##g' | tr ';' '\n' |
  grep -E '[A-Z0-9]_API\b' | grep -oE '[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' |
  sed 's/[[:space:]]*($//' | sort -u || true)

exported=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
status=0
for sym in $exported; do
  case "$sym" in
    _init|_fini|_edata|_end|__bss_start|TX26WD16_*|TXOLE_*|VLIBAPI_*) continue ;;
  esac
  if [[ "$sym" == _Z* ]]; then
    echo "C++ symbol leaks: $sym"; status=1; continue
  fi
  if [[ "$sym" =~ [a-z] ]]; then
    echo "not an upper-case interface name: $sym"; status=1; continue
  fi
  if ! grep -qx "$sym" <<<"$declared"; then
    echo "exported but not declared in the public header: $sym"; status=1
  fi
done
n=0
for sym in $declared; do
  grep -qx "$sym" <<<"$exported" && n=$((n + 1))
done
echo "$(basename "$lib"): $n exported names checked"
# A library that exports none of its interface (hidden by mistake, or a
# version script that matches nothing) is as broken as one that leaks.
if [ "$n" -eq 0 ]; then
  echo "no interface name is exported"; status=1
fi
exit $status
