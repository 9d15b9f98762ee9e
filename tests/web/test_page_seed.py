"""One seed and the same taps play the same game in the page as in the desktop program: the board's text (the
dice's face and every plane's place) is the same at every step, whether the seed comes with the address
(?seed=N) or from the driver (seed N) at the menu; another seed plays another game."""

import shutil
import tempfile
import unittest

from page_driver import BrowserTest, PROGRAM
from ludo_driver import Game
from flows import play_person, start_game

SEED = 3
PLAYED_SECONDS = 100.0


def played(g, before_start=()):
    """A person as green against three computers, as the flow tests play it, from the menu."""
    for line in before_start:
        g.cmd(line)
    start_game(g, [0, 1, 1, 1])
    g.log()
    seen = play_person(g, PLAYED_SECONDS)
    seen["ai"] = [line for line in g.log() if "AI: " in line]
    return seen


class SameGameTest(BrowserTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        data = tempfile.mkdtemp(prefix="ludo-seed-")
        try:
            # The phone's window: the same visible height, so that the board stands at the same place.
            with Game(PROGRAM, data, "--host", "splash=0", "--seed", str(SEED), "--window", "390x844") as g:
                cls.desktop = played(g)
        finally:
            shutil.rmtree(data, ignore_errors=True)

    def assertSameGame(self, page, what):
        desktop = self.desktop
        self.assertGreater(len({b.split(" |")[0] for b in desktop["boards"]} & {
            "dice_point_%d.png" % n for n in range(1, 7)}), 3, "a game long enough to show most faces")
        for step, (a, b) in enumerate(zip(desktop["boards"], page["boards"])):
            self.assertEqual(b, a, "%s: the board differs from the desktop's after %.2f s" % (what, step * 0.25))
        self.assertEqual(len(page["boards"]), len(desktop["boards"]))
        self.assertEqual((page["rolls"], page["picks"]), (desktop["rolls"], desktop["picks"]))
        self.assertEqual(page["ai"], desktop["ai"], "the computers chose the same moves")

    def test_the_seed_in_the_address(self):
        page = played(self.game("driver&virtual-time&host=splash:0&seed=%d" % SEED))
        self.assertSameGame(page, "?seed=%d" % SEED)

    def test_the_drivers_seed_and_another_seed(self):
        page = played(self.game(), before_start=["seed %d" % SEED])
        self.assertSameGame(page, "the driver's seed %d" % SEED)
        other = played(self.game("driver&virtual-time&host=splash:0&seed=%d" % (SEED + 1)))
        self.assertNotEqual(other["boards"], self.desktop["boards"], "another seed, another game")


if __name__ == "__main__":
    unittest.main()
