#!/usr/bin/env bash
# Converts the bundled sample model with its motion into out/.
set -euo pipefail
exe=$1
cd "$(dirname "$0")/.."
mkdir -p out
args=(samples/mannequin.pmx samples/walk.vmd -o out/mannequin.fbx)
echo "+ $exe ${args[*]}"
set +e
"$exe" "${args[@]}" </dev/null
rc=$?
set -e
echo "veldrun exited with $rc"
ls -l out
exit $rc
