#!/bin/bash
# install_test.sh BUILD SOURCE: installs the build into a fresh prefix and
# builds the example host of examples/c against it, once with pkg-config and
# once with the CMake package; both must read a file. The prefix is then
# moved, and the installed tool must still find its libraries.
set -euo pipefail
build=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && ls -d lib*/ | head -n 1)
libdir=${libdir%/}

fail() { echo "install test: $*" >&2; exit 1; }
for f in "$libdir/libtx26wd16.so" "$libdir/libtx26wd16.so.2" "$libdir/libtxole.so.2" "$libdir/libvlibapi.so.2" \
         "$libdir/pkgconfig/tx26wd16.pc" "$libdir/cmake/tx26wd16/tx26wd16Config.cmake" \
         include/tx26wd16.h include/tx26/files.h include/txole.h include/vlibapi.h bin/tx26 bin/vantimex bin/vlib; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
soname=$(readelf -d "$prefix/$libdir/libtx26wd16.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtx26wd16.so.2 ] || fail "soname is '$soname'"
runpath=$(readelf -d "$prefix/bin/tx26" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "RUNPATH of tx26 is '$runpath'"
if readelf -d "$prefix/$libdir/libtx26wd16.so" "$prefix/bin/tx26" | grep -q "$build"; then fail "the build tree is named"; fi

printf 'name,qty\r\nbolt,3\r\n' > "$work/in.csv"
expected=$'0\t0\tname\n0\t1\tqty\n1\t0\tbolt\n1\t1\t3'

# pkg-config
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
cc "$src/examples/c/host.c" $(pkg-config --cflags --libs tx26wd16) -o "$work/host-pc"
got=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/host-pc" "$work/in.csv" CSV)
[ "$got" = "$expected" ] || fail "pkg-config host printed: $got"

# CMake package
cmake -S "$src/examples/c" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host-build" >/dev/null
got=$("$work/host-build/host" "$work/in.csv" CSV)
[ "$got" = "$expected" ] || fail "CMake host printed: $got"

# The Python package beside the libraries finds them by itself.
if [ -x /usr/bin/python3 ]; then
  site=$(cd "$prefix" && ls -d lib*/python3*/site-packages 2>/dev/null | head -n 1)
  [ -n "$site" ] || fail "the Python package is not installed"
  got=$(PYTHONPATH=$prefix/$site /usr/bin/python3 -c 'import sys, tx26; print(tx26.read(sys.argv[1], "CSV"))' "$work/in.csv")
  [ "$got" = "[['name', 'qty'], ['bolt', '3']]" ] || fail "the Python package read: $got"
fi

# A moved prefix still works.
mv "$prefix" "$work/moved"
"$work/moved/bin/tx26" version >/dev/null || fail "the moved tx26 does not run"
echo "install test: passed"
