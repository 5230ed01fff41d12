#!/usr/bin/env python3
"""SPSA tuning of the tuning build's search constants through cutechess-cli.

    tools/spsa/spsa.py --engine build/tune/quorvex --params tools/spsa/search.params \\
        --iterations 200 --pairs 8 --tc 2+0.02 --concurrency 3 \\
        --state spsa-state.json --log spsa.log

Each iteration draws a random +-1 per parameter (delta), plays a batch of
game pairs (the same opening with both colours) between the engine set to
theta + c_k * delta and the same engine set to theta - c_k * delta (both
rounded to integers and clamped to the bounds), and moves theta by
a_k / c_k * (wins - losses of theta+) * delta.

The gain sequences are the published ones: a_k = a / (A + k + 1)^0.602,
c_k = c / (k + 1)^0.101, with k the game pairs played before the step and
A a tenth of all the pairs of the run, c chosen so that the last pair's c_k
is the parameter's c_end and a so that its a_k is r_end * c_end^2. An
iteration of P pairs thus counts as P steps of the per-pair sequence, so
c_end and r_end mean what they mean in other SPSA setups for chess engines.

The params file has one parameter a line, "NAME, start, min, max, c_end,
r_end" (commas or blanks between the fields; an optional type field "int"
or "float" after the name is accepted and ignored; "#" starts a comment).
NAME is the UCI option of the tuning build.

The state file (JSON, replaced atomically after every iteration) holds
theta, the iterations done and the seed; the random numbers of an
iteration depend only on the seed and the iteration, so a run stopped at
any moment and started again with the same arguments goes on exactly as
if it had never stopped (an iteration cut short is played again). The log
gets one line an iteration. --dry-run prints the first iteration's
cutechess-cli command and changes nothing.
"""
import argparse
import json
import math
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile

ALPHA = 0.602
GAMMA = 0.101
STATE_VERSION = 1


class Param:
    def __init__(self, name, start, low, high, c_end, r_end):
        if not low <= start <= high:
            raise ValueError("%s: start %g is outside [%g, %g]" % (name, start, low, high))
        if c_end <= 0 or r_end <= 0:
            raise ValueError("%s: c_end and r_end must be positive" % name)
        self.name, self.start, self.low, self.high = name, start, low, high
        self.c_end, self.r_end = c_end, r_end

    def clamp(self, value):
        return min(self.high, max(self.low, value))


def read_params(text):
    """The parameters of a params file's text, in their order."""
    params = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [f for f in re.split(r"[,\s]+", line) if f]
        if len(fields) == 7 and fields[1] in ("int", "float"):
            del fields[1]
        if len(fields) != 6:
            raise ValueError("line %d: expected NAME, start, min, max, c_end, r_end" % number)
        try:
            values = [float(f) for f in fields[1:]]
        except ValueError:
            raise ValueError("line %d: a field is not a number" % number) from None
        if any(p.name == fields[0] for p in params):
            raise ValueError("line %d: %s given twice" % (number, fields[0]))
        try:
            params.append(Param(fields[0], *values))
        except ValueError as e:
            raise ValueError("line %d: %s" % (number, e)) from None
    if not params:
        raise ValueError("no parameters")
    return params


class Gains:
    """The gain sequences of a run of total_pairs game pairs."""

    def __init__(self, total_pairs):
        self.total = total_pairs
        self.A = 0.1 * total_pairs

    def c(self, param, k):
        c = param.c_end * self.total**GAMMA
        return c / (k + 1) ** GAMMA

    def a(self, param, k):
        a_end = param.r_end * param.c_end**2
        a = a_end * (self.A + self.total) ** ALPHA
        return a / (self.A + k + 1) ** ALPHA


def iteration_rng(seed, iteration):
    # A generator of its own for each iteration: resuming needs only the
    # seed and the iteration, not a generator's state.
    return random.Random("%d:%d" % (seed, iteration))


def perturbation(params, theta, gains, k, rng):
    """delta, theta+ and theta- (integers, within the bounds) of one step."""
    delta = {p.name: rng.choice((-1, 1)) for p in params}
    plus, minus = {}, {}
    for p in params:
        step = gains.c(p, k) * delta[p.name]
        plus[p.name] = int(round(p.clamp(theta[p.name] + step)))
        minus[p.name] = int(round(p.clamp(theta[p.name] - step)))
    return delta, plus, minus


def update(params, theta, gains, k, delta, result):
    """theta moved by one step whose theta+ scored result (wins - losses)."""
    new = {}
    for p in params:
        step = gains.a(p, k) / gains.c(p, k) * result * delta[p.name]
        new[p.name] = p.clamp(theta[p.name] + step)
    return new


def write_atomically(path, text):
    directory = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=directory, prefix=".spsa-", suffix=".tmp")
    try:
        # mkstemp makes it private; the state is an ordinary file.
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        with os.fdopen(fd, "w") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


class Run:
    """A run's settings and progress; match(plus, minus, pairs, seed) plays
    the games and returns (wins, losses, draws) of theta+."""

    def __init__(self, params, iterations, pairs, seed, match, state_path=None, log=None):
        if iterations < 1 or pairs < 1:
            raise ValueError("iterations and pairs must be at least 1")
        self.params, self.iterations, self.pairs, self.seed = params, iterations, pairs, seed
        self.match, self.state_path, self.log = match, state_path, log
        self.gains = Gains(iterations * pairs)
        self.theta = {p.name: p.start for p in params}
        self.done = 0
        self.games = 0

    def state(self):
        return {
            "version": STATE_VERSION,
            "params": [p.name for p in self.params],
            "iterations": self.iterations,
            "pairs": self.pairs,
            "seed": self.seed,
            "done": self.done,
            "games": self.games,
            "theta": self.theta,
        }

    def load(self, state):
        """Takes up a saved run; refuses one of other settings."""
        if state.get("version") != STATE_VERSION:
            raise ValueError("state file of another version")
        for key, mine in (
            ("params", [p.name for p in self.params]),
            ("iterations", self.iterations),
            ("pairs", self.pairs),
            ("seed", self.seed),
        ):
            if state.get(key) != mine:
                raise ValueError("state file has %s %r, this run %r" % (key, state.get(key), mine))
        self.done, self.games = int(state["done"]), int(state["games"])
        self.theta = {p.name: p.clamp(float(state["theta"][p.name])) for p in self.params}

    def save(self):
        if self.state_path:
            write_atomically(self.state_path, json.dumps(self.state(), indent=1, sort_keys=True) + "\n")

    def step(self):
        """Plays and applies the next iteration."""
        k = self.done * self.pairs
        rng = iteration_rng(self.seed, self.done)
        delta, plus, minus = perturbation(self.params, self.theta, self.gains, k, rng)
        wins, losses, draws = self.match(plus, minus, self.pairs, rng.randrange(1, 2**31))
        # The batch stands for `pairs` steps of the per-pair sequence; the
        # gains of its first pair are taken for all of them.
        self.theta = update(self.params, self.theta, self.gains, k, delta, wins - losses)
        self.done += 1
        self.games += wins + losses + draws
        self.save()
        if self.log:
            thetas = " ".join("%s=%.2f" % (p.name, self.theta[p.name]) for p in self.params)
            self.log.write(
                "iteration %d games %d score %d-%d-%d theta %s\n" % (self.done, self.games, wins, losses, draws, thetas)
            )
            self.log.flush()

    def run(self, stop_after=None):
        """Iterations until the run is complete (or stop_after more)."""
        n = 0
        while self.done < self.iterations and (stop_after is None or n < stop_after):
            self.step()
            n += 1


SCORE_LINE = re.compile(r"^Score of (\S+) vs (\S+): (\d+) - (\d+) - (\d+)")


def parse_score(output):
    """(wins, losses, draws) of the first engine from cutechess-cli's last score line."""
    score = None
    for line in output.splitlines():
        m = SCORE_LINE.match(line.strip())
        if m and m.group(1) == "plus":
            score = (int(m.group(3)), int(m.group(4)), int(m.group(5)))
    if score is None:
        raise RuntimeError("cutechess-cli printed no score of plus vs minus")
    return score


class Cutechess:
    def __init__(self, cutechess, engine, openings, tc, concurrency, hash_mb, extra_options=()):
        self.cutechess, self.engine, self.openings = cutechess, engine, openings
        self.tc, self.concurrency, self.hash_mb = tc, concurrency, hash_mb
        self.extra_options = list(extra_options)

    def command(self, plus, minus, pairs, seed):
        def engine(name, values):
            return ["-engine", "name=" + name, "cmd=" + self.engine] + [
                "option.%s=%d" % (k, v) for k, v in sorted(values.items())
            ]

        return (
            [self.cutechess]
            + engine("plus", plus)
            + engine("minus", minus)
            + ["-each", "proto=uci", "tc=" + self.tc, "option.Hash=%d" % self.hash_mb]
            + ["option.Search=Strong", "option.Evaluation=Neural"]
            + ["option.%s" % o for o in self.extra_options]
            + ["-openings", "file=" + self.openings, "format=epd", "order=random"]
            + ["-games", "2", "-repeat", "-rounds", str(pairs), "-concurrency", str(self.concurrency)]
            + ["-srand", str(seed), "-recover"]
            + ["-resign", "movecount=4", "score=800", "-draw", "movenumber=40", "movecount=8", "score=10"]
        )

    def __call__(self, plus, minus, pairs, seed):
        cmd = self.command(plus, minus, pairs, seed)
        done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            raise RuntimeError("cutechess-cli exited with %d:\n%s" % (done.returncode, done.stdout[-2000:]))
        wins, losses, draws = parse_score(done.stdout)
        if wins + losses + draws != 2 * pairs:
            raise RuntimeError("cutechess-cli played %d games of %d" % (wins + losses + draws, 2 * pairs))
        return wins, losses, draws


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    shared = os.path.normpath(os.path.join(here, "..", "..", "..", "shared"))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", required=True, help="the tuning build's quorvex (or chess) binary")
    ap.add_argument("--params", required=True, help="the params file")
    ap.add_argument("--iterations", type=int, required=True, help="iterations of the whole run")
    ap.add_argument("--pairs", type=int, default=8, help="game pairs an iteration (default 8)")
    ap.add_argument("--tc", default="2+0.02", help="cutechess-cli time control (default 2+0.02)")
    ap.add_argument("--concurrency", type=int, default=1, help="games at once (default 1)")
    ap.add_argument("--hash", type=int, default=16, help="Hash of each engine in MB (default 16)")
    ap.add_argument("--option", action="append", default=[], help="another NAME=VALUE for both engines")
    ap.add_argument("--state", required=True, help="state file (JSON); an existing one is resumed")
    ap.add_argument("--log", help="log file, a line an iteration (appended)")
    ap.add_argument("--seed", type=int, default=1, help="random seed of the run (default 1)")
    ap.add_argument(
        "--cutechess",
        default=os.environ.get("CUTECHESS", os.path.join(shared, "tools", "cutechess-cli", "cutechess-cli")),
        help="cutechess-cli (default $CUTECHESS or ../shared/tools/cutechess-cli/cutechess-cli)",
    )
    ap.add_argument(
        "--openings",
        default=os.environ.get("OPENINGS", os.path.join(shared, "openings", "balanced-2000.epd")),
        help="EPD openings (default $OPENINGS or ../shared/openings/balanced-2000.epd)",
    )
    ap.add_argument("--dry-run", action="store_true", help="print the next iteration's command only")
    args = ap.parse_args(argv)

    try:
        with open(args.params) as f:
            params = read_params(f.read())
    except (OSError, ValueError) as e:
        sys.exit("spsa: %s: %s" % (args.params, e))
    match = Cutechess(
        args.cutechess, os.path.abspath(args.engine), args.openings, args.tc, args.concurrency, args.hash, args.option
    )
    run = Run(params, args.iterations, args.pairs, args.seed, match, args.state)
    if os.path.exists(args.state):
        try:
            with open(args.state) as f:
                run.load(json.load(f))
        except (OSError, ValueError, KeyError, TypeError) as e:
            sys.exit("spsa: %s: %s" % (args.state, e))
    if args.dry_run:
        k = run.done * run.pairs
        rng = iteration_rng(run.seed, run.done)
        _, plus, minus = perturbation(params, run.theta, run.gains, k, rng)
        print(" ".join(shlex.quote(a) for a in match.command(plus, minus, run.pairs, rng.randrange(1, 2**31))))
        return 0
    log = open(args.log, "a") if args.log else None
    try:
        run.log = log
        run.run()
    except RuntimeError as e:
        sys.exit("spsa: iteration %d: %s" % (run.done + 1, e))
    finally:
        if log:
            log.close()
    print(" ".join("%s=%d" % (p.name, round(run.theta[p.name])) for p in params))
    return 0


if __name__ == "__main__":
    sys.exit(main())
