#!/usr/bin/env bash
# Benchmark, run on demand (not a test, not in CI): every page option of korvane-convert on every
# kind of cell, each timed against the plain run of the same input, so that an option with a slow
# path shows as a ratio. A UTF-8 input of 4000 lines of 200 cells is made for each cell mix; each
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

# seconds COMMAND: one run's wall time.
seconds() {
  local start stop
  start=$(date +%s%N)
  bash -c "$1" >/dev/null 2>&1
  stop=$(date +%s%N)
  awk -v ns=$((stop - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

printf '%-13s %-30s %8s %8s %7s %6s %6s  %s\n' "cells" "options" "plain s" "option s" "ratio" "bytes" "io" "goal <= 1.5"
worst=0
for mix in ascii kanji emoji_text lacking_text markup; do
  # The same cells joined by commas, and by tabs for the tab-separated rows.
  for sep in csv tab; do
    "$py" -c 'import sys; s = "\t" if sys.argv[3] == "tab" else ","
open(sys.argv[1], "w", encoding="utf-8").write((s.join([sys.argv[2]] * 200) + "\n") * 4000)' \
      "$work/$mix.$sep" "${mixes[$mix]}" "$sep"
  done
  for o in "${options[@]}"; do
    input=$work/$mix.csv
    [[ $o == *"--format tab"* ]] && input=$work/$mix.tab
    plain_options=""
    [[ $o == *"--format tab"* ]] && plain_options="--format tab"
    plain="$(printf '%q --charset utf8 %s %q' "$convert" "$plain_options" "$input")"
    cmd="$(printf '%q --charset utf8 %s %q' "$convert" "$o" "$input")"
    bash -c "$cmd" >/dev/null 2>&1 || true  # warms the caches
    # The option's page over the plain one, in bytes: writing the page is much of a run's time.
    o_bytes=$(bash -c "$cmd" 2>/dev/null | wc -c)
    p_bytes=$(bash -c "$plain" 2>/dev/null | wc -c)
    bytes=$(awk -v a="$o_bytes" -v b="$p_bytes" 'BEGIN { printf "%.2f", a / b }')
    io_cmd() { printf 'cat %q >/dev/null; dd if=/dev/zero of=%q bs=1M count=%s iflag=count_bytes status=none; cat %q >/dev/null; rm -f %q' \
      "$input" "$work/spool" "$1" "$work/spool" "$work/spool"; }
    ratios=()
    io_ratios=()
    p_times=()
    o_times=()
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
    med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
    ratio=$(med "${ratios[@]}")
    io=$(med "${io_ratios[@]}")
    verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "met" : "MISSED") }')
    [ "$verdict" = met ] || worst=1
    printf '%-13s %-30s %8s %8s %7.2f %6s %6.2f  %s\n' "$mix" "$o" "$(med "${p_times[@]}")" "$(med "${o_times[@]}")" "$ratio" "$bytes" \
      "$io" "$verdict"
  done
  rm -f "$work/$mix.csv" "$work/$mix.tab"
done
exit $worst
