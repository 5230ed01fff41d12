#!/usr/bin/env bash
# Builds the program (installing what is missing) and runs it; arguments are
# passed on. Without "gui" it runs the console build, which carries the
# opening book; "scripts/run.sh gui" runs the full build's window.
# The build's progress goes to standard error, and only while there is
# something to build: standard output is the program's alone, so that
# "scripts/run.sh uci" can be an interface's engine command.
# QUORVEX_RUN_DIR=dir builds there instead of build/run-console (or
# build/run-full).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "gui" ]; then
  scripts/deps.sh gui >&2
  dir=${QUORVEX_RUN_DIR:-build/run-full} gui=ON
else
  scripts/deps.sh >&2
  dir=${QUORVEX_RUN_DIR:-build/run-console} gui=OFF
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  echo "Building in $dir for the first time, which takes a while ..." >&2
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=$gui -DQUORVEX_TESTS=OFF > /dev/null
# Make's lines of work ("[ 42%] Building CXX object ...", "Linking ...")
# are shown; the "Built target" lines of a build with nothing to do are not.
cmake --build "$dir" -j"$(nproc)" --target chess | { grep --line-buffered -v -e 'Built target' -e '^make' || true; } >&2
exec "$dir/chess" "$@"
