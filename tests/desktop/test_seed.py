"""End to end: a dice seed, given on the command line or to the driver, replays a game exactly: the same seed and
the same taps give the same rolls, moves and computer choices; another seed another game."""

import shutil
import tempfile
import unittest

import ludo_driver as d
from ludo_driver import Game, panel, text_item
from test_flows import dice_waits_for_person, open_settings_from_menu, planes, set_players

PROGRAM = d.program_path()
PLAYED_SECONDS = 90.0
STEP = 0.5


def dice_face(tree):
    """The frame the dice shows: a face, the unrolled dice or a frame of the roll's animation."""
    return tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"}).get("frame")


def play(g, before_start=()):
    """A person as green against two computers: taps the dice when it waits and the first plane offered, and
    records the dice and the planes every half second, and the computer's log lines."""
    open_settings_from_menu(g)
    set_players(g, [0, 1, 1, 2])
    for line in before_start:
        g.cmd(line)
    g.tap_node(text_item(g.tree(), "Start"))
    g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
    g.log()
    seen, played = [], 0.0
    while played < PLAYED_SECONDS:
        tree = g.tree()
        shown = panel(tree)
        if shown is not None:
            assert shown["class"] == "HelpPanel", "only the tutorial opens this early"
            g.back()
        elif dice_waits_for_person(tree):
            g.tap_node(tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"}))
        else:
            offered = tree.find_all(**{"class": "PlanePiece", "z": 19})
            if offered:
                g.tap_node(offered[0].find(predicate=lambda n: (n.get("frame") or "").startswith("game_plane_")))
        seen.append((dice_face(tree), planes(tree)))
        g.advance(STEP)
        played += STEP
    ai = [line for line in g.log() if "AI: " in line]
    return seen, ai


class SeedReplayTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-seed-")

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def run_game(self, *args, before_start=()):
        # Each run from the same empty store, so that the first game's tutorial opens every time.
        shutil.rmtree(self.data, ignore_errors=True)
        with Game(PROGRAM, self.data, "--host", "splash=0", *args) as g:
            return play(g, before_start)

    def test_one_seed_and_the_same_taps_play_the_same_game(self):
        first, first_ai = self.run_game("--seed", "42")
        faces = {face for face, _ in first if face and face.startswith("dice_point_")}
        self.assertGreaterEqual(len(faces), 4, "a game long enough to roll most faces: %s" % faces)
        self.assertGreater(len(first_ai), 0, "the computers moved")

        again, again_ai = self.run_game("--seed", "42")
        self.assertEqual(again, first)
        self.assertEqual(again_ai, first_ai)

        # The driver's seed, given at the menu, takes effect with the next game: the same game once more.
        driven, driven_ai = self.run_game(before_start=["seed 42"])
        self.assertEqual(driven, first)
        self.assertEqual(driven_ai, first_ai)

        other, _ = self.run_game("--seed", "43")
        self.assertNotEqual(other, first)


if __name__ == "__main__":
    unittest.main()
