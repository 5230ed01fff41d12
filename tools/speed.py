#!/usr/bin/env python3
"""Speed figures of Quorvex, beside two peer engines where there is one.

  search: "chess uci" and Glaurung 2.2, each with Hash 16 MB, "go movetime
          MS" on the same positions, Glaurung on one thread like Quorvex; the nodes per second are those of each
          engine's last "info ... nodes N ... time T" line (nodes * 1000 / T).
  perft:  tools/perft --bench and Stockfish's "go perft" on the five perft
          positions of tools/perft, at the same depths.

  startup: time from starting the console until its first prompt, and the
          book parse time it reports (best of several starts).
  memory: peak resident memory of the console after one 10 s search and of
          "chess uci" with the default Hash after a 10 s search.

Usage: tools/speed.py [--chess BIN] [--perft BIN] [--ms 3000] [--repeat N] [--cpu K]
                      [--hash MB] [--before BIN [--before-hash MB]]
                      [--only search|perft|startup|memory]
Engines are looked up in /usr/games (Debian packages glaurung, stockfish).
"""
import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

SEARCH_POSITIONS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
    ("italian", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("middlegame", "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9"),
    ("rook ending", "4r1k1/1p3ppp/p1p5/2P5/1P1Rr3/P3P1P1/5P1P/3R2K1 b - - 0 1"),
    ("pawn race", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
]

# The positions and depths of "perft --bench".
PERFT_POSITIONS = [
    ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6),
    ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5),
    ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5),
]


class Engine:
    def __init__(self, argv):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine closed its output")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=10)
        except Exception:
            self.p.kill()


def search_nps(argv, fen, ms, options=(), hash_mb=16):
    e = Engine(argv)
    e.send("uci")
    e.until("uciok")
    e.send("setoption name Hash value %d" % hash_mb)
    for o in options:
        e.send("setoption name " + o)
    e.send("isready")
    e.until("readyok")
    e.send("ucinewgame")
    e.send("position fen " + fen)
    e.send("isready")
    e.until("readyok")
    e.send("go movetime %d" % ms)
    lines = e.until("bestmove")
    e.close()
    nodes = t = None
    for line in lines:
        mn = re.search(r"\bnodes (\d+)", line)
        mt = re.search(r"\btime (\d+)", line)
        if mn and mt:
            nodes, t = int(mn.group(1)), int(mt.group(1))
    if not nodes or not t:
        raise RuntimeError("no node count from " + argv[0])
    return nodes, t, nodes * 1000 // t


def pinned(argv, args):
    return (["taskset", "-c", str(args.cpu)] if args.cpu is not None else []) + argv


def run_search(args):
    glaurung = "/usr/games/glaurung"
    print("Search: go movetime %d, Hash %d for Quorvex%s and 16 for Glaurung, Glaurung on %d thread(s), best of %d runs each%s"
          % (args.ms, args.hash, " (%d for the build before)" % args.before_hash if args.before else "",
             args.glaurung_threads, args.repeat, "" if args.cpu is None else ", all on CPU %d" % args.cpu))
    # With --before, a second build (at its own Hash) joins the rotation:
    # interleaving all three position by position is what makes a few per
    # cent between two builds visible on a machine whose speed drifts.
    engines = [([args.chess, "uci"], args.hash)]
    if args.before:
        engines.insert(0, ([args.before, "uci"], args.before_hash))
        print("%-12s %12s %12s %12s %7s %7s" % ("position", "before nps", "Quorvex nps", "Glaurung nps",
                                               "before", "ratio"))
    else:
        print("%-12s %12s %12s %7s" % ("position", "Quorvex nps", "Glaurung nps", "ratio"))
    totals = [0.0] * (len(engines) + 1)
    for name, fen in SEARCH_POSITIONS:
        best = [0] * (len(engines) + 1)
        for _ in range(args.repeat):
            for i, (argv, hash_mb) in enumerate(engines):
                best[i] = max(best[i], search_nps(pinned(argv, args), fen, args.ms, hash_mb=hash_mb)[2])
            best[-1] = max(best[-1], search_nps(pinned([glaurung], args), fen, args.ms,
                                                ["Threads value %d" % args.glaurung_threads])[2])
        totals = [t + b for t, b in zip(totals, best)]
        print(search_row(name, best))
    n = len(SEARCH_POSITIONS)
    print(search_row("mean", [t / n for t in totals]))


def search_row(name, nps):
    ratios = " ".join("%7.2f" % (q / nps[-1]) for q in nps[:-1])
    return "%-12s %s %s" % (name, " ".join("%12d" % q for q in nps), ratios)


def stockfish_perft(fen, depth):
    e = Engine(["/usr/games/stockfish"])
    e.send("uci")
    e.until("uciok")
    e.send("position fen " + fen)
    t0 = time.perf_counter()
    e.send("go perft %d" % depth)
    lines = e.until("Nodes searched")
    t = time.perf_counter() - t0
    e.close()
    return int(lines[-1].split(":")[1]), t


def run_perft(args):
    out = subprocess.run([args.perft, "--bench"], capture_output=True, text=True, check=True).stdout
    m = re.search(r"Nodes:\s*(\d+).*?Time:\s*([\d.]+)\s*s", out, re.S)
    if not m:
        print(out)
        raise RuntimeError("unexpected perft --bench output")
    qn, qt = int(m.group(1)), float(m.group(2))
    sn = 0
    st = 0.0
    for fen, depth in PERFT_POSITIONS:
        n, t = stockfish_perft(fen, depth)
        sn += n
        st += t
    print("Perft: the five positions of perft --bench")
    print("%-10s %12s %9s %10s" % ("engine", "nodes", "seconds", "Mnps"))
    print("%-10s %12d %9.3f %10.1f" % ("Quorvex", qn, qt, qn / qt / 1e6))
    print("%-10s %12d %9.3f %10.1f" % ("Stockfish", sn, st, sn / st / 1e6))
    print("ratio %.2f%s" % ((qn / qt) / (sn / st), "" if qn == sn else "  (node counts differ!)"))


def run_startup(args, starts=20):
    best = None
    book = ""
    for _ in range(starts):
        t0 = time.perf_counter()
        p = subprocess.Popen([args.chess], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        seen = b""
        while b"Enter move" not in seen:
            chunk = p.stdout.read1(4096)
            if not chunk:
                raise RuntimeError("console ended before its prompt")
            seen += chunk
        t = time.perf_counter() - t0
        p.stdin.write(b"quit\n")
        p.stdin.close()
        p.wait()
        m = re.search(rb"parse time:([\d.]+)", seen)
        if m:
            book = m.group(1).decode()
        best = t if best is None else min(best, t)
    print("Start-up: first console prompt after %.1f ms (best of %d); book parse time %s s"
          % (best * 1000, starts, book or "not reported"))


def peak_rss_kb(argv, script, wait_for, timeout=60):
    """Runs argv, feeds it script, waits for a line containing wait_for and
    returns the process's peak resident memory (VmHWM) in kB at that time."""
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    p.stdin.write(script)
    p.stdin.flush()
    t0 = time.time()
    for line in p.stdout:
        if wait_for in line or time.time() - t0 > timeout:
            break
    with open("/proc/%d/status" % p.pid) as f:
        hwm = int(re.search(r"VmHWM:\s*(\d+)", f.read()).group(1))
    p.stdin.write("quit\n")
    p.stdin.flush()
    p.stdin.close()
    p.wait()
    return hwm


def run_memory(args):
    # The console: the computer (black) answers 1.e4 after thinking 10 s.
    console = peak_rss_kb([args.chess], "book off\ntime 10000\ne4\n", "Enter move (white)", timeout=30)
    uci = peak_rss_kb([args.chess, "uci"], "uci\nisready\nposition startpos\ngo movetime 10000\n",
                      "bestmove", timeout=30)
    print("Memory: peak resident %.1f MB for the console after a 10 s search, "
          "%.1f MB for chess uci (default Hash) after a 10 s search" % (console / 1024, uci / 1024))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--chess", default=os.path.join(ROOT, "build/release/chess"))
    ap.add_argument("--perft", default=os.path.join(ROOT, "build/release/tools/perft"))
    ap.add_argument("--ms", type=int, default=3000)
    ap.add_argument("--hash", type=int, default=16,
                    help="Quorvex's Hash option (older builds gave half the size asked: 8 MB at Hash 16)")
    ap.add_argument("--before", help="an earlier chess binary, interleaved with --chess in the search runs")
    ap.add_argument("--before-hash", type=int, default=16, help="the Hash option for --before")
    # Quorvex searches on one thread; Glaurung would use seven by default.
    ap.add_argument("--glaurung-threads", type=int, default=1)
    ap.add_argument("--repeat", type=int, default=1, help="runs per engine and position; the best counts")
    ap.add_argument("--cpu", type=int, help="pin the engines to this CPU (taskset)")
    ap.add_argument("--only", choices=["search", "perft", "startup", "memory"])
    args = ap.parse_args()
    for name, run in (("search", run_search), ("perft", run_perft), ("startup", run_startup),
                      ("memory", run_memory)):
        if args.only in (None, name):
            run(args)
            sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
