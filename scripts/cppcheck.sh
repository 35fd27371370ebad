#!/usr/bin/env bash
# Runs cppcheck over the product folders with the checks that find undefined
# behaviour (indexing past an object, out-of-bounds access, null pointers,
# uninitialised reads), portability faults and plain errors; any of those
# fails the run, and so does cppcheck giving up on a unit (its internal
# errors would otherwise end the unit's analysis without a word). Its style
# checks are left off; the few findings of style severity the warning checks
# make are printed and fail nothing.
# Usage: cppcheck.sh <jobs>
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
bash scripts/install-deps.sh cppcheck
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each folder's files are checked as one unit, as the builds compile them
# (batches of 64 files): a header is then analysed once a folder rather than
# once a file, about half of the time, with the same findings. One
# configuration a unit, the product's (no macro defined): the combinations of
# its #ifdefs cost about a third more time for little.
for dir in $(find platform core mmd unity fbx export cli -name '*.cpp' -printf '%h\n' | sort -u); do
  find "$dir" -maxdepth 1 -name '*.cpp' | sort | sed 's/.*/#include "&"/' |
    split -l 64 --additional-suffix=.cpp - "$work/$(echo "$dir" | tr / _)."
done
# Separate runs keep every core busy (cppcheck's own -j kept one busy here).
ls "$work"/*.cpp | xargs -P "$jobs" -n 1 cppcheck -q -I . --std=c++20 --language=c++ --max-configs=1 \
  --enable=warning,portability --suppress=toomanyconfigs \
  --suppress-xml=scripts/cppcheck-suppressions.xml \
  --template='{file}:{line}: {severity} {id}: {message}' 2>"$work/report"
cat "$work/report"
if grep -Eq '^[^ ]+: (error|warning|portability) ' "$work/report"; then
  echo "cppcheck: findings above (error, warning or portability); mend them, or list a false one with its reason in scripts/cppcheck-suppressions.xml"
  exit 1
fi
echo "cppcheck: no finding that fails the run"
