#!/usr/bin/env bash
# The core and the converter, with their tests, cross-built for arm64 and s390x (big endian) with
# Debian's cross compilers and run under qemu-user (ctest starts them through the emulator); then
# the pages each writes are compared byte for byte with the build machine's for the benchmark's
# data sets (scripts/compare-pages.sh). The window is not built.
#   scripts/cross-test.sh [ARCH...]      ARCH: aarch64, s390x (default: both)
# KORVANE_JOBS (default 2) tests that many at once, and builds use every processor; KORVANE_HOST_CONVERTER is the
# build machine's converter to compare with (default: build-test's, else build-quick's, else one
# built here in build-cross-host).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=setup.sh
source scripts/setup.sh
install_missing "${packages[@]}" "${cross_packages[@]}"
jobs=${KORVANE_JOBS:-2}
build_jobs=$(nproc)
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(aarch64 s390x)

host=${KORVANE_HOST_CONVERTER:-}
for b in build-test build-quick; do
  [ -n "$host" ] || [ ! -x "$b/bin/korvane-convert" ] || host=$b/bin/korvane-convert
done
if [ -z "$host" ]; then
  cmake -S . -B build-cross-host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_SHELL=OFF \
    -DKORVANE_BUILD_TESTS=OFF -DKORVANE_WERROR=ON >/dev/null
  cmake --build build-cross-host -j"$build_jobs" --target korvane-convert
  host=build-cross-host/bin/korvane-convert
fi

# One cross build: its folder, its architecture, then cache settings of its own.
cross_run() {
  local build=$1 arch=$2
  shift 2
  echo "== $arch: $build $*"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$arch-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_SHELL=OFF -DKORVANE_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j"$build_jobs" --target korvane-convert core_tests cli_tests
  ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '^(translations|layering)$'
  bash scripts/compare-pages.sh "$host" qemu-"$arch" -L /usr/"$arch"-linux-gnu "$build/bin/korvane-convert"
}

for arch in "${arches[@]}"; do
  cross_run "build-cross-$arch" "$arch"
  # The plain loops in place of the fast ones, once that build option exists:
  # cross_run "build-cross-$arch-plain" "$arch" -DKORVANE_PLAIN_KERNELS=ON
done
