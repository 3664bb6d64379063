#!/usr/bin/env bash
# Robustness run: each fuzz target for a bounded time (FUZZ_SECONDS, default 60) on a copy of its
# seed corpus, then the core tests built with address and undefined-behaviour sanitizers, the
# converter's threads under the thread sanitizer, and the core tests with the plain loops.
# Exits non-zero when a fuzz target finds a fault or a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
jobs=${KORVANE_JOBS:-2}
# Builds use every processor; tests run KORVANE_JOBS at once.
build_jobs=$(nproc)
targets=(fuzz_split_write fuzz_read fuzz_cp932 fuzz_settings fuzz_pages fuzz_html5 fuzz_kernels fuzz_check)

echo "== fuzz targets (clang, libFuzzer, ASan+UBSan), ${seconds} s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKORVANE_FUZZ=ON -DKORVANE_BUILD_SHELL=OFF \
  -DKORVANE_BUILD_TESTS=OFF -DKORVANE_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$build_jobs" --target "${targets[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-robust-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Inputs that break an invariant are kept outside the temporary folder, to be replayed with
# build-fuzz/bin/<target> <file>.
artifacts=$root/build-fuzz/artifacts
mkdir -p "$artifacts"
summary=()
for t in "${targets[@]}"; do
  cp -r "fuzz/corpus/$t" "$work/$t"
  mkdir -p "$work/tmp-$t"
  log=$work/$t.log
  echo "-- $t"
  # The targets write their scratch files under TMPDIR; the corpus grows only in the copy.
  if ! (cd "$work" && TMPDIR="$work/tmp-$t" "$root/build-fuzz/bin/$t" -max_total_time="$seconds" \
          -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
          "$work/$t" >"$log" 2>&1); then
    tail -n 60 "$log"
    echo "FAILED: $t found a fault; the input is in $artifacts" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary+=("$t: ${runs:-?} executions in ${seconds} s, corpus $(ls "$work/$t" | wc -l) inputs")
  echo "   ${summary[-1]}"
done

echo "== core and window tests with address and undefined-behaviour sanitizers (build-asan)"
cmake -S . -B build-asan -DKORVANE_SANITIZE=ON -DKORVANE_WERROR=ON >/dev/null
cmake --build build-asan -j"$build_jobs"
# The window tests add their own leak suppressions (tests/shell/lsan.supp: Qt WebEngine,
# fontconfig, D-Bus) and turn off the new/delete size check, which trips inside Chromium.
asan_env=(env "ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
          "UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}")
asan_log=$work/asan.log
if ! "${asan_env[@]}" ctest --test-dir build-asan --output-on-failure -j"$jobs" 2>&1 | tee "$asan_log"; then
  # LeakSanitizer's own tracer now and then crashes as a process with many threads ends, after
  # the test has passed (scripts/lsan-tracer-crash.sh tells that failure from every other). Such
  # a test runs once more, alone; any other failure fails the run here.
  again=()
  while IFS= read -r name; do
    if ! bash scripts/lsan-tracer-crash.sh "$asan_log" "$name"; then
      echo "FAILED under the sanitizers: $name" >&2
      exit 1
    fi
    again+=("$(sed 's/[][\.^$*+?(){}|]/\\&/g' <<<"$name")")
  done < <(sed 's/^[0-9]*://' build-asan/Testing/Temporary/LastTestsFailed.log)
  [ ${#again[@]} -gt 0 ] || exit 1
  echo "== LeakSanitizer's tracer crashed as these ended after passing, once more alone: ${again[*]}"
  "${asan_env[@]}" ctest --test-dir build-asan --output-on-failure -R "^($(IFS='|'; echo "${again[*]}"))\$"
fi

echo "== the converter's threads under the thread sanitizer (build-tsan)"
# Reading ahead on a thread of its own and the body rendered on workers (the HTML5 page), and
# the batch's helpers: the tests that run them, with the converter they start built the same way.
cmake -S . -B build-tsan -DKORVANE_SANITIZE_THREADS=ON -DKORVANE_BUILD_SHELL=OFF -DKORVANE_WERROR=ON >/dev/null
cmake --build build-tsan -j"$build_jobs" --target core_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^(ByteSink|SourceReader|Html5Page|Html5Blocks|OrderedBlocks|Batch|ChangedInput|CharsetParts)\.'

echo "== the core and converter tests with the plain loops beside the fast ones (build-plain)"
# The program with every kernel's plain loop (core/text/kernels): the path of a machine without
# SSE2, and the reference the fast loops are held to.
cmake -S . -B build-plain -DKORVANE_PLAIN_KERNELS=ON -DKORVANE_BUILD_SHELL=OFF -DKORVANE_WERROR=ON >/dev/null
cmake --build build-plain -j"$build_jobs"
ctest --test-dir build-plain --output-on-failure -j"$jobs"

echo "== robustness run passed"
printf '   %s\n' "${summary[@]}"
