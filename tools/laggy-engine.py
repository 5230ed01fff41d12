#!/usr/bin/env python3
"""Runs a UCI engine behind a simulated lag, for time-control tests.

Every line the engine writes reaches our standard output DELAY ms after the
engine wrote it, in order (a fixed latency, as over a slow pipe or network,
not a limit on throughput); what we read is passed on at once. A match
program then sees each "bestmove" late and charges the delay to the
engine's clock, which is what the "Move Overhead" option is there for.

    tools/laggy-engine.py --delay-ms 30 -- build/full/chess uci

In cutechess-cli: -engine cmd=tools/laggy-engine.py arg=--delay-ms arg=30
arg=-- arg=/path/to/chess arg=uci option."Move Overhead"=50
"""

import argparse
import io
import os
import queue
import subprocess
import sys
import threading
import time


def relay_input(engine):
    """Our standard input to the engine's, line by line, as it comes."""
    try:
        for line in sys.stdin.buffer:
            engine.stdin.write(line)
            engine.stdin.flush()
    except (BrokenPipeError, OSError):
        pass
    finally:
        try:
            engine.stdin.close()
        except OSError:
            pass


def read_output(engine, lines):
    """Stamps each engine line with the time it was written."""
    for line in io.BufferedReader(engine.stdout):
        lines.put((time.monotonic(), line))
    lines.put((time.monotonic(), None))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--delay-ms", type=float, default=30.0, help="latency added to each output line")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- then the engine command")
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no engine command given")
    delay = args.delay_ms / 1000.0

    engine = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    lines = queue.Queue()
    threading.Thread(target=relay_input, args=(engine,), daemon=True).start()
    threading.Thread(target=read_output, args=(engine, lines), daemon=True).start()

    out = sys.stdout.buffer
    while True:
        written, line = lines.get()
        wait = written + delay - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        if line is None:
            break
        try:
            out.write(line)
            out.flush()
        except BrokenPipeError:
            break
    engine.wait()
    return engine.returncode


if __name__ == "__main__":
    status = main()
    # The input thread may still be blocked reading: leave without the
    # interpreter's shutdown, which would wait for it.
    sys.stdout.flush()
    os._exit(status)
