#!/usr/bin/env bash
# A person's session with the window under a real X server, for checking by
# hand (not part of the test command): Xvfb on display :99 and xdotool open
# the strength list at a first run's choice and pick its weakest level, play
# a hint, a move against the computer, a whole game between two people by
# clicks with a promotion through the picture chooser and a mate, a PGN save
# and reload and a second save, a draw claimed after a repetition, an
# analysis with three lines, a position set up in the editor, game 7 of a
# 20-game annotated file (tools/annotated-games.sh) with a step into its
# variation, saved and checked by pgn-extract, then looked at again (the
# variation, an analysis) and saved unchanged, the analysis board on a file
# of ten games (a nested variation browsed into and out of, a line promoted
# and one deleted, the engine's line at move 10 added, a comment, saved and
# compared; an engine game annotated), and a game of the computer against
# itself at Elo 1000 paused and resumed (the layout's pictures are
# tools/layout-screenshots.sh's). The
# window keeps its settings in the output directory. Afterwards: the
# screenshots, the two PGN files, and the program's standard error, which
# must be empty.
# Needs: xvfb xdotool x11-apps imagemagick python3-pil pgn-extract (apt-get install -y ...).
# Usage: [XVFB_DISPLAY=:n] tools/gui-xdotool.sh [chess binary] [output directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(readlink -f "${1:-build/full/chess}")
out=$(readlink -f "${2:-$(mktemp -d)}")
. "$root/tools/xvfb-session.sh"
xvfb_session "$out" "${XVFB_DISPLAY:-:99}" # another free display when :99 is taken
# Quick replies from the computer, and the window at its natural size.
printf '[General]\nthinkingTime=1\nanimate=true\n' >"$out/config/Quorvex/Quorvex.conf"
# The annotated file, made before the window starts (it plays engine games).
"$(dirname "$0")/annotated-games.sh" "$bin" "$out/annotated.pgn"
"$bin" gui 2>"$out/stderr.txt" &
app=$!
wid=$(xdotool search --sync --name '^Quorvex$' | head -1)
sleep 1
xdotool windowfocus --sync "$wid"

# The screen, with every window of the program taken on its own and laid on
# top: Xvfb's root image shows windows mapped after the first one black.
shot() {
  local f="$out/$1.png" w
  xwd -root -silent | /usr/bin/convert xwd:- "$f"
  for w in $(xdotool search --onlyvisible --pid "$app" '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -gt 1 ] || continue
    xwd -id "$w" -silent | /usr/bin/convert xwd:- "$out/part.png" 2>/dev/null || continue
    /usr/bin/convert "$f" "$out/part.png" -geometry "+$X+$Y" -composite "$f"
  done
  rm -f "$out/part.png"
}

# The main window alone, as docs show it.
winshot() { xwd -id "$wid" -silent | /usr/bin/convert xwd:- "$out/$1.png"; }

# The board: in the window, the longest run of black pixels on a row is the
# frame's top. Looked up again before each part, should the layout move it.
locate() {
  xwd -id "$wid" -silent | /usr/bin/convert xwd:- "$out/window.png"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  read -r bx by sq < <(/usr/bin/python3 - "$out/window.png" "$X" "$Y" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
best = (0, 0, 0)
for y in range(h):
    run = 0
    for x in range(w):
        if px[x, y] == (0, 0, 0):
            run += 1
            if run > best[0]:
                best = (run, x - run + 1, y)
        else:
            run = 0
side, left, top = best
inner = side - 2
sq = (inner - 4) // 8
x0 = left + 1 + (inner - 8 * sq) // 2 + int(sys.argv[2])
y0 = top + 1 + (inner - 8 * sq) // 2 + int(sys.argv[3])
print(x0, y0, sq)
PY
  )
  echo "board at $bx,$by, squares of $sq pixels"
}
shot start
locate

# Centre of a square, seen from white's side.
at() {
  local f=$(( $(printf '%d' "'${1:0:1}") - 97 )) r=$(( ${1:1:1} - 1 ))
  echo $(( bx + f * sq + sq / 2 )) $(( by + (7 - r) * sq + sq / 2 ))
}
click() { read -r x y < <(at "$1"); xdotool mousemove "$x" "$y" click 1; sleep 0.25; }
move() { click "$1"; click "$2"; }
key() { xdotool windowfocus --sync "$wid"; xdotool key --clearmodifiers "$@"; sleep 0.5; }
type_path() { sleep 1; xdotool key ctrl+a; xdotool type --delay 20 "$1"; xdotool key Return; sleep 1; }
alive() { kill -0 "$app" || { echo "the program has ended"; exit 1; }; }

# The strength list, opened from the keyboard (Alt+S, F4) at a first run's
# choice; then its weakest level, for quick replies.
key alt+s
xdotool key F4
sleep 1
shot strength
xdotool key End Return
sleep 0.5

# Against the computer: a hint, then the person's move and the reply.
key ctrl+h
sleep 1.5
shot hint
move e2 e4
sleep 1.5
shot reply
alive

# Two people: a whole game by clicks, with 5. bxa8=N through the chooser.
key ctrl+shift+n
xdotool key Down Down Return
sleep 0.5
locate
for m in a2:a4 b7:b5 a4:b5 a7:a6 b5:a6 c8:b7 a6:b7 b8:c6; do move "${m%:*}" "${m#*:}"; done
move b7 a8
sleep 1.5
shot chooser
read -r x y < <(at a8)
xdotool mousemove "$x" $(( y + 3 * sq )) click 1 # the knight, fourth from the top
sleep 0.3
for m in f7:f6 e2:e3 g7:g5 d1:h5; do move "${m%:*}" "${m#*:}"; done
sleep 1.5
shot mate
alive

# PGN: save, a new game, load, save again.
key ctrl+s
type_path "$out/game1.pgn"
key ctrl+n
key ctrl+o
type_path "$out/game1.pgn"
shot loaded
key ctrl+s
type_path "$out/game2.pgn"
shot saved
alive

# A repetition, and the claim through the menu.
key ctrl+n
locate
for i in 1 2; do
  for m in g1:f3 g8:f6 f3:g1 f6:g8; do move "${m%:*}" "${m#*:}"; done
done
key alt+m
xdotool key c
sleep 1.5
shot claimed
alive

# Analysis with three lines (the default), then left again.
key ctrl+n
key ctrl+a
sleep 4
shot analysis
key ctrl+a
alive

# The editor: the start position without White's queen's knight, dragged
# off the board. Its board is found by its square colours.
key ctrl+shift+e
sleep 1
ed=$(xdotool search --sync --onlyvisible --name '^Set up a position$' | head -1)
xwd -id "$ed" -silent | /usr/bin/convert xwd:- "$out/editor.png"
eval "$(xdotool getwindowgeometry --shell "$ed")"
read -r ex ey esq < <(/usr/bin/python3 - "$out/editor.png" "$X" "$Y" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
px = img.load()
w, h = img.size
xs, ys = [], []
for y in range(h):
    for x in range(w):
        if px[x, y] in ((240, 217, 181), (181, 136, 99)):
            xs.append(x); ys.append(y)
left, top, right = min(xs), min(ys), max(xs)
print(left + int(sys.argv[2]), top + int(sys.argv[3]), (right - left + 1) // 8)
PY
)
read -r kx ky < <(echo $(( ex + 1 * esq + esq / 2 )) $(( ey + 7 * esq + esq / 2 )))
xdotool mousemove "$kx" "$ky" mousedown 1 mousemove $(( kx - 3 * esq )) "$ky" mouseup 1 # b1 off the board
sleep 0.3
xdotool key Return # the default button, OK
sleep 1
shot editor
alive

# Game 7 of the annotated file, into its variation, saved and checked.
key ctrl+o
type_path "$out/annotated.pgn"
sleep 1
xdotool type --delay 20 "seven"
xdotool key Return
sleep 1
key Home
key Right
key Right
key ctrl+Down
sleep 0.5
shot variation
key ctrl+s
type_path "$out/game7.pgn"
shot game7
/usr/games/pgn-extract -s "$out/game7.pgn" -o "$out/game7-check.pgn" 2>"$out/game7-check.txt" || true
echo "pgn-extract on game 7: $(wc -c <"$out/game7-check.txt") bytes of complaints"
grep -q "waiting move" "$out/game7.pgn" && echo "game 7 keeps its notes"
# Looking never edits it: the variation again and a step in it, an analysis
# there and back at the end; saved again, the file is the same.
key ctrl+Down
key Right
key ctrl+a
sleep 2
shot sideline
key ctrl+a
key End
key ctrl+s
type_path "$out/game7b.pgn"
cmp -s "$out/game7.pgn" "$out/game7b.pgn" && echo "game 7 unchanged by looking" || echo "game 7 CHANGED by looking"
alive

# The analysis board, on a file of ten games of the kinds analysts keep
# (comments, glyphs, nested variations, clocks, evals, engine games): the
# club game's nested variation browsed into and out of, a line promoted
# and one deleted inside it, the engine's best line at move 10 added as a
# variation, a comment; saved, checked by pgn-extract, and compared with
# the game as it was read (analysis-diff.txt: only those edits). Then an
# engine game annotated at half a second a move, its graph shown, saved
# and checked.
cat "$root/tests/data/annotated-games.pgn" >"$out/ten.pgn"
/usr/bin/python3 - "$root/docs/annotate-games.pgn" >>"$out/ten.pgn" <<'PY'
import re, sys
games = [g for g in re.split(r'\n(?=\[Event )', open(sys.argv[1]).read()) if g.strip()]
print("\n" + "\n\n".join(g.strip() for g in games[:7]))
PY
key ctrl+o
type_path "$out/ten.pgn"
sleep 1
xdotool type --delay 20 "Utrecht"
xdotool key Return
sleep 1
key Home
for _ in 1 2 3 4 5; do key Right; done # 3. Bb5
key ctrl+Down                           # 3. Bc4, the line beside it
key Right                               # 3... Bc5
key ctrl+Down                           # 3... Nf6, a line inside the line
for _ in 1 2 3 4; do key Right; done    # 4. Ng5 d5 5. exd5 Na5
key ctrl+Down                           # 5... Nxd5, three levels deep
sleep 0.5
shot nested
key End # out again: the game's last move
shot outofline
# Inside the 3. Bc4 line: 3... Nf6 promoted above 3... Bc5, then the
# 5... Nxd5 line deleted.
key Home
for _ in 1 2 3 4 5; do key Right; done
key ctrl+Down
key Right
key ctrl+Down
key ctrl+alt+Up
for _ in 1 2 3 4; do key Right; done
key ctrl+Down
key ctrl+shift+Delete
shot edited
# The engine's best line after 9... Qxf4, added as a variation of 10. Ne5+.
key Home
for _ in $(seq 18); do key Right; done
key ctrl+a
sleep 4
key ctrl+alt+l
key ctrl+a
shot engineline
# A comment after the last move, added to the one it has.
key End
key ctrl+alt+c
sleep 0.5
xdotool type --delay 20 " Quorvex agrees."
xdotool key ctrl+Return
sleep 0.5
shot notation
winshot window-notation
key ctrl+s
type_path "$out/analysis.pgn"
/usr/games/pgn-extract -s "$out/analysis.pgn" -o /dev/null 2>"$out/analysis-check.txt" || true
echo "pgn-extract on the analysed file: $(wc -c <"$out/analysis-check.txt") bytes of complaints"
/usr/games/pgn-extract -s -w 1000 --selectonly 1 "$out/ten.pgn" -o "$out/ten-norm.pgn" 2>/dev/null || true
/usr/games/pgn-extract -s -w 1000 "$out/analysis.pgn" -o "$out/analysis-norm.pgn" 2>/dev/null || true
diff "$out/ten-norm.pgn" "$out/analysis-norm.pgn" >"$out/analysis-diff.txt" || true
echo "the edits, as pgn-extract writes both files: $(grep -c '^[<>]' "$out/analysis-diff.txt") lines differ (analysis-diff.txt)"
alive

# An engine game of the file annotated, half a second a move.
key ctrl+l
sleep 1
xdotool type --delay 20 "GNU"
xdotool key Return
sleep 1
key ctrl+shift+a
sleep 1
xdotool key ctrl+a
xdotool type --delay 20 "0.5"
xdotool key Return
# The progress window comes, then goes when the game is done (136
# positions); the summary's message box is closed.
for _ in $(seq 20); do
  xdotool search --onlyvisible --name '^Annotating$' >/dev/null 2>&1 && break
  sleep 0.25
done
for _ in $(seq 900); do
  xdotool search --onlyvisible --name '^Annotating$' >/dev/null 2>&1 || break
  sleep 0.5
done
sleep 1
shot summary
box=$(xdotool search --onlyvisible --name '^Annotation$' | head -1 || true)
[ -n "$box" ] && xdotool windowfocus --sync "$box" key Return
sleep 0.5
key Home
shot annotated
winshot window-annotated
key ctrl+s
type_path "$out/annotated-game.pgn"
/usr/games/pgn-extract -s "$out/annotated-game.pgn" -o /dev/null 2>"$out/annotated-check.txt" || true
echo "pgn-extract on the annotated file: $(wc -c <"$out/annotated-check.txt") bytes of complaints"
echo "evals in the annotated game: $(grep -o '%eval' "$out/annotated-game.pgn" | wc -l)"
alive

# The computer against itself at Elo 1000, a second a move; paused, resumed.
key ctrl+shift+n
xdotool key Down Down Down Return
sleep 4
shot watching
key ctrl+p
sleep 0.5
shot paused1
sleep 2
shot paused2
changed=$(/usr/bin/compare -metric AE "$out/paused1.png" "$out/paused2.png" /dev/null 2>&1 || true)
echo "paused: $changed pixels changed in two seconds"
key ctrl+p
sleep 3
shot resumed
alive

key ctrl+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then echo "the window did not close"; exit 1; fi
wait "$app" && status=0 || status=$?
app=
echo "exit status $status; standard error: $(wc -c <"$out/stderr.txt") bytes; output in $out"
