#!/usr/bin/env bash
# Builds the Debian package in a release build of its own (build-package) and checks it: the file
# name, the fields and dependencies, the file list, the desktop entry, the AppStream metadata, the
# manual pages in English and Japanese, and the converter's help in both.
# Exits non-zero on any problem. Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${1:-build-package}

# Built for /usr, where the package installs it (the converter's message catalogues are found
# there when the program runs elsewhere).
scripts/setup.sh "$build_dir" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb=$root/$build_dir/korvane_${version}_${arch}.deb
rm -f "$build_dir"/korvane_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)

problems=()
problem() { problems+=("$1"); echo "PROBLEM: $1" >&2; }

[ -f "$deb" ] || { echo "FAILED: no package $deb" >&2; ls "$build_dir"/*.deb >&2 || true; exit 1; }

echo "== $(basename "$deb"): $(du -h "$deb" | cut -f1) ($(stat -c %s "$deb") bytes), installed size $(dpkg-deb --field "$deb" Installed-Size) KiB"
[ "$(dpkg-deb --field "$deb" Package)" = korvane ] || problem "package name is not korvane"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || problem "version is not $version"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || problem "architecture is not $arch"

# What `apt show` prints: the summary once, then the long text indented by one blank, with " ."
# between paragraphs.
description=$(dpkg-deb --field "$deb" Description)
summary=$(head -n 1 <<<"$description")
long=$(tail -n +2 <<<"$description")
[ -n "$long" ] || problem "Description has no long text"
! grep -qxF " $summary" <<<"$long" || problem "Description repeats its summary"
! grep -q '^  ' <<<"$long" || problem "Description has lines indented twice"
! grep -qv '^ ' <<<"$long" || problem "Description has lines not indented"

depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *//')
echo "== Depends"
echo "$depends" | sed 's/^/   /'
names=$(echo "$depends" | sed 's/ .*//')
# Named by hand, and found in the binaries by dpkg-shlibdeps.
for p in fonts-ipafont-gothic qt6-translations-l10n libqt6webenginecore6-bin \
         libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6webenginecore6 libqt6webenginewidgets6; do
  echo "$names" | grep -qxF "$p" || problem "Depends lacks $p"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
echo "== Files"
echo "$contents" | grep -v '/$' | sed 's/^/   /'
expected=(
  ./usr/bin/korvane
  ./usr/bin/korvane-convert
  ./usr/share/applications/example.korvane.korvane.desktop
  ./usr/share/metainfo/example.korvane.korvane.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/korvane.svg
  ./usr/share/man/man1/korvane.1.gz
  ./usr/share/man/man1/korvane-convert.1.gz
  ./usr/share/man/ja/man1/korvane.1.gz
  ./usr/share/man/ja/man1/korvane-convert.1.gz
  ./usr/share/locale/ja/LC_MESSAGES/korvane-convert.mo
)
for size in 16 22 24 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/korvane.png"); done
for f in "${expected[@]}"; do
  echo "$contents" | grep -qxF "$f" || problem "missing $f"
done
# Nothing else: no headers, libraries, tests or files outside /usr.
while IFS= read -r f; do
  case "$f" in */) continue ;; esac
  printf '%s\n' "${expected[@]}" | grep -qxF "$f" || problem "unexpected file $f"
done <<<"$contents"

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"
echo "== desktop-file-validate"
if out=$(desktop-file-validate "$work/usr/share/applications/example.korvane.korvane.desktop" 2>&1); then
  echo "   ${out:-no findings}"
else
  echo "$out" >&2
  problem "desktop-file-validate failed"
fi
echo "== appstreamcli validate --no-net"
if out=$(appstreamcli validate --no-net "$work/usr/share/metainfo/example.korvane.korvane.metainfo.xml" 2>&1); then
  echo "$out" | sed 's/^/   /'
else
  echo "$out" >&2
  problem "appstreamcli validate failed"
fi
echo "== manual pages"
for dir in man1 ja/man1; do
  for page in korvane korvane-convert; do
    file=$work/usr/share/man/$dir/$page.1.gz
    if ! warnings=$(zcat "$file" | preconv | groff -mandoc -Tutf8 -ww -z 2>&1) || [ -n "$warnings" ]; then
      echo "$warnings" >&2
      problem "manual page $dir/$page.1 has errors"
    else
      echo "   $dir/$page.1: formats without warnings"
    fi
  done
done
# The Japanese pages are Japanese from their name section on, as man shows them.
for page in korvane korvane-convert; do
  shown=$(MANWIDTH=80 MANPAGER=cat LANG=C.UTF-8 man -l "$work/usr/share/man/ja/man1/$page.1.gz" 2>&1)
  grep -qx '名前' <<<"$shown" && grep -q "^       $page - CSV やタブ区切りの" <<<"$shown" ||
    problem "man -l does not show ja/man1/$page.1 in Japanese"
done
echo "== the packaged converter runs"
printf 'a,b\r\n1,2\r\n' | "$work/usr/bin/korvane-convert" - | grep -q '<td' || problem "packaged korvane-convert does not convert"
# Its help in Japanese from the packaged catalogue, and in English under the C locale.
[ "$(LANGUAGE=ja LC_ALL=C.UTF-8 "$work/usr/bin/korvane-convert" --help | head -n 1)" = "使い方: korvane-convert [オプション] INPUT" ] ||
  problem "packaged korvane-convert --help is not Japanese with LANGUAGE=ja"
[ "$(LC_ALL=C "$work/usr/bin/korvane-convert" --help | head -n 1)" = "usage: korvane-convert [options] INPUT" ] ||
  problem "packaged korvane-convert --help is not English under LC_ALL=C"

if [ ${#problems[@]} -gt 0 ]; then
  echo "FAILED: ${#problems[@]} problem(s) with $(basename "$deb")" >&2
  exit 1
fi
echo "== package checks passed: $deb"
