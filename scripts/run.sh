#!/usr/bin/env bash
# Builds the program (installing what is missing) and runs it; arguments are
# passed on. Without "gui" it runs the console build, which carries the
# opening book; "scripts/run.sh gui" runs the full build's window.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "gui" ]; then
  scripts/deps.sh gui
  dir=build/run-full gui=ON
else
  scripts/deps.sh
  dir=build/run-console gui=OFF
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=$gui -DQUORVEX_TESTS=OFF > /dev/null
cmake --build "$dir" -j"$(nproc)" --target chess > /dev/null
exec "$dir/chess" "$@"
