#!/usr/bin/env bash
# Window benchmark, run on demand (not a test, not in CI): starts the real window under Xvfb on
# generated tables and prints its figures as ratios against floors measured in the same run:
#   - the page in the code view against a bare Scintilla editor (QsciScintilla, the widget the
#     code view is made of) showing the same text, and beside it a bare QPlainTextEdit;
#   - the preview (time to load, renderer memory) against a bare QWebEngineView loading the
#     same saved page;
#   - how long each editing command keeps the window busy (until its event loop is idle again),
#     against the same command in the bare Scintilla editor, with a goal for each;
#   - the peak memory of every process: the window's own and the WebEngine processes.
#
# usage: bench/window.sh [--build DIR] [--runs N] [--code] [--hidden] [typical|mid|max|cells|wide ...]
#   --build DIR  Release build folder (configured and built here; default build-bench)
#   --runs N     measure everything N times (default 1); each figure is the median of the N
#   --code       only the code view and its commands (no bare web view)
#   --hidden     also load the page into a bare view that is hidden until the load is over
#   default sets: typical mid max cells (wide, 256 MB, takes many GB and minutes)
#
# Each measurement runs in a process of its own (bench/window_bench.cpp), so that every peak is
# its own. On a machine shared with others, run it under the build lock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
hidden=0
runs=1
code_only=0
sets=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --code) code_only=1; shift ;;
    --hidden) hidden=1; shift ;;
    typical|mid|max|cells|wide) sets+=("$1"); shift ;;
    *) echo "usage: bench/window.sh [--build DIR] [--runs N] [--code] [--hidden] [typical|mid|max|cells|wide ...]" >&2; exit 2 ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || sets=(typical mid max cells)

source "$root/scripts/setup.sh"
install_missing "${packages[@]}" "${bench_packages[@]}"
py=/usr/bin/python3

echo "Building the window benchmark (Release) in $build"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-wbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=ON \
         -DKORVANE_WERROR=OFF && cmake --build "$build" --target window_bench korvane-convert -j"$(nproc)"; } \
       >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
bench=$build/bin/window_bench
# WebEngine's sandbox cannot run as root.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# measure NAME RUN ARGS...: runs one measurement under its own X server; its figures go to
# NAME.RUN.txt.
measure() {
  local name=$1 run=$2
  shift 2
  if ! timeout 1200 xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$@" >"$work/$name.$run.txt" 2>"$work/$name.err"; then
    echo "  ($name ended with an error; its last messages:)" >&2
    tail -n 5 "$work/$name.err" >&2
  fi
}

# value NAME KEY: the figure KEY of measurement NAME, the median over its runs when it is a
# number ("-" when no run has it).
value() {
  local v
  v=$(cat "$work/$1".*.txt 2>/dev/null | awk -F= -v k="$2" '$1 == k { print $2 }' || true)
  if [ -z "$v" ]; then
    echo -
  elif echo "$v" | grep -qv '^[0-9.]*$'; then
    echo "$v" | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }'
  else
    echo "$v" | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f\n", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
  fi
}

# row LABEL A B [GOAL] [C]: A, B, A/B, and whether A meets GOAL (a ceiling in A's unit); C, a
# second floor, is shown after them.
row() {
  awk -v l="$1" -v a="$2" -v b="$3" -v g="${4:-}" -v c="${5:-}" 'BEGIN {
    numeric = (a ~ /^[0-9.]+$/) && (b ~ /^[0-9.]+$/)
    r = numeric && b > 0 ? sprintf("%.2fx", a / b) : "-"
    verdict = ""
    if (g != "" && a ~ /^[0-9.]+$/) verdict = (a <= g ? "met" : "MISSED") " (goal <= " g ")"
    else if (g != "") verdict = "MISSED (none)"
    printf "  %-34s %10s %10s %8s  %-24s %s\n", l, a, b, r, verdict, c
  }'
}

for set in "${sets[@]}"; do
  input=$work/$set.csv
  page=$work/$set.html
  "$py" "$root/bench/generate.py" "$set" "$input"
  # The saved page: the converter writes exactly what the window's Save writes.
  "$build/bin/korvane-convert" -o "$page" "$input"
  echo "Measuring $set ($runs run(s)): window, bare Scintilla, bare plain text edit$([ $code_only -eq 1 ] || echo ", bare web view")"
  rm -f "$work"/*.txt
  for ((run = 1; run <= runs; ++run)); do
    measure window $run window "$input"
    measure scintilla $run scintilla "$page"
    measure editor $run editor "$page"
    [ $code_only -eq 1 ] || measure view $run view "$page"
    [ $code_only -eq 1 ] || [ $hidden -eq 0 ] || measure hidden $run view "$page" hidden
  done

  echo
  echo "== $set: $(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", b / 1048576 }') MiB input," \
    "$(awk -v b="$(stat -c %s "$page")" 'BEGIN { printf "%.1f", b / 1048576 }') MiB page"
  printf '  %-34s %10s %10s %8s  %-24s %s\n' "seconds (code view: Scintilla floor)" "window" "floor" "ratio" "goal" "plain edit"
  row "page in the code view (s)" "$(value window code_view_s)" "$(value scintilla code_view_s)" 1.0 "$(value editor code_view_s)"
  for c in select_all:0.1 copy:0.3 cut:1 paste:1 type_over:0.1 undo_typing:0.3 delete:1 undo_delete:1; do
    row "busy: ${c%%:*} (s)" "$(value window busy_${c%%:*})" "$(value scintilla busy_${c%%:*})" "${c#*:}" \
      "$(value editor busy_${c%%:*})"
  done
  printf '  %-34s %10s %10s %8s  %s\n' "seconds / MiB (others: own floor)" "window" "floor" "ratio" "goal"
  row "busy: tab to preview (s)" "$(value window busy_tab_to_preview)" "-" 1
  row "busy: tab to code (s)" "$(value window busy_tab_to_code)" "-" 1
  row "busy: tab to edited preview (s)" "$(value window busy_tab_to_stale_preview)" "-" 1
  row "preview loaded from OK, hidden (s)" "$(value window preview_hidden_load_s)" "$(value view load_s)"
  row "edited preview loaded, shown (s)" "$(value window preview_shown_load_s)" "$(value view load_s)"
  row "preview renderer peak (MiB)" "$(value window mem_renderer_mib)" "$(value view mem_renderer_mib)"
  row "renderer memory mappings, most" "$(value window renderer_maps_max)" "$(value view renderer_maps_max)"
  row "main process peak (MiB)" "$(value window mem_main_mib)" "$(value editor mem_main_mib)"
  row "all processes at once, peak (MiB)" "$(value window mem_total_mib)" "$(value view mem_total_mib)"
  echo "  renderer crash, seconds into the load (none: no crash): window $(value window preview_crashed)," \
    "edited preview $(value window preview_crashed_after_edit); bare view $(value view crashed)"
  echo "  undo restored the page: window $(value window undo_restored), bare Scintilla $(value scintilla undo_restored)," \
    "bare plain text edit $(value editor undo_restored)"
  echo "  bare view: laid out after $(value view laid_out_s) s"
  if [ $hidden -eq 1 ]; then
    echo "  bare view hidden while loading: loaded $(value hidden load_s) s, laid out $(value hidden laid_out_s) s," \
      "renderer $(value hidden mem_renderer_mib) MiB, $(value hidden renderer_maps_max) mappings, crash $(value hidden crashed)"
  fi
  echo "  processes of the window run:"
  sed -n 's/^process=[0-9]* /    /p' "$work/window.1.txt"
  rm -f "$input" "$page"
done
echo
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f", $2 / 1048576 }' /proc/meminfo) GiB," \
  "vm.max_map_count $(cat /proc/sys/vm/max_map_count). Window figures: the real window under Xvfb;" \
  "floors: a bare QsciScintilla (code view, commands; a bare QPlainTextEdit beside it), a bare QPlainTextEdit" \
  "(main process) and a bare QWebEngineView (preview)."
