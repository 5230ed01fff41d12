#!/usr/bin/env bash
# Rebuilds the Polyglot test book of tests/data/polyglot from Quorvex's own
# games: cutechess-cli plays GAMES games at 1+0.01 between two copies of the
# console build (whose built-in book varies the openings), polyglot make-book
# turns the first 40 plies of every game into a book, and polyglot dump-book
# lists its lines for each colour (the listing the reader is checked against).
# Usage: tools/polyglot-testbook.sh path/to/console-build/chess [work dir]
#   GAMES=n (default 60); CUTECHESS=path (default cutechess-cli in ../shared
#   beside the checkout, see docs/strength.md)
set -euo pipefail
engine=$(realpath "$1")
work=${2:-/tmp/quorvex-testbook}
games=${GAMES:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
cutechess=${CUTECHESS:-$root/../shared/tools/cutechess-cli/cutechess-cli}
polyglot=$(command -v polyglot || echo /usr/games/polyglot)
out=$root/tests/data/polyglot
mkdir -p "$work"
cd "$work"
rm -f games.pgn
"$cutechess" -engine name=QA cmd="$engine" arg=uci -engine name=QB cmd="$engine" arg=uci \
  -each proto=uci tc=1+0.01 option.Hash=16 option.OwnBook=true \
  -games "$games" -concurrency 2 -pgnout games.pgn > cutechess.log
# -min-game 1: every move played at least once is in the book (unless it
# only ever lost: polyglot drops moves of weight 0).
"$polyglot" make-book -pgn games.pgn -bin quorvex-games.bin -min-game 1 -max-ply 40 > /dev/null
for colour in white black; do
  "$polyglot" dump-book -bin quorvex-games.bin -color "$colour" -out "dump-$colour.txt" > /dev/null
done
cp quorvex-games.bin dump-white.txt dump-black.txt "$out/"
echo "games: $(grep -c '^\[Result' games.pgn), book entries: $(($(stat -c %s quorvex-games.bin) / 16))"
