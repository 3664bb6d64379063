#!/usr/bin/env bash
# Compares the HTML5 pages of two builds of korvane-convert run for run: pages, messages and exit
# codes must be byte for byte the same. The benchmark's sets, the Japanese tables of the tests
# (and each of them repeated past a few megabytes, so that a page's body is long), the mid set
# in UTF-8, UTF-16 and tab-separated, a long table whose later row is wider than its first rows
# (the page written twice), and failures found mid-stream (a cell too long, zero bytes), each
# under the HTML5 page's options, to a file and to standard output.
#
# usage: scripts/compare-html5-pages.sh OLD_CONVERTER NEW_CONVERTER [--no-wide]
# Prints each run that differs and a count; exits 1 when any run differs.
set -uo pipefail
old=$(realpath "$1") new=$(realpath "$2")
wide=1
[ "${3:-}" = --no-wide ] && wide=0
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-html5-XXXXXX")
trap 'rm -rf "$work"' EXIT

sets=(typical mid max cells)
[ "$wide" = 1 ] && sets+=(wide)
for set in "${sets[@]}"; do python3 "$root/bench/generate.py" "$set" "$work/$set.csv" >/dev/null; done
cp "$root"/tests/data/jtables/*.csv "$root"/tests/data/jtables/*.txt "$work/"
python3 - "$work" "$root/tests/data/jtables" <<'PY'
import glob, os, sys
w, jt = sys.argv[1], sys.argv[2]
# Each table of the corpus repeated: titles, heads, notes and blank rows deep in a long body.
for path in glob.glob(jt + "/*"):
    name = os.path.basename(path)
    if name.endswith(".py"):
        continue
    data = open(path, "rb").read()
    if name.endswith(".txt") and data.startswith(b"\xff\xfe"):
        body = data[2:]
        out = data + body * (3_000_000 // max(len(body), 1) + 1)
    else:
        out = data * (3_000_000 // max(len(data), 1) + 1)
    open(w + "/long-" + name, "wb").write(out)
text = open(w + "/mid.csv", "rb").read().decode("cp932")
open(w + "/mid.utf8.csv", "wb").write(text.encode("utf-8"))
open(w + "/mid.utf16.txt", "wb").write(b"\xff\xfe" + text.replace(",", "\t").encode("utf-16-le"))
open(w + "/mid.tsv", "wb").write(text.replace(",", "\t").encode("cp932"))
# A later row wider than the first ones, past the first megabytes.
lines = text.split("\r\n")
lines[len(lines) * 3 // 4] += ",広い,列"
open(w + "/wider.csv", "wb").write("\r\n".join(lines).encode("cp932"))
# Failures mid-stream: a cell past the page's longest, and zero bytes in the text.
open(w + "/longcell.csv", "wb").write(b"a,b\r\n" * 200000 + b"x" * (17 << 20) + b"\r\n")
open(w + "/zeros.csv", "wb").write(b"1,2,3\r\n" * 300000 + b"4,\x00\x00,6\r\n" + b"7,8,9\r\n" * 1000)
PY

runs=0 differ=0
# run_both HOW ARGS... INPUT: HOW is file (the page to a file with -o) or stdout.
run_both() {
  local how=$1; shift
  local input=${*: -1} args=("${@:1:$#-1}")
  for which in old new; do
    local bin=${!which} out=$work/$which
    rm -f "$out.page"
    case $how in
      file)   "$bin" --page html5 "${args[@]}" -o "$out.page" "$input" >"$out.stdout" 2>"$out.stderr" ;;
      stdout) "$bin" --page html5 "${args[@]}" "$input" >"$out.page" 2>"$out.stderr"; : >"$out.stdout" ;;
    esac
    echo $? >"$out.code"
    [ -e "$out.page" ] || : >"$out.page"
  done
  runs=$((runs + 1))
  local f
  for f in stdout stderr code page; do
    if ! cmp -s <(sed "s#$work/old#OUT#g" "$work/old.$f") <(sed "s#$work/new#OUT#g" "$work/new.$f"); then
      echo "differs ($f): $how ${args[*]} $input"
      differ=$((differ + 1))
      return
    fi
  done
}

optionsets=("" "--layout none" "--layout none --no-header" "--header-rows 2" "--header-rows 0 --row-header"
            "--row-header" "--fragment" "--raw" "--raw --layout none --fragment" "--no-dark --caption 表")
for input in "$work"/*.csv "$work"/*.txt "$work"/*.tsv; do
  name=$(basename "$input")
  case $name in wide.csv | long-*) hows=(file) ;; *) hows=(file stdout) ;; esac
  for options in "${optionsets[@]}"; do
    # The largest set once per option set that matters most for speed.
    [ "$name" = wide.csv ] && [ -n "$options" ] && [ "$options" != "--layout none" ] && continue
    for how in "${hows[@]}"; do
      # shellcheck disable=SC2086
      run_both "$how" $options "$input"
    done
  done
done
for input in "$work"/mid.csv "$work"/long-survey.sjis.csv; do
  run_both file --check "$input"
  run_both stdout --check "$input"
done
echo "$runs runs, $differ differ"
[ "$differ" -eq 0 ]
