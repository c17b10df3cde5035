#!/bin/bash
# The demo: runs the toolkit's command-line tool on the bundled examples.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
"$BUILD/tools/tx26/tx26"
