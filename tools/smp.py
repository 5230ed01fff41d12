#!/usr/bin/env python3
"""Time to depth with several thread counts, side by side.

    tools/smp.py path/to/chess [--depth 14] [--threads 1,4,8] [--hash 256] [--verbose]

Drives `chess uci` on six middlegame positions: for each thread count, a
fresh engine (Clear Hash before each position) searches every position to
the depth and the script prints the wall time, the total nodes and the NPS
per count, and the speed-up against the first count.
"""
import argparse
import subprocess
import time

POSITIONS = [
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9",
    "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP1B2/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
    "r1bqr1k1/ppp2pbp/2np1np1/4p3/2P5/2NP1NP1/PP2PPBP/R1BQ1RK1 w - - 0 9",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2NB4/PPP1Q1PP/2KR3R w - - 0 13",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11",
    "r3k2r/pp1n1ppp/2pbpn2/q7/2BP4/2N1PN2/PP1B1PPP/R2QK2R w KQkq - 0 10",
]


def run(engine, threads, depth, hash_mb, verbose):
    p = subprocess.Popen([engine, "uci"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def wait_for(prefix):
        last = None
        for line in p.stdout:
            if line.startswith("info") and " nodes " in line:
                last = line
            if line.startswith(prefix):
                return last
        raise RuntimeError("engine ended early")

    send("uci")
    wait_for("uciok")
    send(f"setoption name Hash value {hash_mb}")
    send(f"setoption name Threads value {threads}")
    send("isready")
    wait_for("readyok")
    total_time, total_nodes, times = 0.0, 0, []
    for fen in POSITIONS:
        send("setoption name Clear Hash")
        send("position fen " + fen)
        send("isready")
        wait_for("readyok")
        start = time.monotonic()
        send(f"go depth {depth}")
        info = wait_for("bestmove")
        elapsed = time.monotonic() - start
        fields = info.split()
        total_nodes += int(fields[fields.index("nodes") + 1])
        total_time += elapsed
        times.append(elapsed)
        if verbose:
            print(f"  threads {threads}: {elapsed:.1f} s  {fen}", flush=True)
    send("quit")
    p.wait()
    return total_time, total_nodes, times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--depth", type=int, default=14)
    ap.add_argument("--threads", default="1,4,8")
    ap.add_argument("--hash", type=int, default=256)
    ap.add_argument("--verbose", action="store_true", help="print each position's time as it is measured")
    args = ap.parse_args()
    base = None
    print(f"depth {args.depth}, {len(POSITIONS)} positions, Hash {args.hash}")
    print(f"{'threads':>7} {'time s':>8} {'nodes':>12} {'nps':>10} {'speed-up':>8}  per position (s)")
    for t in [int(x) for x in args.threads.split(",")]:
        secs, nodes, times = run(args.engine, t, args.depth, args.hash, args.verbose)
        base = base or secs
        per = " ".join(f"{x:.1f}" for x in times)
        print(f"{t:>7} {secs:>8.1f} {nodes:>12} {nodes / secs:>10.0f} {base / secs:>7.2f}x  {per}", flush=True)


if __name__ == "__main__":
    main()
