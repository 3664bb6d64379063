#!/usr/bin/env bash
# Benchmark, run on demand (not a test, not in CI): every page option of korvane-convert on every
# kind of cell, each timed against the plain run of the same input, so that an option with a slow
# path shows as a ratio. A UTF-8 input of 4000 lines of 200 cells is made for each cell mix (and
# the same as UTF-16, for the options that read it into another text than its plain run); each
# row is the median of paired rounds (the plain run, then the option's) of the option's time over
# the plain one's (for the tab rows, the plain run of the same tab-separated input). Goal: no row
# above 1.5. The bytes column is the option's page size over the plain page's, and the io column
# the same ratio for the plain I/O of such a run (reading the input, writing a scratch file of
# the page's size and sending it to /dev/null, as a page for standard output goes): the floor an
# option that makes a larger page cannot go under.
#
# usage: bench/options.sh [--build DIR] [--rounds N]
#   --build DIR   Release build folder to use (configured and built here; default build-release)
#   --rounds N    timed rounds per row (default 5)
# On a shared machine, run it under the build lock (flock /tmp/korvane-build.lock bash bench/options.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
rounds=5
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: bench/options.sh [--build DIR] [--rounds N]" >&2; exit 2 ;;
  esac
done
py=/usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_SHELL=OFF -DKORVANE_BUILD_TESTS=OFF \
         -DKORVANE_WERROR=OFF && cmake --build "$build" --target korvane-convert -j"$(nproc)"; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
convert=$build/bin/korvane-convert

# The cell mixes: what a cell holds, written 200 times a line.
declare -A mixes=(
  [ascii]='abc123'
  [kanji]='日本語の表'
  [emoji_text]='😀a'
  [lacking_text]='𠮷野家¥100'
  [markup]='<b>&amp;"x"</b>'
)
options=("--escape" "--page-charset utf8" "--page-charset utf8 --escape" "--format quoted" "--format quoted --escape"
         "--format tab --escape")
# UTF-16 input: the options whose text it is read into differs from its plain run's.
utf16_options=("--escape" "--page-charset utf8" "--page-charset utf8 --escape" "--format quoted --escape")

# seconds COMMAND: one run's wall time.
seconds() {
  local start stop
  start=$(date +%s%N)
  bash -c "$1" >/dev/null 2>&1
  stop=$(date +%s%N)
  awk -v ns=$((stop - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

# row CELLS INPUT CHARSET PLAIN_OPTIONS OPTIONS: times the option's run against the plain run of
# the same input read as CHARSET, and prints the row.
med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
row() {
  local cells=$1 input=$2 charset=$3 plain_options=$4 o=$5
  local plain cmd o_bytes p_bytes bytes r p t io_p io_o ratio io verdict
  plain="$(printf '%q --charset %s %s %q' "$convert" "$charset" "$plain_options" "$input")"
  cmd="$(printf '%q --charset %s %s %q' "$convert" "$charset" "$o" "$input")"
  bash -c "$cmd" >/dev/null 2>&1 || true  # warms the caches
  # The option's page over the plain one, in bytes: writing the page is much of a run's time.
  o_bytes=$(bash -c "$cmd" 2>/dev/null | wc -c)
  p_bytes=$(bash -c "$plain" 2>/dev/null | wc -c)
  bytes=$(awk -v a="$o_bytes" -v b="$p_bytes" 'BEGIN { printf "%.2f", a / b }')
  io_cmd() { printf 'cat %q >/dev/null; dd if=/dev/zero of=%q bs=1M count=%s iflag=count_bytes status=none; cat %q >/dev/null; rm -f %q' \
    "$input" "$work/spool" "$1" "$work/spool" "$work/spool"; }
  local ratios=() io_ratios=() p_times=() o_times=()
  for ((r = 0; r < rounds; r++)); do
    p=$(seconds "$plain")
    t=$(seconds "$cmd")
    p_times+=("$p")
    o_times+=("$t")
    ratios+=("$(awk -v a="$t" -v b="$p" 'BEGIN { printf "%.3f", a / b }')")
    # The floor is the quickest of three runs: plain I/O varies more from run to run than it differs.
    io_p=$(for k in 1 2 3; do seconds "$(io_cmd "$p_bytes")"; done | sort -g | head -1)
    io_o=$(for k in 1 2 3; do seconds "$(io_cmd "$o_bytes")"; done | sort -g | head -1)
    io_ratios+=("$(awk -v a="$io_o" -v b="$io_p" 'BEGIN { printf "%.3f", a / b }')")
  done
  ratio=$(med "${ratios[@]}")
  io=$(med "${io_ratios[@]}")
  verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "met" : "MISSED") }')
  [ "$verdict" = met ] || worst=1
  printf '%-21s %-30s %8s %8s %7.2f %6s %6.2f  %s\n' "$cells" "$o" "$(med "${p_times[@]}")" "$(med "${o_times[@]}")" "$ratio" \
    "$bytes" "$io" "$verdict"
}

printf '%-21s %-30s %8s %8s %7s %6s %6s  %s\n' "cells" "options" "plain s" "option s" "ratio" "bytes" "io" "goal <= 1.5"
worst=0
for mix in ascii kanji emoji_text lacking_text markup; do
  # The same cells joined by commas, and by tabs for the tab-separated rows; and the CSV text as
  # UTF-16 (little endian, with its mark), as a spreadsheet saves Unicode text.
  "$py" -c 'import sys; c = sys.argv[2]
for name, s, coding, mark in (("csv", ",", "utf-8", ""), ("tab", "\t", "utf-8", ""), ("u16", ",", "utf-16-le", "\ufeff")):
    open(sys.argv[1] + "." + name, "w", encoding=coding).write(mark + (s.join([c] * 200) + "\n") * 4000)' "$work/$mix" "${mixes[$mix]}"
  for o in "${options[@]}"; do
    if [[ $o == *"--format tab"* ]]; then row "$mix" "$work/$mix.tab" utf8 "--format tab" "$o"
    else row "$mix" "$work/$mix.csv" utf8 "" "$o"
    fi
  done
  for o in "${utf16_options[@]}"; do row "$mix, UTF-16" "$work/$mix.u16" unicode "" "$o"; done
  rm -f "$work/$mix.csv" "$work/$mix.tab" "$work/$mix.u16"
done
exit $worst
