#!/usr/bin/env bash
# Lists the tests the last CTest run in a build folder skipped, each with
# the reason its GTEST_SKIP gave: CTest itself shows a skipped program as
# "Skipped" and keeps its output to itself.
# Usage: ctest-skips.sh <build folder>
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  / Skipped$/ { getline reason; pending = reason; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    name = $4
    if (!(name in seen)) { seen[name] = 1; lines[++n] = "  " name ": " pending }
    pending = ""
  }
  END {
    if (n == 0) exit
    print "Skipped, and why:"
    for (i = 1; i <= n; ++i) print lines[i]
  }
' "$log"
