#!/usr/bin/env bash
# Self-play soak: N games of the engine against itself through two
# "chess uci" processes per game, the program built with AddressSanitizer,
# UndefinedBehaviorSanitizer and leak checking (console build), refereed by
# tools/soak.cpp. Reports games, moves, crashes, illegal moves and leaks.
# Usage: scripts/soak.sh [games, default 200] [parallel games, default 2]
#   SOAK_TIME / SOAK_INC: clock and increment in ms (default 3000 / 30)
#   SOAK_THREADS: search threads of each engine (default 1)
#   SOAK_SEARCH: classic or strong, the engines' Search option (default: left alone)
#   SOAK_REFEREE: another engine to replay each game on (default stockfish
#   when installed)
set -euo pipefail
cd "$(dirname "$0")/.."
games=${1:-200}
parallel=${2:-2}
dir=build/soak
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_GUI=OFF -DQUORVEX_SANITIZE=ON > /dev/null
cmake --build "$dir" -j4 --target chess soak
referee=${SOAK_REFEREE-}
if [ -z "${SOAK_REFEREE+x}" ] && [ -x /usr/games/stockfish ]; then referee=/usr/games/stockfish; fi
args=(--engine "$dir/chess" --games "$games" --parallel "$parallel"
      --time "${SOAK_TIME:-3000}" --inc "${SOAK_INC:-30}" --logdir "$dir/logs" --seed "${SOAK_SEED:-1}" --threads "${SOAK_THREADS:-1}")
[ -n "$referee" ] && args+=(--referee "$referee")
[ -n "${SOAK_SEARCH:-}" ] && args+=(--search "$SOAK_SEARCH")
# The driver itself is also sanitized; its children get leak checking.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$dir/tools/soak" "${args[@]}"
