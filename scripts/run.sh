#!/usr/bin/env bash
# Builds the full program (installing what is missing) and runs it.
# Arguments are passed on: scripts/run.sh uci, scripts/run.sh gui.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh gui
cmake -S . -B build/full -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF > /dev/null
cmake --build build/full -j"$(nproc)" --target chess > /dev/null
exec build/full/chess "$@"
