#!/usr/bin/env bash
# Installs what building and testing korvane needs on Debian 12, then configures and builds.
# Usage: scripts/setup.sh BUILD_DIR [cmake options...]
#
# Sourced (as the benchmarks do), it only defines the package lists and install_missing.

packages=(build-essential cmake g++ clang libclang-rt-14-dev googletest libgtest-dev
          qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libqscintilla2-qt6-dev libgl-dev libvulkan-dev
          xvfb xauth fonts-ipafont-gothic qt6-translations-l10n
          file desktop-file-utils appstream linux-perf
          btrfs-progs xfsprogs
          gettext po4a groff-base man-db locales
          emscripten unzip)
# What the benchmarks in bench/ need on top: GNU time for peak memory, hyperfine for timing,
# pandas for the converter's comparison.
bench_packages=(time hyperfine python3-pandas)
# What the cross tests (scripts/cross-test.sh) need on top: the compilers for arm64 and s390x and
# qemu-user to run what they build.
cross_packages=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user)
# install_web_checks: what the checks of the converter's HTML5 page (scripts/web-check.sh) need
# on top: a Java runtime for the Nu HTML Checker, Chromium for the accessibility audit and Node.js
# (Debian's packages), then the checkers from tests/web/package-lock.json, without any browser
# download and without their install scripts (the checker's jar comes in its package).
install_web_checks() {
  local missing=()
  # A Java runtime, Chromium and Node.js installed otherwise are used as they are.
  command -v java >/dev/null || missing+=(default-jre-headless)
  [ -x /usr/bin/chromium ] || missing+=(chromium)
  command -v npm >/dev/null || missing+=(nodejs npm)
  [ ${#missing[@]} -eq 0 ] || install_missing "${missing[@]}"
  (cd "$(dirname "${BASH_SOURCE[0]}")/../tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
}
# What the desktop run (scripts/desktop-test.sh) needs on top: a window manager and the tools
# that drive it and read the windows' state.
desktop_packages=(openbox wmctrl x11-utils xdotool dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi iproute2 curl xclip
                  weston qt6-wayland)

# install_missing PACKAGE...: installs those of the Debian packages that are not installed yet.
install_missing() {
  local p missing=() sudo_cmd=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# ensure_japanese_locale: generates ja_JP.UTF-8 when the system lacks it (the converter's tests
# run it under a Japanese locale), keeping it in /etc/locale.gen so that locale-gen keeps it.
ensure_japanese_locale() {
  local sudo_cmd=()
  locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' && return 0
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Generating the locale ja_JP.UTF-8"
  "${sudo_cmd[@]}" sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
  if ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ja_JP.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
}

if [ "${BASH_SOURCE[0]}" != "$0" ]; then return 0; fi

set -euo pipefail
cd "$(dirname "$0")/.."
install_missing "${packages[@]}"
ensure_japanese_locale
install_web_checks

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
