#!/usr/bin/env bash
# The quick loop for changing the code: builds the core, the converter and their tests (no window)
# in build-quick and runs them with the layering test. Needs no root once the build's packages are
# there (scripts/test.sh or scripts/setup.sh installs them). Tests that need root skip themselves.
# Extra arguments go to ctest, e.g. scripts/quick-test.sh -R Batch
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in cmake g++; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run 'sudo bash scripts/setup.sh' once" >&2; exit 1; }
done
[ -f /usr/include/gtest/gtest.h ] || { echo "googletest is missing: run 'sudo bash scripts/setup.sh' once" >&2; exit 1; }
cmake -S . -B build-quick -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_SHELL=OFF -DKORVANE_WERROR=ON >/dev/null
cmake --build build-quick -j"$(nproc)"
ctest --test-dir build-quick --output-on-failure -j"$(nproc)" "$@"
