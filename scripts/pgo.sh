#!/usr/bin/env bash
# Profile-guided build: builds instrumented binaries, runs tools/bench to
# record where the time goes, then rebuilds everything from that profile.
# Usage: scripts/pgo.sh [build dir, default build/pgo] [extra cmake args ...]
# e.g.   scripts/pgo.sh build/pgo -DQUORVEX_GUI=OFF
# The result is an ordinary build in that directory ("chess", tools/bench,
# tools/perft); the bench signature is the same as any other build's.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/pgo}
shift || true
jobs=${JOBS:-$(nproc)}
profile=$(pwd)/$dir/pgo-profile
rm -rf "$profile"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_PGO=generate -DQUORVEX_PGO_DIR="$profile" "$@" > /dev/null
cmake --build "$dir" -j"$jobs" --target bench perft > /dev/null
echo "pgo.sh: recording the profile (tools/bench, tools/perft --bench)"
"$dir/tools/bench" | tail -n 3
"$dir/tools/perft" --bench | tail -n 3
cmake -S . -B "$dir" -DQUORVEX_PGO=use > /dev/null
cmake --build "$dir" -j"$jobs" > /dev/null
echo "pgo.sh: built $dir from the profile"
"$dir/tools/bench" | tail -n 3
