#!/usr/bin/env bash
# Lists the product functions that no test ran: builds the suite with gcov
# instrumentation in its own folder, runs it (all of it, or the CTest tests a
# regex names), and reads the counts with gcovr. A list to read, not a gate.
# Usage: coverage.sh <build folder> <jobs> [ctest regex]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
jobs=$2
tests=${3:-}
folders=(platform core mmd unity fbx export cli)

bash scripts/install-deps.sh gcovr
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRUN_COVERAGE=ON -DVELDRUN_BENCH=OFF \
  -DVELDRUN_WERROR="${WERROR:-ON}" >/dev/null
cmake --build "$build" -j "$jobs"

# Counts from an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
set +e
if [ -n "$tests" ]; then
  (cd "$build" && ctest -j "$jobs" --output-on-failure -R "$tests")
else
  (cd "$build" && ctest -j "$jobs" --output-on-failure)
fi
rc=$?
set -e

filters=()
for f in "${folders[@]}"; do filters+=(--filter "$f/"); done
# gcovr stops at a line of gcov's it cannot read (and hangs with -j); the
# functions' counts do not need it.
gcovr -r . --object-directory "$build" "${filters[@]}" -j "$jobs" --gcov-ignore-parse-errors \
  --json "$build/coverage.json"

python3 scripts/unrun-functions.py "$build/coverage.json" "$build/unrun-functions.txt" "${folders[@]}"
echo "The list is also in $build/unrun-functions.txt."
if [ $rc -ne 0 ]; then
  echo "Some tests failed (ctest exit $rc): what they would have run may be listed as not run."
fi
