#!/usr/bin/env bash
# Compares two builds of korvane-convert run for run: pages, messages and exit codes must be
# byte for byte the same. Every input charset x page charset x format x escaping, on files over
# 1 MB in each encoding the reader knows (Shift_JIS; UTF-8 with and without its mark; UTF-16
# little endian with and without its mark, and big endian with it), each read from its path,
# from standard input, from a pipe named by its path, and written to a file and to standard
# output; then a few failures (a missing file, a file over the row limit, a folder).
#
# usage: scripts/compare-converters.sh OLD_CONVERTER NEW_CONVERTER
# Prints each run that differs and a count; exits 1 when any run differs.
set -uo pipefail
old=$(realpath "$1") new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/generate.py" mid "$work/sjis.csv"
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
text = open(w + "/sjis.csv", "rb").read().decode("cp932")
# A few characters the code page lacks, and a quoted field with a comma and a line break.
text = text.replace("\r\n", "\r\n\U00020BB7,\"a,\r\nb\",①\u00a5\r\n", 3)
open(w + "/utf8.csv", "wb").write(text.encode("utf-8"))
open(w + "/utf8bom.csv", "wb").write(b"\xef\xbb\xbf" + text.encode("utf-8"))
open(w + "/utf16.csv", "wb").write(text.encode("utf-16-le"))
open(w + "/utf16bom.csv", "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
open(w + "/utf16be.csv", "wb").write(b"\xfe\xff" + text.encode("utf-16-be"))
tab = open(w + "/sjis.csv", "rb").read().replace(b",", b"\t")
open(w + "/sjis.tsv", "wb").write(tab)
# Over the row limit, for the failure message.
open(w + "/rows.csv", "wb").write(b"a\r\n" * 5000)
PY
mkdir -p "$work/dir"

runs=0 differ=0
# run_both NAME HOW ARGS...: HOW is file, stdin or pipe (the last argument is the input), and
# the page goes to standard output, or to a file with -o.
run_both() {
  local name=$1 how=$2; shift 2
  local input=${*: -1} args=("${@:1:$#-1}")
  for which in old new; do
    local bin=${!which} out=$work/$which
    rm -f "$out.page"
    case $how in
      file)  "$bin" "${args[@]}" "$input" >"$out.stdout" 2>"$out.stderr" ;;
      stdin) "$bin" "${args[@]}" - <"$input" >"$out.stdout" 2>"$out.stderr" ;;
      pipe)  "$bin" "${args[@]}" <(cat "$input") >"$out.stdout" 2>"$out.stderr" ;;
      tofile) "$bin" "${args[@]}" -o "$out.page" "$input" >"$out.stdout" 2>"$out.stderr" ;;
    esac
    echo $? >"$out.code"
    [ -e "$out.page" ] || : >"$out.page"
  done
  runs=$((runs + 1))
  local f
  for f in stdout stderr code page; do
    # The messages name the input; the scratch pipes differ between runs.
    if ! cmp -s <(sed "s#/dev/fd/[0-9]*#PIPE#g; s#$work/old#OUT#g" "$work/old.$f") \
                <(sed "s#/dev/fd/[0-9]*#PIPE#g; s#$work/new#OUT#g" "$work/new.$f"); then
      echo "differs ($f): $name $how ${args[*]} $input"
      differ=$((differ + 1))
      return
    fi
  done
}

for input in sjis.csv sjis.tsv utf8.csv utf8bom.csv utf16.csv utf16bom.csv utf16be.csv; do
  for charset in ansi unicode auto utf8 detect; do
    for page in sjis utf8; do
      for format in csv tab quoted; do
        for escape in "" --escape; do
          args=(--charset "$charset" --page-charset "$page" --format "$format" $escape)
          for how in file stdin pipe tofile; do
            run_both "$input" "$how" "${args[@]}" "$work/$input"
          done
        done
      done
    done
  done
done
# Standard input without --charset (the clipboard's rule), and the failures.
for input in sjis.csv utf16bom.csv; do run_both "$input" stdin "$work/$input"; done
for args in "rows.csv" "missing.csv" "dir"; do
  for how in file tofile; do run_both "$args" "$how" "$work/$args"; done
done
echo "$runs runs, $differ differ"
[ "$differ" -eq 0 ]
