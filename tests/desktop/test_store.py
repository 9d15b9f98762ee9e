"""End to end: a saved game whose store another program holds locked while the game starts. Nothing of it can be
offered then, nor is anything written over it; the player is told once that games cannot be saved; once the lock
goes, the start button offers the stored game, which resumes, and the next save lands in the file.

And two programs on one folder: the one started first and left idle never writes its older record over the game the
other saved since, nor mixes the two; it says that the game goes on in another window and offers that game."""

import os
import shutil
import sqlite3
import tempfile
import unittest

import ludo_driver as d
from ludo_driver import Game, panel, frame_item, text_item

PROGRAM = d.program_path()

GAME_KEY = "w09ukadf798up09ouije"
STORED_GAME = "0#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=-1"  # two computers, green's first plane out
TOAST = "Games cannot be saved right now."


def write_record(path, game):
    """A whole record as the game writes it: four computers, take-off on 1, 3 and 5, the tutorial seen."""
    rows = {"isHaveSaveData": "true", "23u98uedrijshaoiueouio": "true", "dajfahajkddsdtrdductsdtep": "false",
            GAME_KEY: game, "4pflkdmvggtghgslkniu": "0"}
    rows.update({"pqlaaxycefrtvytpge_%d" % seat: "1" for seat in range(4)})
    rows.update({"2ada30uihjlposfxjjsduj_%d" % k: "1" if k % 2 == 0 else "0" for k in range(6)})
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE entries(key TEXT PRIMARY KEY, value TEXT)")
        db.executemany("INSERT INTO entries VALUES(?, ?)", rows.items())
    db.close()


def stored_game(path):
    db = sqlite3.connect(path, timeout=5)
    try:
        row = db.execute("SELECT value FROM entries WHERE key = ?", (GAME_KEY,)).fetchone()
    finally:
        db.close()
    return row[0] if row else None


def last_written_text(lines):
    """The last board text the game wrote, as its log reports it ("" when nothing stood on a square)."""
    texts = []
    for i, line in enumerate(lines[:-1]):
        if line == "tarnwig board data":
            empty = i + 2 < len(lines) and lines[i + 2] == "do not need to save"
            texts.append("" if empty else lines[i + 1])
    return texts[-1] if texts else None


def press_start(game):
    tree = game.wait_for(lambda t: t["class"] == "MenuScene", limit=2, what="the menu")
    game.tap_node(frame_item(tree, "btn_start.png"))
    game.wait_for(lambda t: panel(t) is not None, limit=1, what="a panel")
    game.advance(0.2)
    return game.tree()


class HeldStoreTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-store-")
        self.store = os.path.join(self.data, "UserDefault.sqlite")

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def test_locked_through_start_up_then_released(self):
        write_record(self.store, STORED_GAME)
        holder = sqlite3.connect(self.store, isolation_level=None)
        holder.execute("PRAGMA locking_mode = EXCLUSIVE")
        holder.execute("BEGIN EXCLUSIVE")
        holder.execute("COMMIT")  # the lock stays until the connection closes
        try:
            with Game(PROGRAM, self.data, "--host", "splash=0") as g:
                tree = press_start(g)
                self.assertEqual(panel(tree)["class"], "SettingPanel", "nothing could be read to offer")
                self.assertTrue(tree.has(text=TOAST), "the player is told")
                g.back()
                g.advance(0.3)
                press_start(g)  # a second try while still held tells nothing new
                g.back()
                g.advance(0.3)

                holder.close()
                holder = None
                self.assertEqual(stored_game(self.store), STORED_GAME, "nothing was written over it")

                question = panel(press_start(g))
                self.assertEqual(question["class"], "ConfirmPanel", "the stored game is offered")
                g.tap_node(text_item(question, "Continue"))
                tree = g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
                g.advance(5)
                g.tap_node(frame_item(g.tree(), "icon_back_fill.png"))
                self.assertEqual(g.tree()["class"], "MenuScene")
                log = g.log()
                written = last_written_text(log)
                self.assertIsNotNone(written, "leaving the game wrote its board")
                self.assertEqual(stored_game(self.store), written, "the save landed")
                self.assertEqual(sum(1 for line in log if line.startswith("Toast msg ---> " + TOAST)), 1,
                                 "told once per run")
        finally:
            if holder is not None:
                holder.close()

    def test_held_until_the_end_the_exit_line_says_so(self):
        write_record(self.store, STORED_GAME)
        holder = sqlite3.connect(self.store, isolation_level=None)
        holder.execute("BEGIN EXCLUSIVE")
        try:
            with Game(PROGRAM, self.data, "--host", "splash=0") as g:
                press_start(g)
            log = g.stderr()
        finally:
            holder.close()
        self.assertIn("desktop: ended; %s could not be opened, so nothing of this run was saved" % self.store, log)
        self.assertNotIn("the saved game is in \n", log)
        self.assertEqual(stored_game(self.store), STORED_GAME)


SOUND_KEY = "dalfkalkdga1dlenable"
ANOTHER_WINDOW = "The game goes on in another window."


def stored_rows(path):
    db = sqlite3.connect(path, timeout=5)
    try:
        return dict(db.execute("SELECT key, value FROM entries"))
    finally:
        db.close()


class TwoProgramsTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-two-")
        self.store = os.path.join(self.data, "UserDefault.sqlite")
        write_record(self.store, STORED_GAME)

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def test_the_idle_program_gives_way_to_the_game_the_other_saved(self):
        with Game(PROGRAM, self.data, "--host", "splash=0") as idle:
            idle.wait_for(lambda t: t["class"] == "MenuScene", limit=2, what="the menu")
            idle.advance(1)
            with Game(PROGRAM, self.data, "--host", "splash=0") as playing:
                question = panel(press_start(playing))
                self.assertEqual(question["class"], "ConfirmPanel")
                playing.tap_node(text_item(question, "Continue"))
                playing.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
                playing.advance(8)
                playing.back()
                playing.wait_for(lambda t: t["class"] == "MenuScene", limit=2, what="the menu")
                written = last_written_text(playing.log())
            self.assertTrue(written and written != STORED_GAME, "the playing program moved the game on")
            before = stored_rows(self.store)
            self.assertEqual(before[GAME_KEY], written)

            # Back to the program that was left at the menu: a setting changed there lands on the newer record.
            idle.tap_node(idle.tree().find(name="sound"))
            idle.advance(0.2)
            after = stored_rows(self.store)
            self.assertNotEqual(after[SOUND_KEY], before.get(SOUND_KEY, "true"), "the idle program's change is saved")
            self.assertEqual({k: after.get(k) for k in before if k not in (SOUND_KEY, "storeRevision")},
                             {k: v for k, v in before.items() if k not in (SOUND_KEY, "storeRevision")},
                             "over the other's record, nothing of it rolled back or mixed")

            question = panel(press_start(idle))
            self.assertEqual(question["class"], "ConfirmPanel", "the idle program offers the other's game")
            self.assertTrue(any(line.startswith("Toast msg ---> " + ANOTHER_WINDOW) for line in idle.log()),
                            "the idle program says why")
            idle.tap_node(text_item(question, "Continue"))
            idle.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
            self.assertEqual(stored_rows(self.store)[GAME_KEY], written)


if __name__ == "__main__":
    unittest.main()
