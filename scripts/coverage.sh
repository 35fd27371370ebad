#!/usr/bin/env bash
# Lists the product functions that no test ran: builds the suite with gcov
# instrumentation in its own folder, runs it (all of it, or the CTest tests a
# regex names), and reads the counts with gcovr. A list to read, not a gate;
# but counts that were not written whole would list functions every run
# calls, so any error writing or reading them ends the script (exit 1)
# before the list.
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
# What libgcov reports while the programs write their counts at exit (a
# merge mismatch, a failed write), from every process, children whose
# output a test keeps to itself too.
errors="$(cd "$build" && pwd)/gcov-errors.txt"
rm -f "$errors"
export GCOV_ERROR_FILE=$errors
set +e
if [ -n "$tests" ]; then
  (cd "$build" && ctest -j "$jobs" --output-on-failure -R "$tests")
else
  (cd "$build" && ctest -j "$jobs" --output-on-failure)
fi
rc=$?
set -e
bash scripts/ctest-skips.sh "$build"
unset GCOV_ERROR_FILE

# Each count file read against its notes: what gcov reports reading it (a
# profile mismatch, a corrupt or overflowed file), and a file whose function
# records are not those of its notes, in their order. A file cut short and
# written over can read without a word from gcov and still count the
# functions it lost as never run.
functions() {
  gcov-dump "$1" | sed -n 's/.*:FUNCTION ident=\([0-9]*\).*/\1/p; s/.*:FUNCTION placeholder$/-/p'
}
while IFS= read -r -d '' counts; do
  { gcov -n "$counts" 2>&1 >/dev/null || true; } | sed 's/^/gcov: /' >>"$errors"
  if ! awk 'NR == FNR { notes[++n] = $0; next }
            { if (++m > n || ($0 != "-" && $0 != notes[m])) bad = 1 }
            END { exit bad || m != n }' \
       <(functions "${counts%.gcda}.gcno") <(functions "$counts"); then
    echo "$counts: its function records are not those of its notes" >>"$errors"
  fi
done < <(find "$(cd "$build" && pwd)" -name '*.gcda' -print0 | sort -z)
if [ -s "$errors" ]; then
  sed -n '1,40p' "$errors"
  echo "Profiling errors ($(wc -l <"$errors") lines, all in $errors): the counts are wrong, so no list is printed."
  exit 1
fi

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
