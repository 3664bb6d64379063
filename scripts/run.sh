#!/usr/bin/env bash
# Sets up and builds korvane, then converts the example file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
out=${TMPDIR:-/tmp}/korvane-sample.html
build/app/korvane-convert -o "$out" examples/sample.csv
echo "The page for examples/sample.csv was written to $out"
