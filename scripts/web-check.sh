#!/usr/bin/env bash
# Checks korvane-convert's HTML5 pages as a site's publisher would: every page of a table of
# inputs and options with the Nu HTML Checker (no error and no warning, its CSS included), the
# cells of several read back with an HTML parser against the cells split from their input, and
# the pages with a head and a caption with axe-core in the system's Chromium (no violation).
# The tools come from scripts/setup.sh (Java and Chromium from Debian, the rest from tests/web).
# Usage: scripts/web-check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
convert=$build/bin/korvane-convert
web=$root/tests/web
vnu=$web/node_modules/vnu-jar/build/dist/vnu.jar
missing=()
[ -x "$convert" ] || missing+=("$convert (build it)")
[ -f "$vnu" ] && [ -d "$web/node_modules/axe-core" ] && [ -d "$web/node_modules/puppeteer-core" ] ||
  missing+=("tests/web/node_modules (npm ci in tests/web)")
command -v java >/dev/null || missing+=("java (default-jre-headless)")
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || missing+=("chromium")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'web-check: missing, run scripts/setup.sh: %s\n' "${missing[@]}" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in
out=$work/pages
mkdir -p "$in" "$out"

# Inputs: a spreadsheet's export with a head row, Shift_JIS and UTF-16 files, an empty one,
# ragged rows, markup and references, characters beyond the basic plane and the direction
# controls, and a clipboard copy.
cp "$root/tests/data/sheet_utf8.csv" "$root/tests/data/sheet_sjis.csv" "$root/tests/data/utf16le_bom_japanese.csv" "$in/"
: > "$in/empty.csv"
printf '支店\n札幌,１２３,"￥1,200"\n東京,△500\n大阪,1,200円,50%%,060-0001,2024/4/1\n' > "$in/ragged.csv"
printf '<b>太字</b>,&amp;,&#x41;,<a href="https://example.com/">リンク</a>\n<i>斜体</i>,&lt;,&quot;,<br>\n' > "$in/markup.csv"
printf '<script>alert(1)</script>,a & b,"<!-- -->",]]>\n' > "$in/hostile.csv"
printf '絵文字 😀👨‍👩‍👧,𠮷野家\n\u202a左\u202b右\u202c終\u202d上書\u202e逆\u2066孤\u2067立\u2068初\u2069終\n制御\x01文字\x7f,\xef\xb7\x90\n' > "$in/unicode.csv"
printf 'Name,Amount,Note\nTea,"1,200","two\nlines"\n' > "$in/english.csv"
printf '品名\t数量\t備考\n"りんご\t青森"\t"１２"\t"改行\nあり"\n' > "$in/clipboard.txt"

pages=()
# page NAME INPUT OPTIONS...: converts INPUT into the page NAME.html.
page() {
  local name=$1 input=$2
  shift 2
  "$convert" --page html5 "$@" -o "$out/$name.html" "$in/$input"
  # A fragment is no document: it is checked placed in one, below.
  [[ $name == fragment-* ]] || pages+=("$out/$name.html")
}
page default            sheet_utf8.csv --charset utf8
page header-caption     sheet_utf8.csv --charset utf8 --format quoted --header --caption "社員一覧"
page sjis               sheet_sjis.csv --format quoted --header
page utf16              utf16le_bom_japanese.csv --charset detect
page look               sheet_utf8.csv --charset detect --format quoted --page-bg '#000000' --table-bg '#FFFFCC' \
                        --light-border '#FFFFFF' --dark-border '#000000' --border 5 --padding 30 --spacing 0 \
                        --align right --collapse --header
page look-left          sheet_utf8.csv --charset utf8 --format quoted --align left --border 0 --spacing 30 --padding 0
page escape-page-utf8   sheet_utf8.csv --charset utf8 --format quoted --escape --page-charset utf8 --title 'タイトル <&>'
page empty              empty.csv --header --caption "空"
page empty-plain        empty.csv
page ragged             ragged.csv --charset utf8 --format quoted
page ragged-header      ragged.csv --charset utf8 --format quoted --header
page markup-text        markup.csv --charset utf8
page markup-raw         markup.csv --charset utf8 --raw
page hostile            hostile.csv --charset utf8 --format quoted --header --caption '</caption><script>'
page unicode            unicode.csv --charset utf8 --header --caption '😀𠮷' --title '𠮷'
page english            english.csv --charset utf8 --format quoted --lang en --header --caption 'Orders' --title 'Orders'
page tab                clipboard.txt --charset utf8 --format tab
page fragment-plain     sheet_utf8.csv --charset utf8 --fragment --stylesheet "$out/kv.css"
page fragment-header    sheet_utf8.csv --charset utf8 --format quoted --fragment --header --caption "社員一覧"
if "$convert" --help | grep -q quoted-tab; then
  page quoted-tab       clipboard.txt --charset utf8 --format quoted-tab --header
fi
"$convert" --page html5 --charset utf8 -o "$out/stdin.html" - < "$in/sheet_utf8.csv"
pages+=("$out/stdin.html")

# A fragment is checked as a site would use it: placed in a minimal page that links its style sheet.
for name in fragment-plain fragment-header; do
  {
    printf '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n' "$name"
    printf '<link rel="stylesheet" href="kv.css">\n</head>\n<body>\n<main>\n'
    cat "$out/$name.html"
    printf '</main>\n</body>\n</html>\n'
  } > "$out/$name-placed.html"
  pages+=("$out/$name-placed.html")
done

echo "web-check: Nu HTML Checker over ${#pages[@]} pages and their CSS"
java -jar "$vnu" --Werror --also-check-css --format gnu "${pages[@]}" "$out/kv.css"
echo "web-check: no error and no warning"

echo "web-check: cells read back with an HTML parser equal the cells split from the input"
python3 "$web/readback.py" "$out/header-caption.html" "$in/sheet_utf8.csv"
python3 "$web/readback.py" "$out/ragged-header.html" "$in/ragged.csv"
python3 "$web/readback.py" "$out/hostile.html" "$in/hostile.csv"
python3 "$web/readback.py" "$out/english.html" "$in/english.csv"
python3 "$web/readback.py" "$out/markup-text.html" "$in/markup.csv"
python3 "$web/readback.py" "$out/unicode.html" "$in/unicode.csv"
python3 "$web/readback.py" "$out/fragment-header-placed.html" "$in/sheet_utf8.csv"
[ ! -f "$out/quoted-tab.html" ] || python3 "$web/readback.py" "$out/quoted-tab.html" "$in/clipboard.txt" $'\t'

echo "web-check: axe-core in Chromium"
(cd "$web" && node audit.mjs "$out/header-caption.html" "$out/english.html" "$out/fragment-header-placed.html" \
  "$out/unicode.html" "$out/look.html")
echo "web-check: no violation"
