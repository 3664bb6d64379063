#!/usr/bin/env bash
# Sets up and builds korvane with warnings as errors, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-test -DKORVANE_WERROR=ON
cd build-test
ctest --output-on-failure -j2
# The whole project built with clang as well, warnings as errors, and its tests run there, so that
# it keeps building with both compilers.
CC=clang CXX=clang++ cmake -S .. -B ../build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON \
  -DKORVANE_BUILD_BENCH=ON >/dev/null
cmake --build ../build-clang -j"$(nproc)"
ctest --test-dir ../build-clang --output-on-failure -j2
# The core and the converter cross-built for arm64 and s390x (big endian) and tested under
# qemu-user; their pages compared with this build's.
KORVANE_HOST_CONVERTER=$PWD/bin/korvane-convert bash ../scripts/cross-test.sh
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
