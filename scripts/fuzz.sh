#!/usr/bin/env bash
# The fuzz build and its runs.
#   fuzz.sh build <dir> <jobs>      configures and builds the targets with clang,
#                                   gathers each target's seeds in <dir>/seeds/
#   fuzz.sh run <dir> <runs> <par> [target...]
#                                   runs every target (or those named) for <runs>
#                                   inputs, <par> at a time; logs in <dir>/logs/,
#                                   new inputs in <dir>/corpus/, crashes in
#                                   <dir>/crashes/. FUZZ_TIMEOUT: seconds one
#                                   input may take before it counts as a hang.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="$1" dir="$2"
targets=(pmx pmd vmd config fbx_field)

if [ "$mode" = build ]; then
  jobs="$3"
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELDRUN_FUZZ=ON -DVELDRUN_BENCH=OFF -DVELDRUN_TEST_PCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target fuzz_all
  rm -rf "$dir/seeds"
  "$dir/fuzz/make_fuzz_seeds" "$dir/seeds"
  real="$root/../shared/realdata"
  if [ -d "$real" ]; then
    cp "$real"/*.pmx "$dir/seeds/pmx/" 2>/dev/null || true
    cp "$real"/*.pmd "$dir/seeds/pmd/" 2>/dev/null || true
    cp "$real"/*.vmd "$dir/seeds/vmd/" 2>/dev/null || true
  fi
  cp "$root"/samples/*.pmx "$dir/seeds/pmx/"
  cp "$root"/samples/*.vmd "$dir/seeds/vmd/"
  mv "$dir/seeds/fbx" "$dir/seeds/fbx_field"
  for t in "${targets[@]}"; do mkdir -p "$dir/corpus/$t"; done
  echo "Fuzz targets in $dir/fuzz; seeds in $dir/seeds. Run them: make fuzz-run"
  exit 0
fi

runs="$3" par="$4"
shift 4
if [ "$#" -gt 0 ]; then targets=("$@"); fi
timeout="${FUZZ_TIMEOUT:-5}"
mkdir -p "$dir/logs" "$dir/crashes"
declare -A maxlen=([pmx]=131072 [pmd]=131072 [vmd]=65536 [config]=16384 [fbx_field]=65536)
run_one() {
  local t="$1"
  mkdir -p "$dir/crashes/$t" "$dir/corpus/$t"
  # Standard output closed: the readers report every element they read.
  local rc=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/fuzz/fuzz_$t" -runs="$runs" -max_len="${maxlen[$t]}" -timeout="$timeout" -rss_limit_mb=2048 \
    -close_fd_mask=1 -artifact_prefix="$dir/crashes/$t/" "$dir/corpus/$t" "$dir/seeds/$t" \
    >"$dir/logs/$t.log" 2>&1 || rc=$?
  echo "$t: exit $rc, $(grep -Eo 'Done [0-9]+ runs' "$dir/logs/$t.log" || echo 'stopped early; see the log')"
}
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "$par" ]; do wait -n || true; done
done
wait
