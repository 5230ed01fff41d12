#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, with clang) and runs each for a set
# time, then reports executions and crashes per target.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
#   FUZZ_JOBS=n  run n fuzzing processes per target on a shared corpus (default 1)
#   FUZZ_OUT=dir build and work directory (default build/fuzz)
# The working corpus grows in build/fuzz/corpus/NAME (seeded from
# fuzz/corpus/NAME); reproducers of failures land in build/fuzz/artifacts/.
# Exit status 1 when any target crashed, leaked, hung or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}
out=${FUZZ_OUT:-build/fuzz}

cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "fuzz.sh: clang++ not found (scripts/deps.sh tests installs it)" >&2
  exit 1
fi
cmake -S fuzz -B "$out" -DCMAKE_CXX_COMPILER="$cxx" > /dev/null
cmake --build "$out" -j4 > "$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }

targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < "$out/fuzzers.txt"

failed=0
for t in "${targets[@]}"; do
  name=${t%_fuzzer}
  corpus=$out/corpus/$name
  arts=$out/artifacts/$name
  logs=$out/logs/$name
  mkdir -p "$corpus" "$arts" "$logs"
  rm -f "$logs"/*.log
  # -close_fd_mask=1: the targets print console and UCI replies; only
  # libFuzzer's own reports (on standard error) matter.
  args=(-max_total_time="$secs" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 -close_fd_mask=1
        -artifact_prefix="$arts/")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  before=$(find "$arts" -type f | wc -l)
  pids=()
  for ((j = 0; j < jobs; j++)); do
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 \
      "$out/$t" "${args[@]}" "$corpus" "fuzz/corpus/$name" > "$logs/$j.log" 2>&1 &
    pids+=($!)
  done
  bad=0
  for p in "${pids[@]}"; do wait "$p" || bad=$((bad + 1)); done
  execs=$(grep -h '^stat::number_of_executed_units' "$logs"/*.log | awk '{s += $2} END {print s + 0}')
  after=$(find "$arts" -type f | wc -l)
  crashes=$((after - before))
  [ "$crashes" -lt "$bad" ] && crashes=$bad
  printf '%-16s %12d executions %4d crashes  (%d s x %d jobs, corpus %d)\n' \
    "$t" "$execs" "$crashes" "$secs" "$jobs" "$(find "$corpus" -type f | wc -l)"
  if [ "$crashes" -gt 0 ]; then
    failed=1
    grep -h -A30 -E 'ERROR: |runtime error|invariant failed' "$logs"/*.log | head -60 >&2 || true
    find "$arts" -type f -newer "$out/build.log" -printf '  reproducer: %p\n' >&2 || true
  fi
done
exit $failed
