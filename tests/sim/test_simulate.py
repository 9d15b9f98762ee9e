"""build/ludo-vexal-simulate end to end: a few hundred games of every kind of player all end, one seed gives one set
of figures whatever the number of jobs, and the screen and the model engines play the same games."""

import hashlib
import json
import os
import subprocess
import sys
import unittest

PROGRAM = os.environ.get("LUDO_SIMULATE") or sys.exit("set LUDO_SIMULATE to build/ludo-vexal-simulate")
# The sanitizers' build plays fewer: it looks for memory and undefined-behaviour faults, which a few dozen games of
# each kind meet, and runs the screen many times slower.
GAMES = int(os.environ.get("LUDO_SIM_GAMES", "400"))


def simulate(*args):
    result = subprocess.run([PROGRAM] + list(args), capture_output=True, text=True, timeout=800)
    if result.returncode != 0:
        raise AssertionError("status %d: %s" % (result.returncode, result.stderr[-2000:]))
    lines = result.stdout.splitlines()
    if len(lines) != 1:
        raise AssertionError("one line of JSON expected, got %r" % result.stdout[-2000:])
    return json.loads(lines[0])


def trace(*args):
    """The rolls of one game (--trace) as (seat, roll, plane, board before the roll), and its outcome."""
    result = subprocess.run([PROGRAM] + list(args), capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError("status %d: %s" % (result.returncode, result.stderr[-2000:]))
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    moves = [(m["seat"], m["roll"], m["plane"], m["board"]) for m in lines[:-1]]
    return moves, lines[-1]


def game_digest(moves):
    """A game's digest as the simulator documents it: SHA-256 of three bytes a roll, 255 for a pass."""
    data = bytes(b for seat, roll, plane, _ in moves for b in (seat, roll, 255 if plane < 0 else plane))
    return hashlib.sha256(data).hexdigest()


def first_difference(args, game):
    """Where the two engines part in one game: the first roll whose seat, number or plane differ."""
    model, _ = trace(*args, "--engine", "model", "--trace", str(game))
    screen, _ = trace(*args, "--engine", "screen", "--trace", str(game))
    for n, (m, s) in enumerate(zip(model, screen)):
        if m[:3] != s[:3]:
            return ("game %d, roll %d: model (seat, roll, plane) %s, screen %s; board before it: model %s, screen %s"
                    % (game, n, m[:3], s[:3], m[3], s[3]))
    return "game %d: the same %d rolls, then one engine plays on: model %d rolls, screen %d" % (
        game, min(len(model), len(screen)), len(model), len(screen))


def without_run_details(figures):
    return {k: v for k, v in figures.items() if k not in ("wall_seconds", "jobs")}


# Match-ups the two engines must play alike: the args of both, and the screen's own (its clock's limit: with
# take-off on every number some games run past the default 3000 s).
MATCH_UPS = [
    ("four computers", [], []),
    ("take-off on every number", ["--take-off", "1,2,3,4,5,6"], ["--max-seconds", "30000"]),
    ("exact finish", ["--exact-finish"], []),
    ("one computer, three random movers", ["--seats", "computer,random,random,random", "--rotate"], []),
]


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

    def test_both_engines_play_the_same_games(self):
        for name, args, screen_args in MATCH_UPS:
            with self.subTest(name):
                common = ["--games", str(GAMES), "--seed", "2", "--digests"] + args
                model = simulate(*common, "--engine", "model", "--jobs", "3")
                screen = simulate(*common, *screen_args, "--engine", "screen", "--jobs", "2")
                self.assertEqual((model["engine"], screen["engine"]), ("model", "screen"))
                for figures in (model, screen):
                    self.assertEqual((figures["finished"], figures["stalled"]), (GAMES, 0))
                    self.assertEqual(len(figures["digests"]), GAMES)
                differing = [i for i, (m, s) in enumerate(zip(model["digests"], screen["digests"])) if m != s]
                if differing:
                    self.fail("%d of %d games differ; the first: %s"
                              % (len(differing), GAMES, first_difference(["--seed", "2"] + args, differing[0])))
                self.assertEqual(model["digest"], screen["digest"])
                for key in ("wins", "wins_by_kind", "turns", "rolls"):
                    self.assertEqual(model[key], screen[key], key)

    def test_the_digests_are_sha256_of_the_rolls_each_engine_traces_alike(self):
        args = ["--seed", "4", "--seats", "computer,random,first,computer", "--rotate", "--take-off", "2,6"]
        run = simulate(*args, "--games", "6", "--jobs", "2", "--engine", "model", "--digests")
        self.assertEqual(hashlib.sha256(b"".join(bytes.fromhex(d) for d in run["digests"])).hexdigest(),
                         run["digest"])
        model, model_outcome = trace(*args, "--engine", "model", "--trace", "5")
        screen, screen_outcome = trace(*args, "--engine", "screen", "--trace", "5")
        self.assertGreater(len(model), 50)
        self.assertEqual(model_outcome["rolls"], len(model))
        self.assertEqual(game_digest(model), model_outcome["digest"])
        self.assertEqual(model_outcome["digest"], run["digests"][5])
        # Roll by roll, the board before it included: the screen's board as its planes stand.
        self.assertEqual(screen, model)
        without_engine = lambda outcome: {k: v for k, v in outcome.items() if k != "engine"}
        self.assertEqual(without_engine(screen_outcome), without_engine(model_outcome))

    def test_a_model_game_over_its_roll_limit_counts_as_stalled(self):
        figures = simulate("--engine", "model", "--games", "8", "--jobs", "2", "--max-rolls", "40")
        self.assertEqual((figures["stalled"], figures["finished"]), (8, 0))
        self.assertEqual((figures["max_rolls"], figures["max_seconds"], figures["seconds"]["median"]), (40, None, None))

    def test_a_game_over_its_time_limit_counts_as_stalled(self):
        figures = simulate("--games", "8", "--jobs", "2", "--max-seconds", "60")
        self.assertEqual((figures["stalled"], figures["finished"]), (8, 0))


if __name__ == "__main__":
    unittest.main()
