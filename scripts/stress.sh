#!/usr/bin/env bash
# Long run of the UCI thread stress test (tests/threads/UciStressTest.cpp)
# under ThreadSanitizer, split over several processes with disjoint seeds.
# Usage: scripts/stress.sh [sessions, default 3000] [processes, default 4]
#                          [first seed, default 1] [threads, default 4]
#   STRESS_SEARCH=strong (or mixed): sessions search with the strong search
#   (every other session)
# The test command runs the same test with a short default.
set -euo pipefail
cd "$(dirname "$0")/.."
sessions=${1:-3000}
procs=${2:-4}
seed=${3:-1}
threads=${4:-4}
dir=build/tsan
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_GUI=OFF -DQUORVEX_TSAN=ON > /dev/null
cmake --build "$dir" -j4 --target uci_thread_tests
mkdir -p "$dir/stress"
rm -f "$dir"/stress/*.log
per=$(( (sessions + procs - 1) / procs ))
pids=()
for ((p = 0; p < procs; p++)); do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  QUORVEX_STRESS_SESSIONS=$per QUORVEX_STRESS_SEED=$((seed + p * per)) QUORVEX_STRESS_THREADS=$threads \
  QUORVEX_STRESS_SEARCH="${STRESS_SEARCH:-}" \
    "$dir/tests/uci_thread_tests" --gtest_filter='UciStress.*' > "$dir/stress/$p.log" 2>&1 &
  pids+=($!)
done
failed=0
for ((p = 0; p < procs; p++)); do
  if ! wait "${pids[$p]}"; then
    failed=1
    echo "== process $p failed:"
    grep -E -A20 'WARNING: ThreadSanitizer|Failure|watchdog' "$dir/stress/$p.log" | head -60
  fi
done
races=$(cat "$dir"/stress/*.log | grep -c 'WARNING: ThreadSanitizer' || true)
grep -h '^uci stress:' "$dir"/stress/*.log | awk -v races="$races" '
  { s += $3; c += $5; g += $7; b += $9 }
  END { printf "uci stress total: %d sessions, %d commands, %d searches, %d bestmove lines, %d races\n", s, c, g, b, races }'
exit $failed
