#!/usr/bin/env bash
# Converts the bundled sample model with its motion into out/.
set -euo pipefail
exe=$1
cd "$(dirname "$0")/.."
model=samples/mannequin.pmx
motion=samples/walk.vmd
mkdir -p out
args=()
if [ -f "$model" ]; then args+=("$model"); else echo "No sample model yet ($model): running veldrun without it."; fi
if [ -f "$motion" ]; then args+=("$motion"); else echo "No sample motion yet ($motion)."; fi
args+=(-o out/mannequin.fbx)
set +e
"$exe" "${args[@]}"
rc=$?
set -e
echo "veldrun exited with $rc"
ls -l out
exit $rc
