#!/usr/bin/env bash
# A file of 20 of Quorvex's own games with notes added by hand, for trying
# the window's game list and variations: cutechess-cli plays the engine
# against itself at Elo levels (so that the games differ), then every game
# gets a comment on its first move and a variation for Black's first move,
# and game 7 the Event "Game seven" to find it by. Output: the PGN file.
# Usage: tools/annotated-games.sh [chess binary] [out.pgn]
#   CUTECHESS=path (default cutechess-cli in ../shared beside the checkout,
#   see docs/strength.md)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(readlink -f "${1:-build/full/chess}")
out=${2:-annotated.pgn}
cutechess=${CUTECHESS:-$root/../shared/tools/cutechess-cli/cutechess-cli}
raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
"$cutechess" -engine name=Quorvex-1000 cmd="$bin" arg=uci option.UCI_LimitStrength=true option.UCI_Elo=1000 \
  -engine name=Quorvex-1400 cmd="$bin" arg=uci option.UCI_LimitStrength=true option.UCI_Elo=1400 \
  -each proto=uci st=0.02 -games 20 -maxmoves 40 -pgnout "$raw" >/dev/null
python3 - "$raw" "$out" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
games = [g for g in re.split(r'\n(?=\[Event )', text) if g.strip()]
notes = ["A quiet start", "The engine likes this", "Played quickly", "A first try"]
out = []
for n, g in enumerate(games, 1):
    head, sep, moves = g.partition("\n\n")
    if n == 7:
        head = re.sub(r'\[Event "[^"]*"\]', '[Event "Game seven"]', head)
    # cutechess-cli's own notes (score/depth time) off; then a comment after
    # White's first move, and a variation for Black's first move (1... h6 is
    # legal after any first move of White's).
    moves = " ".join(re.sub(r"\{[^}]*\}", " ", moves).split())
    moves = re.sub(r"^1\. (\S+) (\S+)",
                   lambda m: "1. %s {%s} %s (1... h6 {a waiting move, by hand})" % (m.group(1), notes[n % 4], m.group(2)),
                   moves, count=1)
    out.append(head + "\n\n" + moves + "\n")
open(sys.argv[2], "w").write("\n".join(out))
print(len(out), "games in", sys.argv[2])
PY
