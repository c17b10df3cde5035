#!/bin/bash
# Installs the independent programs that the interop tests compare with.
# Runs apt-get only as root; otherwise it lists what is missing.
set -uo pipefail
export DEBIAN_FRONTEND=noninteractive
PKGS=(locales gnumeric libwps-tools pspp r-base-core r-cran-foreign python3-pandas libreoffice-calc-nogui)
# make check also builds the project with clang.
PKGS+=(clang)
# gsf (createole) and python3-olefile for the compound-file tests.
PKGS+=(libgsf-bin python3-olefile)
# SAS transport files: R haven writes them, readstat reads them.
PKGS+=(r-cran-haven readstat)
# dBASE peers: dbfread, python3-dbf, Perl XBase, ogr2ogr.
PKGS+=(python3-dbfread python3-dbf libdbd-xbase-perl gdal-bin)
# xlrd reads the Excel 2.x to 4.0 files of the Excel interop tests (SheetJS,
# below, writes them).
PKGS+=(python3-xlrd)
# SheetJS (npm "xlsx", run by node) writes the Lotus WK1 samples.
# SheetJS (npm "xlsx", run by node) writes the Lotus WK1 and WK3 samples;
# LibreOffice reads WK3 through its WPS_Lotus_Calc filter (libwps).
# SheetJS (npm "xlsx", run by node) writes the Lotus WK1 samples, and the
# DIF and SYLK samples of tests/interop/difsylk.
command -v node >/dev/null 2>&1 || PKGS+=(nodejs)
command -v npm >/dev/null 2>&1 || PKGS+=(npm)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "not root: test peers not installed (${missing[*]}); interop tests that need them will be skipped"
    exit 0
  fi
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# SheetJS 0.18.5 into the fixed prefix where tests/interop/lotus/make_wk1.js
# looks for it (SHEETJS_DIR moves it).
SHEETJS_DIR=${SHEETJS_DIR:-/opt/peer-oracles/node}
if [ ! -f "$SHEETJS_DIR/node_modules/xlsx/package.json" ] && command -v npm >/dev/null 2>&1; then
  if mkdir -p "$SHEETJS_DIR" 2>/dev/null && [ -w "$SHEETJS_DIR" ]; then
    (cd "$SHEETJS_DIR" && npm install --no-audit --no-fund --no-package-lock --silent xlsx@0.18.5 >/dev/null) ||
      echo "SheetJS not installed; the interop tests that need it will be skipped"
  else
    echo "cannot write $SHEETJS_DIR: SheetJS not installed; the interop tests that need it will be skipped"
  fi
fi
