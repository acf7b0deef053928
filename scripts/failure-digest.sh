#!/usr/bin/env bash
# Prints, for each program that failed in a build tree's last ctest run, the lines that say why
# (a test's failed expectation with the lines after it, a sanitizer's report, a crash), after the
# run's own output. A failing program's whole output can run to thousands of log lines, and a CI log
# that keeps only its head and tail would otherwise lose the one line that matters.
#   scripts/failure-digest.sh build/test
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0

awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = $3; n = 0; delete lines; next }
  /^<end of output>$/ { ended = 1; next }
  /^Test Failed\.$|^Test Passed\.$/ {
    if ($0 == "Test Failed." && n > 0) {
      print "==== why " name " failed ===="
      for (i = 1; i <= n; i++) print lines[i]
    }
    ended = 0; next
  }
  ended { next }
  {
    # A failed expectation, a crash or a sanitizer report opens a window of the next lines.
    if ($0 ~ /Failure$|^\[  FAILED  \]|ERROR: (Address|Leak|UndefinedBehavior|Thread)Sanitizer|runtime error:|Segmentation fault|Aborted|terminate called|Timeout|SUMMARY: /) keep = 12
    if (keep > 0 && n < 400) { lines[++n] = $0; keep-- }
  }
' "$log"
