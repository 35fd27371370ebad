#!/usr/bin/env bash
# Runs cppcheck over the product folders with the checks that find undefined
# behaviour (indexing past an object, out-of-bounds access, null pointers,
# uninitialised reads), portability faults and plain errors; any of those
# fails the run. Its style checks are left off; the few findings of style
# severity the warning checks make are printed and fail nothing.
# Usage: cppcheck.sh <jobs>
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
bash scripts/install-deps.sh cppcheck
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# One configuration a file, the product's (no macro defined): the
# combinations of its #ifdefs cost about a third more time for little.
# cppcheck's own -j kept one core busy here; separate runs over batches of
# files keep them all busy.
find platform core mmd unity fbx export cli -name '*.cpp' | sort |
  xargs -P "$jobs" -n 24 cppcheck -q -I . --std=c++20 --language=c++ --max-configs=1 \
    --enable=warning,portability --suppress=toomanyconfigs \
    --suppressions-list=scripts/cppcheck-suppressions.txt \
    --template='{file}:{line}: {severity} {id}: {message}' 2>"$report"
cat "$report"
if grep -Eq '^[^ ]+: (error|warning|portability) ' "$report"; then
  echo "cppcheck: findings above (error, warning or portability); mend them, or list a false one with its reason in scripts/cppcheck-suppressions.txt"
  exit 1
fi
echo "cppcheck: no finding that fails the run"
