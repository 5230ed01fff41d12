#!/usr/bin/env python3
"""tools/spsa/spsa.py against a simulated match whose expected score peaks
at a known theta*: the driver's step direction, its resumption and its
bounds, without an engine. Run by ctest (label tools) as
    python3 tests/tools/spsa_test.py path/to/tools/spsa
"""
import io
import json
import math
import os
import random
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../tools/spsa"))
import spsa  # noqa: E402

PARAMS = """
# name   start  min  max  c_end r_end
ALPHA,   20,    0,   100,  4,   0.05
BETA,    80,    0,   100,  4,   0.05
"""
OPTIMUM = {"ALPHA": 50.0, "BETA": 50.0}


class Simulated:
    """Games whose win probability for theta+ grows with how much nearer
    theta* it is than theta- (a logistic of the difference of squared
    distances); every setting it played is recorded."""

    def __init__(self, optimum, scale=20.0, draw=0.2):
        self.optimum, self.scale, self.draw = optimum, scale, draw
        self.played = []

    def strength(self, theta):
        return -sum(((theta[k] - v) / self.scale) ** 2 for k, v in self.optimum.items())

    def __call__(self, plus, minus, pairs, seed):
        self.played.append((dict(plus), dict(minus)))
        rng = random.Random(seed)
        p = 1 / (1 + math.exp(-(self.strength(plus) - self.strength(minus))))
        wins = losses = draws = 0
        for _ in range(2 * pairs):
            r = rng.random()
            if r < self.draw:
                draws += 1
            elif rng.random() < p:
                wins += 1
            else:
                losses += 1
        return wins, losses, draws


class Interrupted(Exception):
    pass


def new_run(match, iterations=60, pairs=8, seed=7, state=None, params=PARAMS):
    return spsa.Run(spsa.read_params(params), iterations, pairs, seed, match, state)


class ConvergenceTest(unittest.TestCase):
    def test_theta_moves_to_the_optimum(self):
        # Several seeds, so that no one lucky sequence of draws decides it.
        for seed in (1, 2, 3):
            run = new_run(Simulated(OPTIMUM), seed=seed)
            run.run()
            for name, start in (("ALPHA", 20), ("BETA", 80)):
                with self.subTest(seed=seed, name=name):
                    self.assertLess(abs(run.theta[name] - OPTIMUM[name]), 0.4 * abs(start - OPTIMUM[name]))
            self.assertEqual(run.games, 60 * 16)

    def test_gains_end_at_c_end_and_r_end(self):
        p = spsa.read_params(PARAMS)[0]
        g = spsa.Gains(480)
        last = 479  # the pair before the end
        self.assertAlmostEqual(g.c(p, last), p.c_end * (480 / 480) ** spsa.GAMMA, places=9)
        self.assertAlmostEqual(g.a(p, last), p.r_end * p.c_end**2, places=9)
        self.assertGreater(g.c(p, 0), g.c(p, last))
        self.assertGreater(g.a(p, 0), g.a(p, last))


class BoundsTest(unittest.TestCase):
    def test_settings_and_theta_stay_within_the_bounds(self):
        # The optimum lies beyond both ends: theta runs into them and stays.
        params = "LOW, 10, 5, 40, 6, 0.05\nHIGH, 30, 5, 40, 6, 0.05\n"
        match = Simulated({"LOW": -100.0, "HIGH": 200.0})
        run = new_run(match, params=params)
        for _ in range(run.iterations):
            run.step()
            for name in ("LOW", "HIGH"):
                self.assertTrue(5 <= run.theta[name] <= 40, run.theta)
        for plus, minus in match.played:
            for setting in (plus, minus):
                for v in setting.values():
                    self.assertIsInstance(v, int)
                    self.assertTrue(5 <= v <= 40, setting)
        self.assertEqual(run.theta["LOW"], 5)
        self.assertEqual(run.theta["HIGH"], 40)

    def test_perturbation_is_symmetric_and_rounded(self):
        params = spsa.read_params(PARAMS)
        theta = {"ALPHA": 20.4, "BETA": 80.0}
        delta, plus, minus = spsa.perturbation(params, theta, spsa.Gains(100), 0, random.Random(3))
        for p in params:
            c = spsa.Gains(100).c(p, 0)
            self.assertEqual(plus[p.name], round(theta[p.name] + c * delta[p.name]))
            self.assertEqual(minus[p.name], round(theta[p.name] - c * delta[p.name]))


class ResumeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.dir.name, "state.json")

    def tearDown(self):
        self.dir.cleanup()

    def test_a_resumed_run_ends_where_an_unbroken_one_does(self):
        unbroken = new_run(Simulated(OPTIMUM), iterations=20)
        unbroken.run()

        first = new_run(Simulated(OPTIMUM), iterations=20, state=self.state)
        first.run(stop_after=7)
        with open(self.state) as f:
            saved = json.load(f)
        self.assertEqual(saved["done"], 7)
        second = new_run(Simulated(OPTIMUM), iterations=20, state=self.state)
        second.load(saved)
        self.assertEqual(second.theta, first.theta)
        second.run()
        self.assertEqual(second.done, 20)
        self.assertEqual(second.theta, unbroken.theta)
        self.assertEqual(second.games, unbroken.games)

    def test_an_iteration_cut_short_is_played_again(self):
        unbroken = new_run(Simulated(OPTIMUM), iterations=10)
        unbroken.run()

        sim = Simulated(OPTIMUM)
        calls = []

        def failing(plus, minus, pairs, seed):
            calls.append(seed)
            if len(calls) == 5:
                raise Interrupted()
            return sim(plus, minus, pairs, seed)

        broken = new_run(failing, iterations=10, state=self.state)
        with self.assertRaises(Interrupted):
            broken.run()
        with open(self.state) as f:
            saved = json.load(f)
        self.assertEqual(saved["done"], 4)  # the state of the last whole iteration
        resumed = new_run(Simulated(OPTIMUM), iterations=10, state=self.state)
        resumed.load(saved)
        resumed.run()
        self.assertEqual(resumed.theta, unbroken.theta)

    def test_a_state_of_other_settings_is_refused(self):
        run = new_run(Simulated(OPTIMUM), iterations=20, state=self.state)
        run.run(stop_after=1)
        with open(self.state) as f:
            saved = json.load(f)
        others = [
            dict(iterations=30),
            dict(pairs=4),
            dict(seed=8),
            dict(params="ALPHA, 20, 0, 100, 4, 0.01\n"),
        ]
        for changed in others:
            with self.subTest(changed=changed):
                settings = dict(iterations=20, state=self.state)
                settings.update(changed)
                with self.assertRaises(ValueError):
                    new_run(Simulated(OPTIMUM), **settings).load(saved)
        with self.assertRaises(ValueError):
            new_run(Simulated(OPTIMUM), iterations=20).load(dict(saved, version=0))


class ParamsFileTest(unittest.TestCase):
    def test_lines(self):
        good = [
            ("A, 1, 0, 2, 0.5, 0.002", ("A", 1, 0, 2, 0.5, 0.002)),
            ("A 1 0 2 0.5 0.002  # blanks", ("A", 1, 0, 2, 0.5, 0.002)),
            ("A, int, 1, 0, 2, 0.5, 0.002", ("A", 1, 0, 2, 0.5, 0.002)),
        ]
        for text, fields in good:
            with self.subTest(text=text):
                (p,) = spsa.read_params(text)
                self.assertEqual((p.name, p.start, p.low, p.high, p.c_end, p.r_end), fields)
        bad = [
            "A, 1, 0, 2, 0.5",  # a field missing
            "A, 1, 0, 2, 0.5, x",  # no number
            "A, 3, 0, 2, 0.5, 0.002",  # start beyond max
            "A, 1, 0, 2, 0, 0.002",  # no perturbation
            "A, 1, 0, 2, 0.5, 0.002\nA, 1, 0, 2, 0.5, 0.002",  # twice
            "# nothing",
        ]
        for text in bad:
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    spsa.read_params(text)


class CutechessTest(unittest.TestCase):
    OUTPUT = """Started game 1 of 4 (plus vs minus)
Score of plus vs minus: 0 - 1 - 0  [0.000] 1
Score of plus vs minus: 2 - 1 - 1  [0.625] 4
...      plus playing White: 1 - 0 - 1  [0.750] 2
Finished match
"""

    def test_score_is_the_last_of_plus(self):
        self.assertEqual(spsa.parse_score(self.OUTPUT), (2, 1, 1))
        with self.assertRaises(RuntimeError):
            spsa.parse_score("Score of minus vs plus: 2 - 1 - 1  [0.625] 4\n")

    def test_command_gives_each_engine_its_settings(self):
        c = spsa.Cutechess("cutechess-cli", "/bin/engine", "o.epd", "2+0.02", 3, 16)
        cmd = c.command({"A": 3, "B": -1}, {"A": 1, "B": 2}, 8, 99)
        second = cmd.index("-engine", cmd.index("-engine") + 1)
        each = cmd.index("-each")
        self.assertEqual(cmd[1:second], ["-engine", "name=plus", "cmd=/bin/engine", "option.A=3", "option.B=-1"])
        self.assertEqual(cmd[second:each], ["-engine", "name=minus", "cmd=/bin/engine", "option.A=1", "option.B=2"])
        for arg in ("option.Search=Strong", "option.Evaluation=Neural", "tc=2+0.02", "file=o.epd", "order=random"):
            self.assertIn(arg, cmd)
        joined = " ".join(cmd)
        self.assertIn("-games 2 -repeat -rounds 8 -concurrency 3 -srand 99", joined)

    def test_dry_run_prints_and_keeps_no_state(self):
        with tempfile.TemporaryDirectory() as d:
            params = os.path.join(d, "p.params")
            with open(params, "w") as f:
                f.write(PARAMS)
            state = os.path.join(d, "s.json")
            out = io.StringIO()
            with redirect_stdout(out):
                spsa.main(["--engine", "e", "--params", params, "--iterations", "5", "--state", state,
                           "--cutechess", "cc", "--dry-run"])
            self.assertTrue(out.getvalue().startswith("cc -engine name=plus"))
            self.assertIn("option.ALPHA=", out.getvalue())
            self.assertFalse(os.path.exists(state))


if __name__ == "__main__":
    unittest.main()
