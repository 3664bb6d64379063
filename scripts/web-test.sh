#!/usr/bin/env bash
# Tests the browser's page (build-web/korvane-web.html) as its users use it, in the system's
# Chromium with the network off: a table of inputs converted through the form and saved, each
# page compared byte for byte with korvane-convert's for the same options (and each refusal's
# message with the converter's), a paste and a drop, axe at desktop and phone widths, and the
# keyboard alone (tests/web/app.mjs).
# Usage: scripts/web-test.sh [BUILD_DIR] [WEB_BUILD_DIR] [SHOTS_DIR]   (defaults: build, build-web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
webbuild=$(cd "${2:-$root/build-web}" && pwd)
shots=${3:-}
convert=$build/bin/korvane-convert
page=$webbuild/korvane-web.html
web=$root/tests/web
missing=()
[ -x "$convert" ] || missing+=("$convert (build it)")
[ -f "$page" ] || missing+=("$page (scripts/web.sh)")
[ -d "$web/node_modules/axe-core" ] && [ -d "$web/node_modules/puppeteer-core" ] ||
  missing+=("tests/web/node_modules (npm ci in tests/web)")
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || missing+=("chromium")
command -v unzip >/dev/null || missing+=("unzip")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'web-test: missing: %s\n' "${missing[@]}" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in
mkdir -p "$in" "$work/run"
[ -z "$shots" ] || mkdir -p "$shots"
cp "$root"/tests/data/{sheet_sjis.csv,sheet_utf8.csv,sheet_utf8_bom.csv,sjis_japanese.csv,utf16le_bom_japanese.csv,utf16le_japanese.csv} "$in/"
cp "$root"/tests/data/jtables/{municipal.sjis.csv,municipal.utf8.csv,municipal.utf16.txt,survey.sjis.csv} "$in/"
: > "$in/empty.csv"
printf 'Name,Amount,Note\nTea,"1,200","two\nlines"\n"東京, 本社","  12 ","改行\r\nCR LF"\n"""引用""",,\n' > "$in/quoted.csv"
printf '<b>太字</b>,&amp;,<a href="https://example.com/">リンク</a>\n<img src="https://example.com/x.png" alt="画像">,<i>斜体</i>,\n' > "$in/markup.csv"
printf '<script>parent.kvPwned=1;parent.document.title="pwned"</script>,<img src=x onerror="parent.kvPwned=1">,<a href="file:///etc/passwd">リンク</a>\n' > "$in/hostile.csv"
python3 - "$in" <<'PY'
import sys, zipfile
d = sys.argv[1]
# A 20 MB export: Shift_JIS, quoted cells with commas and line breaks, numbers.
row = '"{0}","札幌市中央区北{1}条, 西","{2:,}","備考\n二行目"\n'
with open(f'{d}/large.csv', 'wb') as f:
    n = 0
    while f.tell() < 20_000_000:
        f.write(row.format(n, n % 30, n * 37).encode('cp932'))
        n += 1
# More columns than the classic page takes.
with open(f'{d}/wide.csv', 'w') as f:
    f.write(','.join(str(i) for i in range(300)) + '\n')
with zipfile.ZipFile(f'{d}/book.xlsx', 'w') as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types/>')
PY
cd "$web"
node app.mjs "$page" "$convert" "$in" "$work/run" ${shots:+"$shots"}
