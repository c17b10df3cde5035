#!/bin/bash
# exports_test.sh LIBRARY: the catalog library exports exactly its twelve
# calls, as functions of the version node VLIBAPI_1.0, and nothing else.
set -euo pipefail
lib=$1
want="VLIBFUNCTIONINDEX VLIBGETVERSION VLIBGROUP VLIBGROUPNAME VLIBKEYLIST VLIBLONG
VLIBNAME VLIBSEARCH VLIBSHORT VLIBSYNTAX VLIBTEMPLATE VLIBVARIANTS"
want=$(tr ' ' '\n' <<<"$want" | sort)
# The version node itself is listed as an absolute symbol; skip only it.
got=$(nm -D --defined-only "$lib" | awk '!($2 == "A" && $3 == "VLIBAPI_1.0") {print $2, $3}' | sort -k2)
names=$(awk '{print $2}' <<<"$got" | sed 's/@.*//')
if [ "$names" != "$want" ]; then
  echo "exported names differ from the twelve calls:"
  diff <(echo "$want") <(echo "$names") || true
  exit 1
fi
bad=$(grep -v -E '^T [A-Z]+@@VLIBAPI_1\.0$' <<<"$got" || true)
if [ -n "$bad" ]; then
  echo "not a function of VLIBAPI_1.0: $bad"
  exit 1
fi
echo "$(basename "$lib"): exactly the 12 calls exported"
