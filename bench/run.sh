#!/usr/bin/env bash
# Benchmark, run on demand (not a test, not in CI): times korvane-convert on three generated data
# sets side by side with two floors and with pandas (read_csv + to_html), and prints medians,
# ratios and peak memory. The floors: plain I/O (reading the input with cat and writing a file of
# the page's size with dd), and a minimal converter of the same rules (bench/floor_convert.cpp:
# a plain pass for the limits, a second one writing the page in chunks).
#
# usage: bench/run.sh [--build DIR] [typical|max|wide ...]     (default: all three)
#   --build DIR   Release build folder to use (configured and built here; default build-release)
#
# It builds with every core and keeps both of them busy while timing: on a machine shared with
# others, run it under the build lock (flock /tmp/korvane-build.lock bash bench/run.sh). The data
# sets need about 1 GB in $TMPDIR (default /tmp) and pandas about 1.5 GB of memory on the wide one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
sets=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    typical|max|wide) sets+=("$1"); shift ;;
    *) echo "usage: bench/run.sh [--build DIR] [typical|max|wide ...]" >&2; exit 2 ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || sets=(typical max wide)

# pandas is Debian's, so it is the system's python3 whatever else is first on PATH.
py=/usr/bin/python3
source "$root/scripts/setup.sh"
install_missing "${bench_packages[@]}"
have_hyperfine=0
command -v hyperfine >/dev/null && have_hyperfine=1

echo "Building korvane-convert and its floor (Release) in $build"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The build's output is shown only when it fails.
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_SHELL=OFF -DKORVANE_BUILD_TESTS=OFF \
         -DKORVANE_BUILD_BENCH=ON -DKORVANE_WERROR=OFF &&
       cmake --build "$build" --target korvane-convert floor_convert -j"$(nproc)"; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
convert=$build/bin/korvane-convert
floor_convert=$build/bin/floor_convert

# median_seconds RUNS WARMUP COMMAND: the median wall time of RUNS runs of the shell command,
# after WARMUP runs that are not counted.
median_seconds() {
  local runs=$1 warmup=$2 cmd=$3
  if [ $have_hyperfine -eq 1 ]; then
    hyperfine --style none --warmup "$warmup" --runs "$runs" --export-json "$work/h.json" "$cmd" >/dev/null
    "$py" -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/h.json"
  else
    local i start stop
    for ((i = 0; i < warmup; i++)); do bash -c "$cmd" >/dev/null 2>&1; done
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s%N)
      bash -c "$cmd" >/dev/null 2>&1
      stop=$(date +%s%N)
      echo $(((stop - start) / 1000))
    done | sort -n | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f\n", m / 1e6 }'
  fi
}

# peak_mib COMMAND: the largest resident set of the command and its children, in MiB.
peak_mib() {
  /usr/bin/time -v -o "$work/time.txt" bash -c "$1" >/dev/null 2>&1
  awk -F: '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$work/time.txt"
}

mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A runs_fast=([typical]=20 [max]=10 [wide]=5)
declare -A runs_pandas=([typical]=5 [max]=3 [wide]=3)
# korvane-convert's time over the minimal converter's.
declare -A time_goal=([max]=1.0 [wide]=1.0)

results=()
for set in "${sets[@]}"; do
  input=$work/$set.csv
  echo "Generating $set"
  "$py" "$root/bench/generate.py" "$set" "$input"
  in_bytes=$(stat -c %s "$input")

  page=$work/korvane.html
  k_cmd="$(printf '%q -o %q %q' "$convert" "$page" "$input")"
  # A failed conversion ends the run here rather than timing an error message.
  if ! bash -c "$k_cmd"; then
    echo "korvane-convert failed on $set" >&2
    exit 1
  fi
  out_bytes=$(stat -c %s "$page")
  f_cmd="$(printf 'cat %q >/dev/null; dd if=/dev/zero of=%q bs=1M count=%s iflag=count_bytes status=none' \
    "$input" "$work/floor.bin" "$out_bytes")"
  m_cmd="$(printf '%q %q %q' "$floor_convert" "$input" "$work/minimal.html")"
  p_cmd="$(printf '%q -c %q %q %q' "$py" \
    'import sys, pandas; pandas.read_csv(sys.argv[1], encoding="cp932", header=None).to_html(sys.argv[2])' \
    "$input" "$work/pandas.html")"

  echo "Timing $set: I/O floor, minimal converter, korvane-convert, pandas"
  f_peak=$(peak_mib "$f_cmd")
  # The peak memory run warms the caches; the quick commands get one more run that is not counted.
  f_time=$(median_seconds "${runs_fast[$set]}" 1 "$f_cmd")
  m_peak=$(peak_mib "$m_cmd")
  m_time=$(median_seconds "${runs_fast[$set]}" 1 "$m_cmd")
  k_peak=$(peak_mib "$k_cmd")
  k_time=$(median_seconds "${runs_fast[$set]}" 1 "$k_cmd")
  p_peak=$(peak_mib "$p_cmd")
  p_time=$(median_seconds "${runs_pandas[$set]}" 0 "$p_cmd")
  rm -f "$page" "$work/floor.bin" "$work/minimal.html" "$work/pandas.html" "$input"

  mem_goal=$(awk -v b="$in_bytes" 'BEGIN { printf "%.1f", 1.2 * b / 1048576 + 32 }')
  k_ratio=$(ratio "$k_time" "$m_time")
  verdict=""
  if [ -n "${time_goal[$set]:-}" ]; then
    verdict="time goal <= ${time_goal[$set]}x: $(awk -v r="$k_ratio" -v g="${time_goal[$set]}" 'BEGIN { print (r <= g ? "met" : "MISSED") }')"
  fi
  verdict="$verdict${verdict:+; }memory goal <= $mem_goal MiB: $(awk -v p="$k_peak" -v g="$mem_goal" 'BEGIN { print (p <= g ? "met" : "MISSED") }')"
  results+=("$(printf '%-8s %9s %9s | %8s %8s %8s %8s | %7sx %7sx %7sx | %8s %8s %8s %8s | %s' \
    "$set" "$(mib "$in_bytes")" "$(mib "$out_bytes")" \
    "$f_time" "$m_time" "$k_time" "$p_time" "$(ratio "$k_time" "$f_time")" "$k_ratio" "$(ratio "$p_time" "$k_time")" \
    "$f_peak" "$m_peak" "$k_peak" "$p_peak" "$verdict")")
done

echo
echo "Median wall time in seconds ($([ $have_hyperfine -eq 1 ] && echo hyperfine || echo a timing loop);" \
  "runs of the floors and korvane: typical ${runs_fast[typical]}, max ${runs_fast[max]}, wide ${runs_fast[wide]};" \
  "of pandas: ${runs_pandas[typical]}, ${runs_pandas[max]}, ${runs_pandas[wide]}) on $(nproc) cores."
echo "Peak resident memory in MiB (GNU time). io: cat + dd; minimal: the minimal converter;" \
  "k/io, k/min: korvane's time over theirs; pd/k: pandas' over korvane's."
printf '%-8s %9s %9s | %8s %8s %8s %8s | %8s %8s %8s | %8s %8s %8s %8s | %s\n' \
  "data" "in MiB" "page MiB" "io" "minimal" "korvane" "pandas" "k/io" "k/min" "pd/k" \
  "io" "minimal" "korvane" "pandas" "goals"
printf '%s\n' "${results[@]}"
