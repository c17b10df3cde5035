#!/bin/bash
# The demo: runs the toolkit's command-line tool on the bundled examples.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
TX26="$BUILD/tools/tx26/tx26"
"$TX26" version
echo "Formats:"
"$TX26" formats
