#!/usr/bin/env python3
"""Compares the marks of `chess annotate` with Stockfish's own.

Usage: tools/annotate_compare.py GAMES.pgn ANNOTATED.pgn [--movetime MS]
       [--stockfish PATH] [--pgn-extract PATH] [--hash MB]

GAMES.pgn holds the games as played, ANNOTATED.pgn the same games after
`chess annotate`. Stockfish searches every position of each game's main line
for MS milliseconds (one thread) and its moves are judged by the same rule
the annotator uses with its default curve, lichess's: a move loses the drop
in the mover's winning chances wc = 2 / (1 + exp(-0.00368208 cp)) - 1 (mates
+-1) from the position before it to the one after it, nothing when it is
the move Stockfish would play; 0.1 marks ?!, 0.2 ?, 0.3 ??. The table it
prints (Markdown) gives per game and side both engines' marks and how many
moves both marked, and the totals. pgn-extract turns the moves into the
long algebraic form Stockfish reads.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import time

INACCURACY, MISTAKE, BLUNDER = 0.1, 0.2, 0.3
MARKS = {6: "?!", 2: "?", 4: "??"}


def wc(cp):
    return 2.0 / (1.0 + math.exp(-0.00368208 * cp)) - 1.0


def mark_for(loss):
    if loss >= BLUNDER:
        return 4
    if loss >= MISTAKE:
        return 2
    if loss >= INACCURACY:
        return 6
    return 0


def split_games(text):
    games, cur = [], []
    for line in text.splitlines():
        if line.startswith("[Event ") and cur and any(not l.startswith("[") and l.strip() for l in cur):
            games.append("\n".join(cur))
            cur = []
        cur.append(line)
    if cur and any(l.strip() for l in cur):
        games.append("\n".join(cur))
    return games


def tags_and_moves(game):
    tags = dict(re.findall(r'^\[(\w+) "(.*)"\]$', game, re.M))
    body = "\n".join(l for l in game.splitlines() if not l.startswith("["))
    return tags, body


def main_line_tokens(body):
    """The main line's moves with the glyphs after each, variations and
    comments skipped."""
    moves = []  # [san, [nags]]
    depth = 0
    i = 0
    while i < len(body):
        c = body[i]
        if c == "{":
            i = body.index("}", i) + 1
            continue
        if c == ";":
            j = body.find("\n", i)
            i = len(body) if j < 0 else j
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif not c.isspace():
            j = i
            while j < len(body) and not body[j].isspace() and body[j] not in "(){};":
                j += 1
            tok = body[i:j]
            i = j
            if depth == 0:
                if tok.startswith("$"):
                    if moves:
                        moves[-1][1].append(int(tok[1:]))
                elif re.fullmatch(r"\d+\.+", tok) or tok in ("1-0", "0-1", "1/2-1/2", "*"):
                    pass
                else:
                    tok = re.sub(r"^\d+\.+", "", tok)
                    if tok:
                        moves.append([tok, []])
            continue
        i += 1
    return moves


class Stockfish:
    def __init__(self, path, hash_mb):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name Threads value 1")
        self.send(f"setoption name Hash value {hash_mb}")
        self.send("isready")
        self.wait("readyok")

    def send(self, s):
        self.p.stdin.write(s + "\n")

    def wait(self, word):
        while True:
            line = self.p.stdout.readline()
            if not line:
                sys.exit("stockfish ended")
            if line.split()[:1] == [word]:
                return line

    def new_game(self):
        self.send("ucinewgame")
        self.send("isready")
        self.wait("readyok")

    def judge(self, fen, moves, movetime):
        pos = f"position fen {fen}" if fen else "position startpos"
        if moves:
            pos += " moves " + " ".join(moves)
        self.send(pos)
        self.send(f"go movetime {movetime}")
        score = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                sys.exit("stockfish ended")
            w = line.split()
            if w[:1] == ["info"] and "score" in w:
                k = w.index("score")
                if w[k + 2 : k + 3] in (["lowerbound"], ["upperbound"]):
                    continue
                score = ("mate", int(w[k + 2])) if w[k + 1] == "mate" else ("cp", int(w[k + 2]))
            if w[:1] == ["bestmove"]:
                return score, w[1] if len(w) > 1 else None


def chances(score):
    kind, v = score
    if kind == "mate":
        return 1.0 if v > 0 else -1.0
    return wc(v)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("games")
    ap.add_argument("annotated")
    ap.add_argument("--movetime", type=int, default=1000)
    ap.add_argument("--stockfish", default="stockfish")
    ap.add_argument("--pgn-extract", default="pgn-extract")
    ap.add_argument("--hash", type=int, default=64)
    a = ap.parse_args()

    lalg = subprocess.run(
        [a.pgn_extract, "-Wlalg", "--nocomments", "--novars", "--nonags", "-s", "-w10000", a.games],
        capture_output=True, text=True, check=True).stdout
    played = split_games(lalg)
    sf = Stockfish(a.stockfish, a.hash)
    # Stockfish first: the annotated file is read once it has searched (and
    # once it exists), so both may run at the same time.
    judged = []
    for pg in played:
        tags, body = tags_and_moves(pg)
        uci = [re.sub(r"[+#]", "", san).lower() for san, _ in main_line_tokens(body)]
        fen = tags.get("FEN")
        sf.new_game()
        verdicts = [sf.judge(fen, uci[:k], a.movetime) for k in range(len(uci) + 1)]
        stock = []
        for k, move in enumerate(uci):
            # At a game's end Stockfish says "mate 0" (mated) or "cp 0".
            (before, best), (after, _) = verdicts[k], verdicts[k + 1]
            if before is None or after is None or best == move:
                stock.append(0)
                continue
            stock.append(mark_for(max(0.0, chances(before) + chances(after))))
        judged.append((tags, uci, stock, not fen or fen.split()[1] == "w"))
    sf.send("quit")

    while not os.path.exists(a.annotated):  # `chess annotate` still at work
        time.sleep(5)
    annotated = split_games(open(a.annotated, encoding="utf-8").read())
    if len(played) != len(annotated):
        sys.exit(f"{len(played)} games played but {len(annotated)} annotated")
    print("| game | side | Quorvex ?! / ? / ?? | Stockfish ?! / ? / ?? | marked by both | same mark |")
    print("|---|---|---:|---:|---:|---:|")
    totals = {}
    for g, ((tags, uci, stock, white_first), ag) in enumerate(zip(judged, annotated), 1):
        _, abody = tags_and_moves(ag)
        quorvex = [max([n for n in nags if n in MARKS] or [0]) for _, nags in main_line_tokens(abody)]
        if len(quorvex) != len(uci):
            sys.exit(f"game {g}: {len(uci)} moves played, {len(quorvex)} annotated")
        for side, parity in (("White", 0 if white_first else 1), ("Black", 1 if white_first else 0)):
            q = [quorvex[k] for k in range(parity, len(uci), 2)]
            s = [stock[k] for k in range(parity, len(uci), 2)]
            qc = [q.count(m) for m in (6, 2, 4)]
            sc = [s.count(m) for m in (6, 2, 4)]
            both = sum(1 for x, y in zip(q, s) if x and y)
            same = sum(1 for x, y in zip(q, s) if x and x == y)
            t = totals.setdefault(side, [[0] * 3, [0] * 3, 0, 0])
            t[0] = [x + y for x, y in zip(t[0], qc)]
            t[1] = [x + y for x, y in zip(t[1], sc)]
            t[2] += both
            t[3] += same
            name = tags.get(side, "?")
            print(f"| {g} | {side} ({name}) | {' / '.join(map(str, qc))} | {' / '.join(map(str, sc))} | {both} | {same} |")
    for side, (qc, sc, both, same) in totals.items():
        print(f"| all | {side} | {' / '.join(map(str, qc))} | {' / '.join(map(str, sc))} | {both} | {same} |")


if __name__ == "__main__":
    main()
