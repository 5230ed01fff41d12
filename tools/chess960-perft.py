#!/usr/bin/env python3
"""Cross-checks Quorvex's Chess960 move generation against another engine.

Both engines are asked over UCI, with UCI_Chess960 on, for "go perft N" of
the same positions: the 960 numbered start positions, and positions reached
from random start positions by random legal moves. Every count must agree.

    tools/chess960-perft.py --engine build/full/chess --depth 4
    tools/chess960-perft.py --deep 20 --random 200 --seed 7
    tools/chess960-perft.py --only 0,518,959 --depth 5
    tools/chess960-perft.py --only "" --fen "4k3/8/8/8/8/8/8/rRK5 w B - 0 1"

The oracle defaults to Stockfish (Debian package stockfish, installed by
scripts/deps.sh oracles); it also gives the random positions' FEN ("d").
--table prints the compared positions and counts as C++ initialisers.
"""

import argparse
import random
import shutil
import subprocess
import sys
import time


def back_rank(number):
    """The Scharnagl numbering: bishops, queen, knights, then R K R."""
    rank = [None] * 8
    n = number
    rank[2 * (n % 4) + 1] = "B"
    n //= 4
    rank[2 * (n % 4)] = "B"
    n //= 4

    def put(index, piece):
        empty = [i for i, c in enumerate(rank) if c is None]
        rank[empty[index]] = piece

    put(n % 6, "Q")
    n //= 6
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    put(knights[1], "N")
    put(knights[0], "N")
    for piece in "RKR":
        put(0, piece)
    return "".join(rank)


def start_fen(number):
    white = back_rank(number)
    return f"{white.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white} w KQkq - 0 1"


class Uci:
    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError(f"engine ended while waiting for {prefix!r}")
            line = line.strip()
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def position(self, fen, moves=()):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))

    def divide(self, depth):
        """The root moves with their counts, and the total."""
        self.send(f"go perft {depth}")
        lines = self.until("Nodes searched")
        moves = {}
        for line in lines:
            head, sep, tail = line.partition(": ")
            if sep and head != "Nodes searched" and tail.isdigit():
                moves[head] = int(tail)
        return moves, int(lines[-1].split(":")[1])

    def fen(self):
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no Fen: line from the oracle")

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def random_positions(oracle, count, rng):
    """FENs reached from random start positions by 4 to 60 random legal plies."""
    fens = []
    while len(fens) < count:
        start = start_fen(rng.randrange(960))
        moves = []
        for _ in range(rng.randint(4, 60)):
            oracle.position(start, moves)
            legal, _ = oracle.divide(1)
            if not legal:
                break
            moves.append(rng.choice(sorted(legal)))
        oracle.position(start, moves)
        legal, _ = oracle.divide(1)
        if legal:  # keep positions with something to count
            fens.append(oracle.fen())
    return fens


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="build/full/chess", help="Quorvex binary")
    parser.add_argument("--oracle", default=shutil.which("stockfish") or "/usr/games/stockfish")
    parser.add_argument("--depth", type=int, default=4, help="depths 1..N for every start position")
    parser.add_argument("--deep", type=int, default=0, help="also depth N+1 for this many start positions")
    parser.add_argument("--only", default=None, help="comma-separated start numbers instead of all 960")
    parser.add_argument("--fen", action="append", default=[], help="a position of your own (repeatable)")
    parser.add_argument("--random", type=int, default=0, help="random positions by random play")
    parser.add_argument("--random-depth", type=int, default=4)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--table", action="store_true", help="print C++ table rows of what was compared")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    ours = Uci([args.engine, "uci"])
    oracle = Uci([args.oracle])
    numbers = list(range(960)) if args.only is None else [int(x) for x in args.only.split(",") if x]
    jobs = [(f"start {n}", start_fen(n), d) for n in numbers for d in range(1, args.depth + 1)]
    for n in rng.sample(numbers, min(args.deep, len(numbers))):
        jobs.append((f"start {n}", start_fen(n), args.depth + 1))
    for i, fen in enumerate(args.fen):
        jobs += [(f"fen {i}", fen, d) for d in range(1, args.depth + 1)]
    if args.random:
        for i, fen in enumerate(random_positions(oracle, args.random, rng)):
            jobs += [(f"random {i}", fen, d) for d in range(1, args.random_depth + 1)]

    t0 = time.time()
    mismatches = 0
    nodes = 0
    positions = set()
    for name, fen, depth in jobs:
        ours.position(fen)
        our_moves, our_total = ours.divide(depth)
        oracle.position(fen)
        their_moves, their_total = oracle.divide(depth)
        positions.add(fen)
        nodes += their_total
        if our_total != their_total or our_moves != their_moves:
            mismatches += 1
            diff = sorted(set(our_moves.items()) ^ set(their_moves.items()))
            print(f"MISMATCH {name} depth {depth}: ours {our_total}, oracle {their_total}: {fen}")
            print(f"  differing root moves: {diff[:12]}")
        if args.table:
            print(f'    {{"{fen}", {depth}, {their_total}ULL}},')
    ours.close()
    oracle.close()
    print(
        f"{len(jobs)} counts over {len(positions)} positions, {nodes} nodes, "
        f"{mismatches} mismatches, {time.time() - t0:.0f} s"
    )
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
