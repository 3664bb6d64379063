#!/usr/bin/env bash
# Builds the browser's page, one self-contained file: build-web/korvane-web.html (the core
# compiled to WebAssembly with Debian's emscripten, its worker, styles and scripts inside).
# Usage: scripts/web.sh [BUILD_DIR]   (default: build-web; JOBS=N compiles N files at once, 2 unless given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}
mkdir -p "$build"
build=$(cd "$build" && pwd)
# emscripten's optimizer needs acorn, which Debian keeps where a newer node does not look.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v emcmake >/dev/null || { echo "web.sh: emscripten is missing (apt install emscripten)" >&2; exit 1; }

# The code page 932 tables come from the build machine's iconv, by the table maker built for it.
tables=$build/host/korvane_cp932_tables
if [ ! -x "$tables" ] || [ "$root/core/text/MakeCp932Tables.cpp" -nt "$tables" ]; then
  mkdir -p "$build/host"
  "${CXX:-c++}" -std=c++20 -O1 -o "$tables" "$root/core/text/MakeCp932Tables.cpp"
fi

# Wasm exceptions: the core catches a lack of memory (std::bad_alloc) and reports it, which
# emscripten's default build would turn into an abort.
emcmake cmake -S "$root" -B "$build/em" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-fwasm-exceptions" -DCMAKE_EXE_LINKER_FLAGS="-fwasm-exceptions" \
  -DKORVANE_THREADS=OFF -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_SHELL=OFF -DKORVANE_WERROR=ON \
  -DKORVANE_CP932_TABLES_TOOL="$tables" >/dev/null
cmake --build "$build/em" -j"${JOBS:-$(nproc)}"
cp "$build/em/korvane-web.html" "$build/korvane-web.html"
echo "web.sh: $build/korvane-web.html ($(stat -c %s "$build/korvane-web.html") bytes)"
