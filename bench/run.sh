#!/usr/bin/env bash
# Benchmark, run on demand (not a test, not in CI): times korvane-convert on three generated data
# sets side by side with two floors and with pandas (read_csv + to_html), and prints medians,
# ratios and peak memory. The floors: plain I/O (reading the input with cat and writing a file of
# the page's size with dd), and a minimal converter of the same rules (bench/floor_convert.cpp:
# a plain pass for the limits, a second one writing the page in chunks), once as it is and once
# making its page durable (fsync before close), as korvane-convert does with every page. The two
# minimal converters and korvane-convert are timed in turns, one run of each per round, and the
# ratios are the medians of the rounds' ratios. The HTML5 page (--page html5) is timed the same
# way against the classic page, with its own peak memory. The set "check" times the
# machine-readability check (--check, alone and beside the page) against the HTML5 page on the
# wide set and on a table of 10 million lines. The set "floors" times each page kind against its
# own durable I/O floor (reading the input with cat, writing a file of that page's exact size with
# dd and fsync) in the same paired rounds, on the wide set and on the huge one (1 GiB, the HTML5
# page only), with peak memory and the cores each run used ((user + sys) / wall, GNU time).
#
# usage: bench/run.sh [--build DIR] [--no-pandas] [--cores N] [typical|max|wide|check|floors ...]
#        (default: the first three)
#   --build DIR   Release build folder to use (configured and built here; default build-release)
#   --no-pandas   leave pandas out (a shorter session)
#   --cores N     run every timed command on the first N processors only (taskset -c 0-N-1), e.g.
#                 to see a conversion on 2 cores
#
# It builds with every core and keeps both of them busy while timing: on a machine shared with
# others, run it under the build lock (flock /tmp/korvane-build.lock bash bench/run.sh). The data
# sets need about 1 GB in $TMPDIR (default /tmp) and pandas about 1.5 GB of memory on the wide one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
sets=()
pandas=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --no-pandas) pandas=0; shift ;;
    --cores) cores=$2; shift 2 ;;
    typical|max|wide) sets+=("$1"); shift ;;
    check) check=1; shift ;;
    floors) floors=1; shift ;;
    *) echo "usage: bench/run.sh [--build DIR] [--no-pandas] [--cores N] [typical|max|wide|check|floors ...]" >&2; exit 2 ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || [ "${check:-0}" -eq 1 ] || [ "${floors:-0}" -eq 1 ] || sets=(typical max wide)
# The timed commands run through $pin: on the first N processors with --cores N.
pin=
if [ -n "${cores:-}" ]; then
  [[ $cores =~ ^[1-9][0-9]*$ ]] || { echo "--cores takes a number of processors" >&2; exit 2; }
  pin="taskset -c 0-$((cores - 1))"
fi

# pandas is Debian's, so it is the system's python3 whatever else is first on PATH.
py=/usr/bin/python3
source "$root/scripts/setup.sh"
if [ $pandas -eq 1 ]; then
  install_missing "${bench_packages[@]}"
else
  install_missing time hyperfine
fi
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
    hyperfine --style none --warmup "$warmup" --runs "$runs" --export-json "$work/h.json" "$pin $cmd" >/dev/null
    "$py" -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/h.json"
  else
    local i start stop
    for ((i = 0; i < warmup; i++)); do $pin bash -c "$cmd" >/dev/null 2>&1; done
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s%N)
      $pin bash -c "$cmd" >/dev/null 2>&1
      stop=$(date +%s%N)
      echo $(((stop - start) / 1000))
    done | sort -n | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f\n", m / 1e6 }'
  fi
}

# paired_rounds PAIRING RUNS COMMAND...: one round runs every command once, in the order given;
# after a round that is not counted, RUNS rounds are timed. Prints the median wall time of each
# command, then medians over the rounds of time ratios: with PAIRING "last", the last command's
# time over each other's; with "pairs", each even command's (second, fourth, ...) over the one
# before it.
paired_rounds() {
  local pairing=$1 runs=$2 i c start stop c_index=0
  shift 2
  for ((i = 0; i <= runs; i++)); do
    for c in "$@"; do
      start=$(date +%s%N)
      $pin bash -c "$c" >/dev/null 2>&1
      stop=$(date +%s%N)
      [ $i -gt 0 ] && echo "$i $c_index $((stop - start))"
      c_index=$((c_index + 1))
    done
    c_index=0
  done | "$py" -c '
import statistics, sys
rounds = {}
for line in sys.stdin:
    r, c, ns = line.split()
    rounds.setdefault(int(r), {})[int(c)] = int(ns) / 1e9
n = len(next(iter(rounds.values())))
times = [statistics.median(t[c] for t in rounds.values()) for c in range(n)]
if sys.argv[1] == "last":
    pairs = [(c, n - 1) for c in range(n - 1)]
else:
    pairs = [(c, c + 1) for c in range(0, n - 1, 2)]
ratios = [statistics.median(t[b] / t[a] for t in rounds.values()) for a, b in pairs]
print(" ".join("%.4f" % t for t in times), " ".join("%.2f" % r for r in ratios))' "$pairing"
}

# paired_seconds RUNS COMMAND...: the medians, then the last command's time over each other's.
paired_seconds() { paired_rounds last "$@"; }

# peak_mib COMMAND: the largest resident set of the command and its children, in MiB.
peak_mib() {
  $pin /usr/bin/time -v -o "$work/time.txt" bash -c "$1" >/dev/null 2>&1
  awk -F: '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$work/time.txt"
}

# peak_and_cores COMMAND: the largest resident set in MiB, and the cores the run used: its user
# and system time over its wall time (GNU time's -v report), the median of three runs.
peak_and_cores() {
  local i
  for i in 1 2 3; do
    $pin /usr/bin/time -v -o "$work/time.txt" bash -c "$1" >/dev/null 2>&1
    awk -F': ' '/Maximum resident set size/ { peak = $2 / 1024 }
      /User time/ { cpu += $2 } /System time/ { cpu += $2 }
      /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = 0; for (k = 1; k <= n; k++) wall = wall * 60 + t[k] }
      END { printf "%.1f %.2f\n", peak, (wall > 0 ? cpu / wall : 0) }' "$work/time.txt"
  done | sort -k2 -n | sed -n 2p
}

# paired_floors RUNS FLOOR1 COMMAND1 [FLOOR2 COMMAND2 ...]: the medians, then for each pair the
# command's time over its floor's.
paired_floors() { paired_rounds pairs "$@"; }

# durable_io INPUT BYTES: the I/O floor of a page of BYTES made from INPUT: reading the input,
# and writing a file of the page's size made durable (fsync) as every page is.
durable_io() {
  printf 'cat %q >/dev/null; dd if=/dev/zero of=%q bs=1M count=%s iflag=count_bytes conv=fsync status=none' \
    "$1" "$work/floor.bin" "$2"
}

mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A runs_fast=([typical]=20 [max]=10 [wide]=5)
declare -A runs_pandas=([typical]=5 [max]=3 [wide]=3)
# korvane-convert's time over the durable minimal converter's.
declare -A time_goal=([max]=1.0 [wide]=1.0)

results=()
html5_results=()
check_results=()
for set in "${sets[@]+"${sets[@]}"}"; do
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
  d_cmd="$(printf '%q --fsync %q %q' "$floor_convert" "$input" "$work/durable.html")"
  h_cmd="$(printf '%q --page html5 -o %q %q' "$convert" "$work/html5.html" "$input")"
  p_cmd="$(printf '%q -c %q %q %q' "$py" \
    'import sys, pandas; pandas.read_csv(sys.argv[1], encoding="cp932", header=None).to_html(sys.argv[2])' \
    "$input" "$work/pandas.html")"

  echo "Timing $set: I/O floor, minimal converters, korvane-convert${pandas:+, pandas}"
  f_peak=$(peak_mib "$f_cmd")
  # The peak memory run warms the caches; the quick commands get one more run that is not counted.
  f_time=$(median_seconds "${runs_fast[$set]}" 1 "$f_cmd")
  m_peak=$(peak_mib "$m_cmd")
  d_peak=$(peak_mib "$d_cmd")
  k_peak=$(peak_mib "$k_cmd")
  read -r m_time d_time k_time k_m_ratio k_ratio < <(paired_seconds "${runs_fast[$set]}" "$m_cmd" "$d_cmd" "$k_cmd")
  h_peak=$(peak_mib "$h_cmd")
  read -r _ h_time h_ratio < <(paired_seconds "${runs_fast[$set]}" "$k_cmd" "$h_cmd")
  # The HTML5 page is UTF-8 and the classic one Shift_JIS, so a Japanese table's HTML5 page is
  # larger: the floor of each is reading the input and writing durably a file of its page's size.
  h_bytes=$(stat -c %s "$work/html5.html")
  io_cmd() { printf 'cat %q >/dev/null; dd if=/dev/zero of=%q bs=1M count=%s iflag=count_bytes conv=fsync status=none' \
    "$input" "$work/floor.bin" "$1"; }
  read -r _ _ io_ratio < <(paired_seconds "${runs_fast[$set]}" "$(io_cmd "$out_bytes")" "$(io_cmd "$h_bytes")")
  html5_results+=("$(printf '%-8s %9s %9s %8sx %8s %8sx %8sx | %s' "$set" "$k_time" "$h_time" "$h_ratio" "$h_peak" \
    "$(ratio "$h_bytes" "$out_bytes")" "$io_ratio" \
    "html5 <= 1.1x classic: $(awk -v r="$h_ratio" 'BEGIN { print (r <= 1.1 ? "met" : "MISSED") }'); memory <= 64 MiB: $(awk -v p="$h_peak" 'BEGIN { print (p <= 64 ? "met" : "MISSED") }')")")
  p_peak=-
  p_time=-
  if [ $pandas -eq 1 ]; then
    p_peak=$(peak_mib "$p_cmd")
    p_time=$(median_seconds "${runs_pandas[$set]}" 0 "$p_cmd")
  fi
  rm -f "$page" "$work/html5.html" "$work/floor.bin" "$work/minimal.html" "$work/durable.html" "$work/pandas.html" "$input"

  # The converter's memory does not grow with the file.
  mem_goal=64
  verdict=""
  if [ -n "${time_goal[$set]:-}" ]; then
    verdict="time goal <= ${time_goal[$set]}x: $(awk -v r="$k_ratio" -v g="${time_goal[$set]}" 'BEGIN { print (r <= g ? "met" : "MISSED") }')"
  fi
  verdict="$verdict${verdict:+; }memory goal <= $mem_goal MiB: $(awk -v p="$k_peak" -v g="$mem_goal" 'BEGIN { print (p <= g ? "met" : "MISSED") }')"
  pd_ratio=-
  [ $pandas -eq 1 ] && pd_ratio=$(ratio "$p_time" "$k_time")x
  results+=("$(printf '%-8s %9s %9s | %8s %8s %8s %8s %8s | %7sx %7sx %7sx %8s | %8s %8s %8s %8s %8s | %s' \
    "$set" "$(mib "$in_bytes")" "$(mib "$out_bytes")" \
    "$f_time" "$m_time" "$d_time" "$k_time" "$p_time" "$(ratio "$k_time" "$f_time")" "$k_m_ratio" "$k_ratio" "$pd_ratio" \
    "$f_peak" "$m_peak" "$d_peak" "$k_peak" "$p_peak" "$verdict")")
done

if [ "${check:-0}" -eq 1 ]; then
  # The check reads the table as the HTML5 page does, in the same pass; its report goes to a file.
  for set in wide lines; do
    input=$work/$set.csv
    echo "Generating $set"
    if [ $set = lines ]; then
      "$py" -c 'import sys
with open(sys.argv[1], "w", encoding="cp932", newline="") as f:
    f.write("市町村コード,市町村,人口,世帯数\r\n")
    for i in range(10_000_000):
        f.write("%05d,市町村%d,%d,%d\r\n" % (i % 100000, i % 1000, i * 7 % 100000, i % 5000))' "$input"
    else
      "$py" "$root/bench/generate.py" "$set" "$input"
    fi
    h_cmd="$(printf '%q --page html5 -o %q %q' "$convert" "$work/html5.html" "$input")"
    # A check that finds something exits 1; any other status is a failure.
    c_cmd="$(printf '%q --check %q >%q || test $? -eq 1' "$convert" "$input" "$work/report.txt")"
    b_cmd="$(printf '%q --check -o %q %q >%q || test $? -eq 1' "$convert" "$work/html5.html" "$input" "$work/report.txt")"
    echo "Timing the check on $set"
    h_peak=$(peak_mib "$h_cmd")
    c_peak=$(peak_mib "$c_cmd")
    b_peak=$(peak_mib "$b_cmd")
    rounds=5
    [ $set = lines ] && rounds=3
    read -r h_time c_time b_time _ _ < <(paired_seconds "$rounds" "$h_cmd" "$c_cmd" "$b_cmd")
    read -r _ _ c_ratio < <(paired_seconds "$rounds" "$h_cmd" "$c_cmd")
    read -r _ _ b_ratio < <(paired_seconds "$rounds" "$h_cmd" "$b_cmd")
    check_results+=("$(printf '%-8s %9s %9s %9s %8sx %8sx | %8s %8s %8s | %s' "$set" "$h_time" "$c_time" "$b_time" "$c_ratio" "$b_ratio" \
      "$h_peak" "$c_peak" "$b_peak" \
      "check <= 1.2x html5: $(awk -v r="$c_ratio" -v s="$b_ratio" 'BEGIN { print (r <= 1.2 && s <= 1.2 ? "met" : "MISSED") }'); memory <= 64 MiB: $(awk -v p="$c_peak" -v q="$b_peak" 'BEGIN { print (p <= 64 && q <= 64 ? "met" : "MISSED") }')")")
    rm -f "$work/html5.html" "$work/report.txt" "$input"
  done
fi

floor_results=()
if [ "${floors:-0}" -eq 1 ]; then
  declare -A runs_floor=([wide]=7 [huge]=5)
  for set in wide huge; do
    input=$work/$set.csv
    echo "Generating $set"
    "$py" "$root/bench/generate.py" "$set" "$input"
    c_cmd="$(printf '%q -o %q %q' "$convert" "$work/classic.html" "$input")"
    h_cmd="$(printf '%q --page html5 -o %q %q' "$convert" "$work/html5.html" "$input")"
    # The huge set is beyond the classic page's limits: the HTML5 page only.
    kinds=(html5)
    [ $set = wide ] && kinds=(classic html5)
    for kind in "${kinds[@]}"; do
      cmd=$h_cmd
      [ $kind = classic ] && cmd=$c_cmd
      if ! bash -c "$cmd"; then
        echo "korvane-convert failed on $set ($kind)" >&2
        exit 1
      fi
    done
    echo "Timing $set against its floors on ${cores:-$(nproc)} cores"
    pairs=()
    for kind in "${kinds[@]}"; do
      cmd=$h_cmd
      [ $kind = classic ] && cmd=$c_cmd
      pairs+=("$(durable_io "$input" "$(stat -c %s "$work/$kind.html")")" "$cmd")
    done
    read -r -a measured < <(paired_floors "${runs_floor[$set]}" "${pairs[@]}")
    n=${#kinds[@]}
    for ((k = 0; k < n; k++)); do
      kind=${kinds[$k]}
      cmd=${pairs[$((2 * k + 1))]}
      read -r peak used < <(peak_and_cores "$cmd")
      read -r floor_peak floor_used < <(peak_and_cores "${pairs[$((2 * k))]}")
      r=${measured[$((2 * n + k))]}
      floor_results+=("$(printf '%-6s %-8s %9s %9s %9s %8sx %8s %8s %8s | %s' "$set" "$kind" \
        "$(mib "$(stat -c %s "$work/$kind.html")")" "${measured[$((2 * k))]}" "${measured[$((2 * k + 1))]}" "$r" \
        "$used" "$floor_used" "$peak" \
        "time <= 1.3x floor: $(awk -v r="$r" 'BEGIN { print (r <= 1.3 ? "met" : "MISSED") }'); memory < 64 MiB: $(awk -v p="$peak" 'BEGIN { print (p < 64 ? "met" : "MISSED") }')")")
    done
    rm -f "$work/classic.html" "$work/html5.html" "$work/floor.bin" "$input"
  done
  echo
  echo "Each page kind against its own I/O floor (cat of the input + dd of a file of that page's size with"
  echo "fsync), in paired rounds (wide ${runs_floor[wide]}, huge ${runs_floor[huge]}): median wall times in seconds and the"
  echo "median of the rounds' ratios; cores used: (user + sys) / wall of GNU time, the median of three runs;"
  echo "peak resident memory in MiB. Run on ${cores:-all} of $(nproc) processors${pin:+ ($pin)}."
  printf '%-6s %-8s %9s %9s %9s %9s %8s %8s %8s | %s\n' "data" "page" "page MiB" "floor" "korvane" "k/floor" \
    "cores" "floor's" "peak" "goals"
  printf '%s\n' "${floor_results[@]}"
  [ ${#results[@]} -eq 0 ] && [ ${#check_results[@]} -eq 0 ] && exit 0
fi

if [ ${#results[@]} -eq 0 ]; then
  echo
  echo "The check against the HTML5 page: median wall times in seconds (paired rounds), the medians of the"
  echo "rounds' ratios, and peak resident memory in MiB; check: --check alone, both: --check with the page."
  printf '%-8s %9s %9s %9s %9s %9s | %8s %8s %8s | %s\n' "data" "html5" "check" "both" "check/h" "both/h" "html5" "check" "both" "goals"
  printf '%s\n' "${check_results[@]}"
  exit 0
fi

echo
echo "Median wall time in seconds (the I/O floor and pandas: $([ $have_hyperfine -eq 1 ] && echo hyperfine || echo a timing loop);" \
  "the converters in paired rounds; rounds: typical ${runs_fast[typical]}, max ${runs_fast[max]}, wide ${runs_fast[wide]};" \
  "runs of pandas: ${runs_pandas[typical]}, ${runs_pandas[max]}, ${runs_pandas[wide]}) on $(nproc) cores."
echo "Peak resident memory in MiB (GNU time). io: cat + dd; minimal: the minimal converter; durable: the same with" \
  "fsync; k/io: korvane's time over io's; k/min, k/dur: median of the rounds' ratios; pd/k: pandas' over korvane's."
printf '%-8s %9s %9s | %8s %8s %8s %8s %8s | %8s %8s %8s %8s | %8s %8s %8s %8s %8s | %s\n' \
  "data" "in MiB" "page MiB" "io" "minimal" "durable" "korvane" "pandas" "k/io" "k/min" "k/dur" "pd/k" \
  "io" "minimal" "durable" "korvane" "pandas" "goals"
printf '%s\n' "${results[@]}"
echo
echo "The HTML5 page against the classic page: median wall times in seconds (paired rounds), the median of"
echo "the rounds' ratios, and the HTML5 page's peak resident memory in MiB; its size over the classic page's,"
echo "and the durable I/O floor of a page of its size over that of the classic page's size (cat + dd with fsync)."
printf '%-8s %9s %9s %9s %8s %9s %9s | %s\n' "data" "classic" "html5" "h/c" "peak" "bytes h/c" "io h/c" "goals"
printf '%s\n' "${html5_results[@]}"
if [ ${#check_results[@]} -gt 0 ]; then
  echo
  echo "The check against the HTML5 page (see above for the columns):"
  printf '%s\n' "${check_results[@]}"
fi
