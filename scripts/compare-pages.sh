#!/usr/bin/env bash
# Converts the benchmark's data sets and cell mixes with two converters and compares what they
# write byte for byte: the page, the messages and the exit status, for a few option sets of each
# page kind. Used to show that a converter built for another machine (run under its emulator)
# writes the pages of the build machine's.
#   scripts/compare-pages.sh REFERENCE_CONVERTER CONVERTER [ARGUMENT...]
# CONVERTER and its ARGUMENTs are the command to compare, e.g.
#   scripts/compare-pages.sh build-quick/bin/korvane-convert qemu-s390x -L /usr/s390x-linux-gnu build-cross-s390x/bin/korvane-convert
# Exits 1 when any run differs, naming it.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 REFERENCE_CONVERTER CONVERTER [ARGUMENT...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
reference=$1
shift
other=("$@")
py=${PYTHON:-python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The benchmark's Shift_JIS sets (the 256 MB one left out: it says nothing the 49 MB one does not).
sets=(typical mid max cells)
for set in "${sets[@]}"; do "$py" "$root/bench/generate.py" "$set" "$work/$set.csv"; done
# The options benchmark's cell mixes, 500 lines of 200 cells each: UTF-8 with commas and with
# tabs, and UTF-16 little endian with its mark.
"$py" - "$work" <<'PY'
import sys
mixes = {"ascii": "abc123", "kanji": "日本語の表", "emoji_text": "😀a", "lacking_text": "𠮷野家¥100",
         "markup": '<b>&amp;"x"</b>', "numbers": "△1,200"}
for mix, cell in mixes.items():
    for name, sep, coding, mark in (("csv", ",", "utf-8", ""), ("tab", "\t", "utf-8", ""), ("u16", ",", "utf-16-le", "\ufeff")):
        with open(f"{sys.argv[1]}/{mix}.{name}", "w", encoding=coding, newline="") as f:
            f.write(mark + (sep.join([cell] * 200) + "\r\n") * 500)
PY

sjis_options=("" "--page html5 --header" "--page-charset utf8 --escape" "--format quoted --page html5 --caption 表"
              "--charset detect --page html5 --fragment" "--charset auto --collapse --border 3 --align left")
utf8_options=("--charset utf8" "--charset utf8 --escape" "--charset utf8 --page-charset utf8"
              "--charset utf8 --format quoted --page html5 --header" "--charset detect --page html5 --raw")
tab_options=("--charset utf8 --format tab --escape" "--charset detect --format quoted-tab --page html5")
utf16_options=("--charset detect" "--charset unicode --page-charset utf8 --escape" "--charset detect --page html5")

runs=0
differ=0
failed=0  # runs that fail alike: the numbers mix's CSV has 400 fields a line, over the classic page's 255
compare() {  # INPUT OPTIONS
  local input=$1 options=$2 a=$work/a b=$work/b status_a=0 status_b=0 same=1
  rm -f "$a.html" "$b.html"
  # Both write the same name, so that a message naming the page is the same too.
  # shellcheck disable=SC2086  # the options are words
  "$reference" $options -o "$work/page.html" "$input" 2>"$a.err" || status_a=$?
  [ ! -e "$work/page.html" ] || mv "$work/page.html" "$a.html"
  # shellcheck disable=SC2086
  "${other[@]}" $options -o "$work/page.html" "$input" 2>"$b.err" || status_b=$?
  [ ! -e "$work/page.html" ] || mv "$work/page.html" "$b.html"
  runs=$((runs + 1))
  [ "$status_a" = "$status_b" ] && cmp -s "$a.err" "$b.err" || same=0
  # A failed run writes no page: then neither may have one.
  if [ -e "$a.html" ] || [ -e "$b.html" ]; then cmp -s "$a.html" "$b.html" || same=0; fi
  if [ "$same" = 0 ]; then
    echo "DIFFERS: $(basename "$input") $options (exit $status_a and $status_b)" >&2
    differ=$((differ + 1))
  fi
  [ "$status_a" = 0 ] || failed=$((failed + 1))
}
for set in "${sets[@]}"; do
  for o in "${sjis_options[@]}"; do compare "$work/$set.csv" "$o"; done
done
for f in "$work"/*.csv; do
  case $(basename "$f") in typical.csv|mid.csv|max.csv|cells.csv) continue ;; esac
  for o in "${utf8_options[@]}"; do compare "$f" "$o"; done
done
for f in "$work"/*.tab; do for o in "${tab_options[@]}"; do compare "$f" "$o"; done; done
for f in "$work"/*.u16; do for o in "${utf16_options[@]}"; do compare "$f" "$o"; done; done
echo "pages compared: $runs runs ($failed of them fail alike on both), $differ differ"
[ "$differ" -eq 0 ]
