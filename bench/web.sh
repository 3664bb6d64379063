#!/usr/bin/env bash
# Benchmark, run on demand: the browser's page (build-web/korvane-web.html in the system's
# Chromium) against korvane-convert on the same machine in the same run: the max set (~8 MB) and
# the 256 MB set (wide), classic and HTML5 pages; then the tab's peak memory on a 1 GB file (the
# wide set four times over, HTML5 page). Browser times run from the click on 変換する to the page
# made; the converter's are the median of three runs. Needs ~3 GB in $TMPDIR.
# usage: bench/web.sh [BUILD_DIR]   (a build with bin/korvane-convert; default build-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
convert=$build/bin/korvane-convert
page=$root/build-web/korvane-web.html
[ -x "$convert" ] && [ -f "$page" ] || { echo "bench/web.sh: needs $convert and $page (scripts/web.sh)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-web-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/generate.py" max "$work/max.csv"
python3 "$root/bench/generate.py" wide "$work/wide.csv"
cat "$work/wide.csv" "$work/wide.csv" "$work/wide.csv" "$work/wide.csv" > "$work/1g.csv"

native() {  # native FILE OPTIONS...: the median of three runs, in seconds
  local file=$1; shift
  for _ in 1 2 3; do
    /usr/bin/time -f %e "$convert" "$@" -o "$work/native.html" "$file" 2>&1 >/dev/null | tail -1
  done | sort -n | sed -n 2p
}
printf 'page file: %s bytes\n' "$(stat -c %s "$page")"
printf '%-6s %-8s %10s %10s %7s\n' set page browser native ratio
for set in max wide; do
  for kind in classic html5; do
    if [ $kind = classic ]; then form=(page-classic=1); opts=(--charset detect); else form=(); opts=(--page html5 --charset detect); fi
    b=$(node "$root/bench/web.mjs" "$page" "$work/$set.csv" "${form[@]}" 2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["seconds"])')
    n=$(native "$work/$set.csv" "${opts[@]}")
    printf '%-6s %-8s %9ss %9ss %6.1fx\n' $set $kind "$b" "$n" "$(python3 -c "print($b/max($n,0.001))")"
  done
done
echo "1 GB file, HTML5 page:"
node "$root/bench/web.mjs" "$page" "$work/1g.csv" 2>/dev/null | python3 -c '
import json, sys
r = json.load(sys.stdin)
runs = r["perProcess"]
tab = max(v for k, v in runs.items() if not k.startswith("start"))
start = max(v for k, v in runs.items() if k.startswith("start"))
seconds, page = r["seconds"], r["page"]
before, peak = r["browserBaselineBytes"] / 1e6, r["browserPeakBytes"] / 1e6
print(f"  {seconds} s; the tab (renderer) {start / 1e6:.0f} MB before, {tab / 1e6:.0f} MB at its peak; "
      f"the browser process {before:.0f} MB before, {peak:.0f} MB at its peak (it holds the page made, {page})")'
