"""A kill at any moment loses nothing: the program, playing four computer seats headless and going home and back
again and again (the game is stored then and after every move), is killed with SIGKILL at random moments. After every kill it
starts again on the same data folder: the store opens (nothing was moved aside as broken), and either the menu
offers the game last stored, which resumes to the same board, or nothing was stored yet."""

import os
import random
import shutil
import signal
import tempfile
import threading
import unittest

import ludo_driver as d
from ludo_driver import Game, panel, frame_item, text_item
from test_flows import set_players

PROGRAM = d.program_path()
KILLS = 30


GAME_OVER = "game over: the stored game is cleared"  # the game-over panel logs it before it clears the store


def written_texts(lines):
    """What the game stored, in order, as its log reports it: each board text it wrote ("" when nothing stood on
    a square), and "" for each game over."""
    out = []
    for i, line in enumerate(lines):
        if line == "tarnwig board data" and i + 1 < len(lines):
            empty = i + 2 < len(lines) and lines[i + 2] == "do not need to save"
            out.append("" if empty else lines[i + 1])
        elif line.startswith(GAME_OVER):
            out.append("")
    return out


def read_texts(lines):
    prefix = "set game data: "
    return [line[len(prefix):] for line in lines if line.startswith(prefix)]


class KillTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-kill-")
        self.rng = random.Random(20261223)
        self.resumes = 0

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def go_home(self, g):
        """The home button: the game is stored and the menu comes back. Returns the text stored."""
        g.tap_node(frame_item(g.tree(), "icon_back_fill.png"))
        lines = g.log()
        self.assertIn("tarnwig board data", lines, "going home stored nothing")
        return written_texts(lines)[-1]

    def play_from_menu(self, g, candidates, store_again=True):
        """Start: continue the stored game, which must be one of `candidates` and come back exactly as stored;
        or, when the menu offers nothing, start four computers afresh. Leaves the game screen running, and
        returns what the store holds now."""
        g.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")
        g.tap_node(frame_item(g.tree(), "btn_start.png"))
        g.advance(0.2)
        question = panel(g.tree())
        self.assertIsNotNone(question)
        if question["class"] == "ConfirmPanel":
            g.tap_node(text_item(g.tree(), "Continue"))
            g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the resumed game")
            read = read_texts(g.log())
            self.assertTrue(read, "the board read no stored text")
            self.resumes += 1
            self.assertIn(read[-1], [c for c in candidates if c], "the resumed game is none that was stored")
            if store_again:
                # The same board: stored again at once, it gives the very text it was resumed from.
                self.assertEqual(self.go_home(g), read[-1])
                return self.play_from_menu(g, [read[-1]], store_again=False)
        else:
            self.assertEqual(question["class"], "SettingPanel")
            self.assertIn("", candidates, "a game was stored but the menu does not offer it")
            set_players(g, [1, 1, 1, 1])
            g.tap_node(text_item(g.tree(), "Start"))
            g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
        g.advance(0.2)  # the tutorial of the first game opens 0.1 s after the game screen
        tree = g.tree()
        if panel(tree) is not None and panel(tree)["class"] == "HelpPanel":
            g.back()
            g.advance(0.2)
        return candidates[-1] if question["class"] == "ConfirmPanel" else ""

    def last_texts_in_log_file(self):
        """The last two texts the game began to store, as the log file (which outlives kills) reports them: the game
        stores after every move, so a kill during one store leaves the one before it."""
        path = os.path.join(self.data, "ludo-vexal.log")
        if not os.path.exists(path):
            return [""]
        with open(path, encoding="utf-8", errors="replace") as f:
            texts = written_texts(f.read().splitlines())
        return texts[-2:] if texts else [""]

    def test_kills_at_random_moments_never_break_the_store(self):
        certain = ""  # the text stored last for certain ("": nothing to continue)
        for round_ in range(KILLS):
            g = Game(PROGRAM, self.data, "--host", "splash=0")
            killed_in_time = False
            try:
                certain = self.play_from_menu(g, [certain] + self.last_texts_in_log_file())
                killer = threading.Timer(self.rng.uniform(0.01, 0.3), g.process.send_signal, [signal.SIGKILL])
                killer.start()
                try:
                    while True:
                        g.advance(self.rng.choice([0.5, 3, 10, 30]))
                        over = panel(g.tree())
                        if over is not None and over["class"] == "GameOverPanel":
                            certain = ""
                            g.tap_node(text_item(over, "Play Again"))
                            g.advance(0.2)
                            continue
                        certain = self.go_home(g)
                        certain = self.play_from_menu(g, [certain], store_again=False)
                except (d.DriverError, BrokenPipeError, ValueError):
                    killed_in_time = True  # the kill came while a command was under way
                finally:
                    killer.cancel()
                    killer.join()
            finally:
                if g.process.poll() is None:
                    g.process.kill()
                g.process.wait()
                for stream in (g.process.stdin, g.process.stdout):
                    try:
                        stream.close()
                    except BrokenPipeError:
                        pass
                g._stderr.close()
            self.assertTrue(killed_in_time)
            self.assertEqual(g.process.returncode, -signal.SIGKILL, "the program died of something else")
            broken = [f for f in os.listdir(self.data) if ".broken" in f]
            self.assertEqual(broken, [], "a kill left a store that had to be moved aside")
        with Game(PROGRAM, self.data, "--host", "splash=0") as g:
            self.play_from_menu(g, [certain] + self.last_texts_in_log_file())
        # Most kills come mid-game with a stored game to find again; the test means little otherwise.
        self.assertGreater(self.resumes, KILLS)


if __name__ == "__main__":
    unittest.main()
