#!/usr/bin/env bash
# Plays one of Quorvex's strength levels against Stockfish at a UCI_Elo of
# its own, the way the levels were calibrated (docs/performance.md): 60 s +
# 0.6 s a game, one thread and 16 MB each, balanced openings in random
# order, each with both colours. cutechess-cli prints the score and the Elo
# difference with its error bar; the games go to OUT.pgn and the log to
# OUT.log.
#
#   tools/level-match.sh LEVEL STOCKFISH_ELO GAMES [CONCURRENCY] [OUT]
#     LEVEL: a UCI_Elo of Quorvex's, or "full" (the default engine at full
#            strength) or "strong" (the strong search and network at full
#            strength, as the window's Strong engine plays)
#   QUORVEX=path/to/chess (default build/console/chess), STOCKFISH=...,
#   CUTECHESS=..., TC=60+0.6, OPENINGS=...balanced-2000.epd
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
level=$1 sfelo=$2 games=$3 conc=${4:-2} out=${5:-level-$1-vs-sf$2}
root=$(cd "$(dirname "$0")/.." && pwd)
quorvex=$(readlink -f "${QUORVEX:-$root/build/console/chess}")
stockfish=${STOCKFISH:-$(PATH=$PATH:/usr/games command -v stockfish)}
cutechess=${CUTECHESS:-$root/../shared/tools/cutechess-cli/cutechess-cli}
openings=${OPENINGS:-$root/../shared/openings/balanced-2000.epd}
tc=${TC:-60+0.6}
case $level in
  full) qopts=() ;;
  strong) qopts=(option.Search=Strong option.Evaluation=Neural) ;;
  *) qopts=(option.UCI_LimitStrength=true option.UCI_Elo="$level") ;;
esac
"$cutechess" \
  -engine name="Quorvex-$level" cmd="$quorvex" arg=uci "${qopts[@]}" \
  -engine name="Stockfish-$sfelo" cmd="$stockfish" option.UCI_LimitStrength=true option.UCI_Elo="$sfelo" \
  -each proto=uci tc="$tc" option.Hash=16 option.Threads=1 \
  -openings file="$openings" format=epd order=random \
  -games 2 -rounds $(((games + 1) / 2)) -repeat -concurrency "$conc" \
  -recover -pgnout "$out.pgn" > "$out.log" 2>&1
grep -E "^(Score of|Elo difference)" "$out.log" | tail -n 2
