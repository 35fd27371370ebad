#!/usr/bin/env bash
# The fuzz build, its runs and its kept corpus.
#   fuzz.sh build <dir> <jobs>      configures and builds the targets with clang,
#                                   gathers each target's seeds in <dir>/seeds/
#   fuzz.sh run <dir> <runs> <par> [target...]
#                                   runs every target (or those named) for <runs>
#                                   inputs, <par> at a time; logs in <dir>/logs/,
#                                   new inputs in <dir>/corpus/, crashes in
#                                   <dir>/crashes/. FUZZ_TIMEOUT: seconds one
#                                   input may take before it counts as a hang
#                                   (15: a whole real model takes about 2 s
#                                   under the sanitizers, more on a busy machine).
#   fuzz.sh keep <dir> [target...]  minimises what the runs found, the seeds and
#                                   the kept inputs into fuzz/corpus/<target>/:
#                                   small inputs only, none that holds a piece
#                                   of a file from the real-data folder, and
#                                   every past-* input whatever its size.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="$1" dir="$(realpath -m "$2")"
targets=(pmx pmd vmd config fbx_field physics)
real="$root/../shared/realdata"
# The longest input each target takes: the real models are near 3 MB, the
# converter's FBX of the bundled sample near 500 KB.
declare -A maxlen=([pmx]=3145728 [pmd]=3145728 [physics]=262144 [vmd]=131072 [config]=65536
                   [fbx_field]=1048576)
# The largest input the kept corpus takes (past-* inputs aside).
declare -A keeplen=([pmx]=65536 [pmd]=65536 [physics]=65536 [vmd]=32768 [config]=16384 [fbx_field]=65536)

if [ "$mode" = build ]; then
  jobs="$3"
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELDRUN_FUZZ=ON -DVELDRUN_BENCH=OFF -DVELDRUN_TEST_PCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target fuzz_all
  rm -rf "$dir/seeds"
  seeds="$dir/seeds"
  "$dir/fuzz/make_fuzz_seeds" "$seeds"
  # The physics target takes the writers' models only: a real model costs
  # about a second an input there, under the sanitizers.
  if [ -d "$real" ]; then
    cp "$real"/*.pmx "$seeds/pmx/" 2>/dev/null || true
    cp "$real"/*.pmd "$seeds/pmd/" 2>/dev/null || true
    cp "$real"/*.vmd "$seeds/vmd/" 2>/dev/null || true
  fi
  cp "$root"/samples/*.pmx "$seeds/pmx/"
  cp "$root"/samples/*.pmx "$seeds/physics/"
  cp "$root"/samples/*.vmd "$seeds/vmd/"
  # The converter's own FBX files and its effective configuration written
  # back as a configuration file, from the sample and the small model.
  work="$dir/seed-conversions"
  rm -rf "$work" && mkdir -p "$work"
  for model in "$root/samples/mannequin.pmx" "$seeds/pmx/small.pmx"; do
    name="$(basename "$model" .pmx)"
    cp "$model" "$work/$name.pmx"
    (cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$dir/veldrun" "$name.pmx" "$root/samples/walk.vmd" \
      -o "$name.fbx" >"$name.log" 2>&1)
    cp "$work/$name.fbx" "$seeds/fbx_field/converter-$name.fbx"
    awk '/^<VELDRUNConfig>/ { on = 1 }
         on && $1 == "fileName" { next }
         on && /^ +[A-Za-z0-9]+ / { sub(/^ +/, ""); k = $1; sub(/^[^ ]+ +/, ""); print "<" k ">" $0 "</" k ">"; next }
         on { print }
         /^<\/VELDRUNConfig>/ { on = 0 }' "$work/$name.log" >"$seeds/config/converter-$name.xml"
  done
  for t in "${targets[@]}"; do mkdir -p "$dir/corpus/$t"; done
  echo "Fuzz targets in $dir/fuzz; seeds in $dir/seeds. Run them: make fuzz-run"
  exit 0
fi

if [ "$mode" = keep ]; then
  shift 2
  if [ "$#" -gt 0 ]; then targets=("$@"); fi
  for t in "${targets[@]}"; do
    kept="$root/fuzz/corpus/$t"
    pool="$dir/keep/$t/pool" merged="$dir/keep/$t/merged"
    rm -rf "$dir/keep/$t" && mkdir -p "$pool" "$merged" "$kept"
    for from in "$kept" "$dir/seeds/$t" "$dir/corpus/$t"; do
      [ -d "$from" ] || continue
      find "$from" -maxdepth 1 -type f ! -name 'past-*' -size -"$((keeplen[$t] + 1))"c -exec cp -t "$pool" {} +
    done
    # Inputs that hold a 32-byte run of a real file are near-copies of it.
    if [ -d "$real" ]; then
      python3 - "$pool" "$real" <<'PY'
import os, sys
pool, real = sys.argv[1], sys.argv[2]
windows = set()
for name in os.listdir(real):
    path = os.path.join(real, name)
    if not os.path.isfile(path) or not name.lower().endswith(('.pmx', '.pmd', '.vmd')):
        continue
    data = open(path, 'rb').read()
    for i in range(0, len(data) - 32, 16):
        w = data[i:i + 32]
        if len(set(w)) >= 8:
            windows.add(w)
for name in os.listdir(pool):
    path = os.path.join(pool, name)
    data = open(path, 'rb').read()
    if any(data[i:i + 32] in windows for i in range(len(data) - 31)):
        os.remove(path)
PY
    fi
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 "$dir/fuzz/fuzz_$t" -merge=1 -close_fd_mask=1 \
      -max_len="${keeplen[$t]}" -timeout="${FUZZ_TIMEOUT:-15}" -rss_limit_mb=2048 "$merged" "$pool" \
      >"$dir/keep/$t.log" 2>&1
    find "$kept" -maxdepth 1 -type f ! -name 'past-*' -delete
    cp "$merged"/* "$kept/"
    cp "$dir/seeds/$t"/past-* "$kept/" 2>/dev/null || true
    echo "$t: $(ls "$kept" | wc -l) inputs, $(du -sk "$kept" | cut -f1) KB in fuzz/corpus/$t"
  done
  exit 0
fi

runs="$3" par="$4"
shift 4
if [ "$#" -gt 0 ]; then targets=("$@"); fi
timeout="${FUZZ_TIMEOUT:-15}"
mkdir -p "$dir/logs" "$dir/crashes"
run_one() {
  local t="$1"
  mkdir -p "$dir/crashes/$t" "$dir/corpus/$t"
  # Standard output closed: the readers report every element they read.
  local rc=0 kept=()
  if [ -d "$root/fuzz/corpus/$t" ]; then kept=("$root/fuzz/corpus/$t"); fi
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/fuzz/fuzz_$t" -runs="$runs" -max_len="${maxlen[$t]}" -timeout="$timeout" -rss_limit_mb=2048 \
    -close_fd_mask=1 -artifact_prefix="$dir/crashes/$t/" "$dir/corpus/$t" "$dir/seeds/$t" "${kept[@]}" \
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
