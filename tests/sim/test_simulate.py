"""build/ludo-vexal-simulate end to end: a few hundred games of every kind of player all end, and one seed gives
one set of figures whatever the number of jobs."""

import json
import os
import subprocess
import sys
import unittest

PROGRAM = os.environ.get("LUDO_SIMULATE") or sys.exit("set LUDO_SIMULATE to build/ludo-vexal-simulate")
GAMES = 400


def simulate(*args):
    result = subprocess.run([PROGRAM] + list(args), capture_output=True, text=True, timeout=800)
    if result.returncode != 0:
        raise AssertionError("status %d: %s" % (result.returncode, result.stderr[-2000:]))
    lines = result.stdout.splitlines()
    if len(lines) != 1:
        raise AssertionError("one line of JSON expected, got %r" % result.stdout[-2000:])
    return json.loads(lines[0])


def without_run_details(figures):
    return {k: v for k, v in figures.items() if k not in ("wall_seconds", "jobs")}


class SimulateTest(unittest.TestCase):
    def test_every_game_ends_and_one_seed_gives_one_result(self):
        args = ["--games", str(GAMES), "--seed", "11", "--seats", "computer,random,first,computer", "--rotate",
                "--take-off", "2,6", "--exact-finish"]
        first = simulate(*args, "--jobs", "4")
        self.assertEqual(first["games"], GAMES)
        self.assertEqual(first["stalled"], 0)
        self.assertEqual(first["finished"], GAMES, "every game ends")
        self.assertEqual(first["misses"], 0, "every tap on a plane moves that plane")
        self.assertEqual(sum(seat["wins"] for seat in first["wins"]), GAMES)
        kinds = first["wins_by_kind"]
        self.assertEqual(sorted(kinds), ["computer", "first", "random"])
        self.assertEqual(sum(k["wins"] for k in kinds.values()), GAMES)
        self.assertGreater(first["turns"]["median"], 50)
        self.assertGreaterEqual(first["rolls"]["median"], first["turns"]["median"])
        self.assertGreater(first["seconds"]["p99"], first["seconds"]["median"])

        again = simulate(*args, "--jobs", "3")
        self.assertEqual(without_run_details(again), without_run_details(first))
        other = simulate(*(args[:3] + ["12"] + args[4:]), "--jobs", "4")
        self.assertNotEqual(without_run_details(other), without_run_details(first), "another seed, other games")

    def test_a_game_over_its_time_limit_counts_as_stalled(self):
        figures = simulate("--games", "8", "--jobs", "2", "--max-seconds", "60")
        self.assertEqual((figures["stalled"], figures["finished"]), (8, 0))


if __name__ == "__main__":
    unittest.main()
