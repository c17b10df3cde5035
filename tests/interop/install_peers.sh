#!/bin/bash
# Installs the independent programs that the interop tests compare with.
# Runs apt-get only as root; otherwise it lists what is missing.
set -uo pipefail
export DEBIAN_FRONTEND=noninteractive
PKGS=(locales gnumeric libwps-tools pspp r-base-core r-cran-foreign python3-pandas libreoffice-calc-nogui)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: test peers not installed (${missing[*]}); interop tests that need them will be skipped"
  exit 0
fi
apt-get update -qq || true
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
