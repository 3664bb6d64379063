#!/usr/bin/env bash
# Sets up and builds korvane, then opens the window on examples/sample.csv. Without a display
# the example is converted with korvane-convert instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Chromium's sandbox refuses to start for root.
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  exec build/bin/korvane examples/sample.csv
fi
out=${TMPDIR:-/tmp}/korvane-sample.html
build/bin/korvane-convert -o "$out" examples/sample.csv
echo "No display: the page for examples/sample.csv was written to $out"
