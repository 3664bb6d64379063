#!/usr/bin/env bash
# Tells whether a test failed only because LeakSanitizer's own stop-the-world tracer crashed as
# the test process ended: the test's output (from a ctest log written with --output-on-failure)
# shows the test passed in full, then "Tracer caught signal" and "LeakSanitizer has encountered a
# fatal error", and no leak report, sanitizer error or failed check. The tracer now and then
# crashes this way in processes with many threads (Qt WebEngine's); it says nothing of the test.
#
# usage: scripts/lsan-tracer-crash.sh CTEST_LOG TEST_NAME
# Exits 0 when that is the test's only fault, 1 otherwise (also when the test is not in the log).
set -euo pipefail
log=$1
name=$2

# The test's block: from its "***Failed" line up to the next test's line or the summary.
block=$(awk -v name="$name" '
  !f && index($0, "Test #") && index($0, ": " name " ") && index($0, "***") { f = 1; next }
  f && ($0 ~ /^ +Start +[0-9]+: / || $0 ~ /^ *[0-9]+\/[0-9]+ Test +#/ || $0 ~ /tests passed, /) { exit }
  f { print }' "$log")
[ -n "$block" ] || exit 1

grep -q 'Tracer caught signal' <<<"$block" || exit 1
grep -q 'LeakSanitizer has encountered a fatal error' <<<"$block" || exit 1
# The test itself passed: Qt Test's totals with nothing failed, or GoogleTest's verdict.
grep -qE '^Totals: [0-9]+ passed, 0 failed|^\[  PASSED  \]' <<<"$block" || exit 1
! grep -qE 'detected memory leaks|ERROR: AddressSanitizer|runtime error:|^FAIL! |\[  FAILED  \]|^Totals: [0-9]+ passed, [1-9]' <<<"$block"
