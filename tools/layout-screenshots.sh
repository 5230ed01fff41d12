#!/usr/bin/env bash
# The window's layout under a real X server, for the docs (not part of the
# test command): Xvfb and xdotool open a famous short game (Morphy's opera
# game, Paris 1858) in the window, run the analysis with five lines through
# every position so that the score graph fills, stop at move 11, and take
# the window at 1600 x 1000 and at its least size. The window keeps its
# settings in the output directory.
# Needs: xvfb xdotool x11-apps x11-utils imagemagick.
# Usage: [XVFB_DISPLAY=:n] tools/layout-screenshots.sh [chess binary] [output directory]
set -euo pipefail
bin=$(readlink -f "${1:-build/full/chess}")
out=$(readlink -f "${2:-$(mktemp -d)}")
. "$(dirname "$0")/xvfb-session.sh"
xvfb_session "$out" "${XVFB_DISPLAY:-:97}"
printf '[General]\nthinkingTime=1\nanalysisLines=5\nanimate=false\n' >"$out/config/Quorvex/Quorvex.conf"
cat >"$out/opera.pgn" <<'PGN'
[Event "Paris"]
[Site "Paris FRA"]
[Date "1858.??.??"]
[Round "?"]
[White "Morphy, Paul"]
[Black "Duke Karl / Count Isouard"]
[Result "1-0"]
[ECO "C41"]

1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 7. Qb3 Qe7
8. Nc3 c6 9. Bg5 b5 10. Nxb5 cxb5 11. Bxb5+ Nbd7 12. O-O-O Rd8 13. Rxd7 Rxd7
14. Rd1 Qe6 15. Bxd7+ Nxd7 16. Qb8+ Nxb8 17. Rd8# 1-0
PGN
"$bin" gui 2>"$out/stderr.txt" &
app=$!
wid=$(xdotool search --sync --name '^Quorvex$' | head -1)
sleep 1
xdotool windowsize --sync "$wid" 1600 1000 || true
xdotool windowfocus --sync "$wid"
key() { xdotool windowfocus --sync "$wid"; xdotool key --clearmodifiers "$@"; sleep "${pause:-0.5}"; }
shot() { sleep 1; xwd -id "$wid" -silent | /usr/bin/convert xwd:- -strip "$out/$1.png"; }

key ctrl+o
sleep 1
xdotool key ctrl+a
xdotool type --delay 20 "$out/opera.pgn"
xdotool key Return
sleep 2
key ctrl+a
key Home
# Each position analysed for a moment: the graph gets a score for each.
for _ in $(seq 33); do pause=0.7 key Right; done
key Home
for _ in $(seq 21); do pause=0.05 key Right; done
sleep 4
shot layout-1600
# The window's least size, as it asks the window manager for it.
read -r minw minh < <(xprop -id "$wid" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
xdotool windowsize --sync "$wid" "$minw" "$minh" || true
sleep 2
shot layout-min
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "least size ${WIDTH}x${HEIGHT}"
kill "$app"
wait "$app" 2>/dev/null || true
echo "pictures in $out; standard error:"
cat "$out/stderr.txt"
