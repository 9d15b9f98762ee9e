"""End to end: two programs meet in a room of a real server, each played by taps through its driver: one creates
the room from the menu's friends button and the room form, the other joins by typing the code, and the creator's
Start takes both into the game."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import ludo_driver as d
from ludo_driver import Game, panel

PROGRAM = d.program_path()
SERVER = os.path.join(os.path.dirname(PROGRAM), "ludo-vexal-server")


def open_panel(game, node_name, panel_class):
    """Taps the node named `node_name` and waits for the panel `panel_class` to pop in."""
    game.tap_node(game.tree().find(name=node_name))
    tree = game.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == panel_class, limit=2,
                         what=panel_class)
    game.advance(0.2)
    return game.tree()


def seat_captions(tree):
    return [n["text"] for n in panel(tree).find_all(name="seat")]


class RoomPanelsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ludo-rooms-")
        self.server = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--store",
                                        os.path.join(self.dir, "rooms.sqlite")],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.server.stdout.readline()
        match = re.search(r"listening on (\S+)", line)
        self.assertIsNotNone(match, "the server did not say where it listens: %r" % line)
        self.url = "ws://%s/ws" % match.group(1)

    def tearDown(self):
        self.server.terminate()
        self.server.wait(timeout=30)
        self.server.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def game(self, name):
        return Game(PROGRAM, os.path.join(self.dir, name), "--host", "splash=0", "--server", self.url)

    def test_create_join_by_typing_the_code_and_start(self):
        with self.game("creator") as a, self.game("friend") as b:
            a.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")
            open_panel(a, "friends", "FriendsPanel")
            tree = open_panel(a, "create", "SettingPanel")
            # The red seat a friend's (the fresh settings' second person is one already; else tap it round).
            for _ in range(3):
                toggles = panel(a.tree()).find_all(**{"class": "MenuItemToggle", "tag": 1})
                red = next(t for t in toggles if t.has(predicate=lambda n: "red" in (n.get("frame") or "")))
                if red.has(text="Friend"):
                    break
                a.tap_node(red)
            self.assertTrue(red.has(text="Friend"))
            a.tap_node(a.tree().find(name="ok"))
            tree = a.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "RoomPanel"
                              and re.fullmatch(r"[2-9A-Z]{6}", panel(t).find(name="code")["text"] or ""),
                              limit=30, step=0.05, what="the lobby with its code")
            code = panel(tree).find(name="code")["text"]
            self.assertEqual(seat_captions(tree)[:2], ["You", "Waiting…"])

            b.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")
            open_panel(b, "friends", "FriendsPanel")
            open_panel(b, "join", "JoinPanel")
            b.type(code.lower()[:3])
            b.type("x")  # one too many while six are not yet typed: Backspace takes it back
            b.backspace()
            b.type(code.lower()[3:])
            self.assertEqual("".join(n["text"] for n in panel(b.tree()).find_all(name="slot")), code)
            b.tap_node(b.tree().find(name="join"))
            tree = b.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "RoomPanel"
                              and seat_captions(t)[1] == "You", limit=30, step=0.05, what="the friend's lobby")
            self.assertEqual(seat_captions(tree)[0], "Friend")

            tree = a.wait_for(lambda t: seat_captions(t)[1] == "Friend", limit=30, step=0.05,
                              what="the friend in the creator's lobby")
            a.tap_node(panel(tree).find(name="start"))
            for g in (a, b):
                g.wait_for(lambda t: t["class"] == "GameScene", limit=30, step=0.05, what="the room's game")


if __name__ == "__main__":
    unittest.main()
