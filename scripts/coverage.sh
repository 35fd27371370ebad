#!/usr/bin/env bash
# Lists the product functions that no test ran: builds the suite with gcov
# instrumentation in its own folder, runs it (all of it, or the CTest tests a
# regex names), and reads the counts with gcovr. A list to read, not a gate.
# A function defined in a header that no file calls is in no object file, so
# no count names it: the headers are compiled once more, keeping every inline
# function, and what they define beyond the report is listed too.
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

# Counts from an earlier run would add to this one's, and the header
# compiles below must stay out of the report.
find "$build" -name '*.gcda' -delete
probes="$build/header-functions"
rm -rf "$probes"
set +e
if [ -n "$tests" ]; then
  (cd "$build" && ctest -j "$jobs" --output-on-failure -R "$tests")
else
  (cd "$build" && ctest -j "$jobs" --output-on-failure)
fi
rc=$?
set -e
bash scripts/ctest-skips.sh "$build"

filters=()
for f in "${folders[@]}"; do filters+=(--filter "$f/"); done
# gcovr stops at a line of gcov's it cannot read (and hangs with -j); the
# functions' counts do not need it.
gcovr -r . --object-directory "$build" "${filters[@]}" -j "$jobs" --gcov-ignore-parse-errors \
  --json "$build/coverage.json"

# Every header of a folder in one file, compiled with -fkeep-inline-functions
# (which emits each inline function, called or not) but never linked: the
# notes gcov reads from these objects name every function the headers define
# outside a template.
mkdir -p "$probes"
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
for f in "${folders[@]}"; do
  find "$f" -name '*.h' | sort | sed 's/.*/#include "&"/' >"$probes/$f.cpp"
done
# shellcheck disable=SC2046 # pkg-config's flags are words
printf '%s\n' "${folders[@]}" | xargs -P "$jobs" -I{} "$cxx" -std=c++20 -I"$PWD" $(pkg-config --cflags bullet) \
  -O0 --coverage -fkeep-inline-functions -w -c "$probes/{}.cpp" -o "$probes/{}.o" ||
  echo "A folder's headers did not compile together: the functions they alone define are not listed."
(cd "$probes" && for f in "${folders[@]}"; do gcov --json-format --stdout --demangled-names "$f.o" 2>/dev/null; done) \
  >"$probes/functions.jsonl"

python3 scripts/unrun-functions.py "$build/coverage.json" "$probes/functions.jsonl" "$build/unrun-functions.txt" \
  "${folders[@]}"
echo "The list is also in $build/unrun-functions.txt."
if [ $rc -ne 0 ]; then
  echo "Some tests failed (ctest exit $rc): what they would have run may be listed as not run."
fi
