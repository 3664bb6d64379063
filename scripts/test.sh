#!/usr/bin/env bash
# Sets up and builds korvane with warnings as errors, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-test -DKORVANE_WERROR=ON
cd build-test
ctest --output-on-failure -j2
# The HTML5 page through the Nu HTML Checker and an accessibility audit in Chromium.
bash ../scripts/web-check.sh .
# The browser's page: built with emscripten, then used in Chromium and compared with the converter.
bash ../scripts/web.sh ../build-web
bash ../scripts/web-test.sh . ../build-web
bash ../scripts/package.sh  # the Debian package, built and checked
# The installed package under openbox, run as an ordinary user and as root, then removed.
bash ../scripts/desktop-test.sh
# Fuzzing for a bounded time and the core tests under address and undefined-behaviour sanitizers.
bash ../scripts/ci-robust.sh
