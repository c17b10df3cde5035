#!/bin/bash
# vlib_tool_test.sh VLIB: the vlib command's listings, look-ups, searches
# and exit codes.
set -uo pipefail
vlib=$1
fail=0
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# expect CODE PATTERN ARGS...: exit code CODE, and PATTERN (an extended
# regular expression) found in stdout for code 0, in stderr otherwise.
expect() {
  local code=$1 pattern=$2
  shift 2
  "$vlib" "$@" >"$out/stdout" 2>"$out/stderr"
  local rc=$?
  local where=$out/stdout
  [ "$code" -ne 0 ] && where=$out/stderr
  if [ "$rc" -ne "$code" ] || ! grep -qE -- "$pattern" "$where"; then
    echo "FAIL: vlib $* gave $rc (want $code, /$pattern/)"
    sed 's/^/  stdout: /' "$out/stdout" | head -5
    sed 's/^/  stderr: /' "$out/stderr" | head -5
    fail=1
  fi
}

expect 0 '^usage: vlib' --help
expect 0 '^ 8  Tessellating +38 functions, indexes 87-124$' groups
expect 0 '^ +48  vector +\(0-12\)$' list
expect 0 '^ +163  radius +\(3-12\)$' list Miscellaneous
expect 0 '^ +29  lone +\(1,2\)$' list 2
expect 0 '^power\(a,b\) +template: power\(,\)$' show power
expect 0 'Raise each case in a to the power of each corresponding case in b\.$' show power 2
expect 0 '^JUMBLE: function 53, group 5 \(Ordering\)$' show 53
expect 0 '^read\(a,b,c\) ' show read 3
[ "$("$vlib" show read 3 | grep -c template)" = 1 ] || { echo "FAIL: show read 3 shows other forms"; fail=1; }
[ "$("$vlib" search random | awk '{print $2}' | tr '\n' ' ')" = "JUMBLE clust Fuzz fuzz FUZZ " ] ||
  { echo "FAIL: search random"; fail=1; }
[ "$("$vlib" search '' | wc -l)" = 165 ] || { echo "FAIL: empty search"; fail=1; }
[ "$("$vlib" keys | wc -l)" = 125 ] || { echo "FAIL: keys"; fail=1; }
expect 0 '^Vantrix Library Version 2\.0-54$' version

expect 1 "no function named 'Abs' \(names are case-sensitive: abs\)" show Abs
expect 1 "no function named 'nosuch'" show nosuch
expect 1 'abs has no form with 2 arguments' show abs 2
expect 1 "nothing matches 'zzzz'" search zzzz
expect 2 'no command given'
expect 2 "unknown command 'frob'" frob
expect 2 "wrong number of arguments for 'show'" show
expect 2 "wrong number of arguments for 'keys'" keys extra
expect 2 "no group '11'" list 11
expect 2 "argument count 'x' is not a number" show abs x
expect 2 "argument count '13' is not a number" show vector 13
if [ -w /dev/full ]; then
  "$vlib" version >/dev/full 2>"$out/stderr"
  rc=$?
  [ $rc -eq 1 ] && grep -q 'cannot write the output' "$out/stderr" ||
    { echo "FAIL: a failed write gave $rc"; fail=1; }
fi

[ $fail -eq 0 ] && echo "vlib: all checks passed"
exit $fail
