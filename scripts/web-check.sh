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
# The layout's places for text of the input: a title, a unit, head cells and notes holding markup,
# quotes and line breaks (the caption, the box's aria-label, the head's aria-labels, the foot).
printf '"</caption><script>alert(1)</script>\n""題""",,\n,"名 ""&"" <b>",\n"<i>区分</i>","A\r\nB",\n,"x""y",z\n,"（""円""）","（<人>）"\nあ,1,2\n"※ <!-- 注 -->\n""終""",,\n' > "$in/hostile-layout.csv"
printf 'Name,Amount,Note\nTea,"1,200","two\nlines"\n' > "$in/english.csv"
printf '品名\t数量\t備考\n"りんご\t青森"\t"１２"\t"改行\nあり"\n' > "$in/clipboard.txt"
# A statistical table: codes, symbols in a number column, dates in an era and in the Western calendar.
printf '市町村,コード,人口,増減,基準日\n札幌市,01100,"1,960,000",△3000,令和6年4月1日\n函館市,060-0001,－,x,R6.4.1\n小樽市,03-1234-5678,0,,2024-04-01\n計,,1234p,…,2月30日\n' > "$in/stats.csv"

pages=()
# With OLD_CONVERTER (a build from before the layout) set: each page of the table below written
# with --layout none must be the old converter's page but for its style block.
same_without_layout=0
# page NAME INPUT OPTIONS...: converts INPUT into the page NAME.html.
page() {
  local name=$1 input=$2
  shift 2
  "$convert" --page html5 "$@" -o "$out/$name.html" "$in/$input"
  if [ -n "${OLD_CONVERTER:-}" ] && [[ " $* " != *" --layout "* && " $* " != *" --row-header "* &&
       " $* " != *" --header-rows "* && " $* " != *" --no-dark "* ]]; then
    "$OLD_CONVERTER" --page html5 "$@" -o "$work/old.html" "$in/$input"
    "$convert" --page html5 --layout none "$@" -o "$work/none.html" "$in/$input"
    if ! cmp -s <(sed '/^<style>$/,/^<\/style>$/d' "$work/old.html") <(sed '/^<style>$/,/^<\/style>$/d' "$work/none.html"); then
      echo "web-check: $name with --layout none differs from the old converter's page" >&2
      exit 1
    fi
    same_without_layout=$((same_without_layout + 1))
  fi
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
page stats              stats.csv
page fragment-plain     sheet_utf8.csv --charset utf8 --fragment --stylesheet "$out/kv.css"
page fragment-header    sheet_utf8.csv --charset utf8 --format quoted --fragment --header --caption "社員一覧"
if "$convert" --help | grep -q quoted-tab; then
  page quoted-tab       clipboard.txt --charset utf8 --format quoted-tab --header
fi
# The corpus of tables as offices publish them: each table's three exports (Shift_JIS CSV, UTF-8
# CSV with its mark, UTF-16 Unicode text) must give one page, byte for byte.
jt=$root/tests/data/jtables
corpus=$(cd "$jt" && python3 -c 'from tables import TABLES; print(" ".join(TABLES))')
mkdir -p "$out/jtables"
for t in $corpus; do
  for e in sjis.csv utf8.csv utf16.txt; do
    format=quoted
    [ "$e" = utf16.txt ] && format=quoted-tab
    "$convert" --page html5 --charset detect --format "$format" --header --title "$t" -o "$out/jtables/$t.$e.html" "$jt/$t.$e"
  done
  cmp "$out/jtables/$t.sjis.csv.html" "$out/jtables/$t.utf8.csv.html"
  cmp "$out/jtables/$t.sjis.csv.html" "$out/jtables/$t.utf16.txt.html"
  mv "$out/jtables/$t.utf8.csv.html" "$out/jtables/$t.html"
  rm "$out/jtables/$t.sjis.csv.html" "$out/jtables/$t.utf16.txt.html"
  pages+=("$out/jtables/$t.html")
done
# The layout's options on the municipal table: a given caption (its titles above the table),
# rows headed by their first column, a head of one row given, no dark variant, no layout (the
# old structure, whose head of a title row with empty cells axe rightly faults, so Nu only).
cp "$jt/municipal.utf8.csv" "$in/"
python3 -c "
rows = ['長い表,,,,,,,,,,', '区分,' + ','.join(f'項目{i}' for i in range(10))]
rows += [f'行{r},' + ','.join(str(r * i) for i in range(10)) for r in range(200)]
print('\\n'.join(rows))" > "$in/long.csv"
page long-rowhead       long.csv --charset utf8 --header --row-header
page hostile-layout     hostile-layout.csv --charset utf8 --format quoted --header
page municipal-caption  municipal.utf8.csv --charset detect --format quoted --header --caption "市町村別人口"
page municipal-rowhead  municipal.utf8.csv --charset detect --format quoted --header --row-header
page municipal-rows1    municipal.utf8.csv --charset detect --format quoted --header-rows 1 --no-dark
page municipal-none     municipal.utf8.csv --charset detect --format quoted --header --layout none
page fragment-municipal municipal.utf8.csv --charset detect --format quoted --header --fragment \
                        --stylesheet "$out/kv-municipal.css"
"$convert" --page html5 --charset utf8 -o "$out/stdin.html" - < "$in/sheet_utf8.csv"
pages+=("$out/stdin.html")

# A fragment is checked as a site would use it: placed in a minimal page that links its style sheet.
for name in fragment-plain fragment-header fragment-municipal; do
  {
    printf '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n' "$name"
    printf '<link rel="stylesheet" href="kv.css">\n</head>\n<body>\n<main>\n'
    cat "$out/$name.html"
    printf '</main>\n</body>\n</html>\n'
  } > "$out/$name-placed.html"
  pages+=("$out/$name-placed.html")
done

[ -z "${OLD_CONVERTER:-}" ] ||
  echo "web-check: $same_without_layout pages with --layout none as the old converter's, but for the style block"
echo "web-check: Nu HTML Checker over ${#pages[@]} pages and their CSS"
java -jar "$vnu" --Werror --also-check-css --format gnu "${pages[@]}" "$out/kv.css" "$out/kv-municipal.css"
echo "web-check: no error and no warning"

echo "web-check: cells read back with an HTML parser equal the cells split from the input"
python3 "$web/readback.py" "$out/header-caption.html" "$in/sheet_utf8.csv"
python3 "$web/readback.py" "$out/ragged-header.html" "$in/ragged.csv"
python3 "$web/readback.py" "$out/hostile.html" "$in/hostile.csv"
python3 "$web/readback.py" "$out/hostile-layout.html" "$in/hostile-layout.csv"
python3 "$web/readback.py" "$out/english.html" "$in/english.csv"
python3 "$web/readback.py" "$out/markup-text.html" "$in/markup.csv"
python3 "$web/readback.py" "$out/unicode.html" "$in/unicode.csv"
python3 "$web/readback.py" "$out/stats.html" "$in/stats.csv"
python3 "$web/readback.py" "$out/fragment-header-placed.html" "$in/sheet_utf8.csv"
echo "web-check: the corpus's pages have the structure written out for each, and its cells"
python3 "$web/structure.py" "$out/jtables"
[ ! -f "$out/quoted-tab.html" ] || python3 "$web/readback.py" "$out/quoted-tab.html" "$in/clipboard.txt" $'\t'

echo "web-check: axe-core in Chromium, at 1366 px and 390 px wide and in dark mode"
(cd "$web" && node audit.mjs "$out/header-caption.html" "$out/english.html" "$out/fragment-header-placed.html" \
  "$out/unicode.html" "$out/look.html" "$out"/jtables/*.html "$out"/municipal-{caption,rowhead,rows1}.html "$out/hostile-layout.html" "$out/long-rowhead.html" \
  "$out/fragment-municipal-placed.html")
echo "web-check: no violation"
echo "web-check: on a phone the table scrolls in its box, its head and row heads in view"
(cd "$web" && node sticky.mjs "$out/long-rowhead.html")
echo "web-check: a screen reader is given each column's full name"
(cd "$web" && node axtree.mjs "$out/jtables/municipal.html" "市町村名" "人口" "人口 総数（人）" "人口 うち65歳以上（人）" \
  && node axtree.mjs "$out/jtables/survey.html" "事業所数 前年比" "従業者数 女")
