"""Faults from around the program: readers of its output that go away, a file size limit, a working folder that
is gone, command lines of any length, a screenshot onto a full disk. Each run ends with the program still
answering and ending cleanly (or refusing to start with a clear message and status 2), and the game stored
before it still stored."""

import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

import ludo_driver as d
from ludo_driver import Game, frame_item, panel, text_item
from test_flows import planes, same_squares, set_players

PROGRAM = d.program_path()
SAVED_FLAG = "isHaveSaveData"
BOARD_TEXT = "w09ukadf798up09ouije"


def under_file_limit(blocks):
    """A prefix that runs the program with `ulimit -f blocks` (1024-byte blocks), as a shell would."""
    return ("bash", "-c", 'ulimit -f %d && exec "$@"' % blocks, "ulimit")


def peak_memory_kb(process):
    with open("/proc/%d/status" % process.pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for the program")


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-faults-")

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def game(self, *args, **kwargs):
        # One seed: the same games, so the same store sizes, whatever the run (the file-size limits depend on them).
        return Game(PROGRAM, self.data, "--host", "splash=0", "--seed", "20261225", *args, **kwargs)

    def stored(self):
        """The saved-game flag and board text as the store file holds them (read-only, the program ended)."""
        path = os.path.join(self.data, "UserDefault.sqlite")
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            rows = dict(db.execute("SELECT key, value FROM entries WHERE key IN (?, ?)", (SAVED_FLAG, BOARD_TEXT)))
        return rows

    def enter_game(self, g):
        """From the menu into a game: the stored one when offered, else four computers afresh."""
        g.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")
        g.tap_node(frame_item(g.tree(), "btn_start.png"))
        g.advance(0.2)
        question = panel(g.tree())
        if question["class"] == "ConfirmPanel":
            g.tap_node(text_item(g.tree(), "Continue"))
        else:
            set_players(g, [1, 1, 1, 1])
            g.tap_node(text_item(g.tree(), "Start"))
        g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
        g.advance(0.2)
        if panel(g.tree()) is not None and panel(g.tree())["class"] == "HelpPanel":
            g.back()
            g.advance(0.2)

    def go_home(self, g):
        g.tap_node(frame_item(g.tree(), "icon_back_fill.png"))
        g.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")

    def store_a_game(self):
        """Four computers play until a plane has left its base, then home: the game is stored."""
        with self.game() as g:
            self.enter_game(g)
            start = planes(g.tree())
            for _ in range(60):
                g.advance(5)
                if not same_squares(start, planes(g.tree())):
                    break
            self.go_home(g)
        saved = self.stored()
        self.assertEqual(saved.get(SAVED_FLAG), "true")
        self.assertTrue(saved.get(BOARD_TEXT))
        return saved

    def log_file(self):
        with open(os.path.join(self.data, "ludo-vexal.log"), encoding="utf-8", errors="replace") as f:
            return f.read()


class ProcessFaultTest(FaultTest):
    def test_a_closed_log_stream_stops_only_that_stream(self):
        self.store_a_game()
        with self.game(stderr=subprocess.PIPE) as g:
            g.process.stderr.readline()
            g.process.stderr.close()  # as `head -n 1` does
            self.enter_game(g)  # continuing logs the board it reads
            g.advance(3)
            self.go_home(g)
            self.assertIn("tarnwig board data", g.log(), "the captured log goes on")
        self.assertIn("log: standard error is closed (Broken pipe): the log goes on in its file only",
                      self.log_file())
        self.assertIn("desktop: ended", self.log_file())
        self.assertTrue(self.stored().get(BOARD_TEXT))

    def test_a_gone_answer_reader_ends_the_driver_as_the_end_of_input_does(self):
        saved = self.store_a_game()
        g = self.game()
        g.cmd("advance 1")
        g.process.stdout.close()
        try:
            for _ in range(3):
                g.process.stdin.write("tree\n")
                g.process.stdin.flush()
        except BrokenPipeError:
            pass  # it may have ended before the last one
        self.assertEqual(g.end(), 0)
        g._stderr.close()
        log = g.stderr()
        self.assertIn("driver: the answers cannot be written (Broken pipe): ending as at the end of the input", log)
        self.assertIn("desktop: ended", log)
        self.assertEqual(self.stored(), saved)

    def test_a_file_size_limit_fails_writes_but_never_the_program(self):
        # 24 KiB: the store cannot open at all; 64 KiB: the first saves land and the later ones fail.
        for blocks in (24, 64):
            with self.subTest(blocks=blocks):
                self.store_a_game()
                with self.game(prefix=under_file_limit(blocks)) as g:
                    for _ in range(9):
                        self.enter_game(g)
                        g.advance(3)
                        self.go_home(g)
                    self.assertEqual(g.tree()["class"], "MenuScene")
                self.assertIn("UserStore:", g.stderr(), "the failed writes are logged")
                saved = self.stored()
                self.assertEqual(saved.get(SAVED_FLAG), "true", "the stored game is still there")
                self.assertTrue(saved.get(BOARD_TEXT))
                shutil.rmtree(self.data)
                os.makedirs(self.data)

    def test_without_home_or_working_folder_the_start_fails_clearly(self):
        gone = os.path.join(self.data, "gone")
        saved = os.path.join(self.data, "saved")
        env = dict(os.environ)
        env.pop("HOME", None)
        env.pop("XDG_DATA_HOME", None)
        cases = [
            ([], 2, "no folder for the saved data: HOME and XDG_DATA_HOME are unset and the current folder is gone"),
            (["--data-dir", "relative"], 1, 'cannot use "relative" for the saved data'),
            (["--data-dir", saved], 0, ""),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                os.makedirs(gone)
                command = ["bash", "-c", 'cd "$0" && rmdir "$0" && exec "$@"', gone, PROGRAM, "--headless",
                           "--virtual-time", "--driver", "--host", "splash=0"] + args
                result = subprocess.run(command, input="advance 1\nquit\n", capture_output=True, text=True,
                                        env=env, timeout=120)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("terminate called", result.stderr)
                self.assertEqual(len(result.stdout.splitlines()), 2 if status == 0 else 0)


class DriverFaultTest(FaultTest):
    def test_overlong_lines_are_refused_without_being_held(self):
        line_bound = 1024 * 1024
        cases = [("W" * line_bound, 'unknown command "WWWW'),
                 ("W" * (line_bound + 1), "a command line is at most 1048576 bytes; this one begins \"WWWW"),
                 (None, "a command line is at most 1048576 bytes")]  # 256 MiB, written a piece at a time
        with self.game() as g:
            g.cmd("advance 1")
            before = peak_memory_kb(g.process)
            for line, error in cases:
                with self.subTest(length=len(line) if line else "256 MiB"):
                    if line is None:
                        piece = "W" * (1 << 20)
                        for _ in range(255):
                            g.process.stdin.write(piece)
                        line = piece
                    answer = g.raw(line)
                    self.assertFalse(answer["ok"])
                    self.assertTrue(answer["error"].startswith(error), answer["error"][:200])
                    self.assertLess(len(answer["error"]), 120, "only the start of the line is quoted")
            self.assertLess(peak_memory_kb(g.process) - before, 64 * 1024, "the lines were not held")
            self.assertEqual(g.advance(1), 2.0, "the program still answers")

    def test_a_screenshot_not_written_whole_is_an_error_and_leaves_no_file(self):
        shots = os.path.join(self.data, "shots")
        os.makedirs(shots)
        old = os.path.join(shots, "menu.png")
        with open(old, "wb") as f:
            f.write(b"the old picture")
        # The menu's PNG is about 110 KB: past a 64 KiB limit, which the store and the log stay within.
        cases = [("/dev/full", (), "No space left on device"),
                 (old, under_file_limit(64), "File too large")]
        for path, prefix, cause in cases:
            with self.subTest(path=path), self.game(prefix=prefix) as g:
                g.cmd("advance 1")
                g.log()
                answer = g.raw("screenshot " + path)
                if not answer["ok"] and "no OpenGL" in answer["error"]:
                    self.skipTest("no OpenGL on this machine")
                self.assertFalse(answer["ok"])
                self.assertIn('no screenshot "%s": it cannot be written whole' % path, answer["error"])
                self.assertIn('Image: cannot write "%s": %s' % (path, cause), g.log())
                self.assertEqual(g.tree()["class"], "MenuScene")
        self.assertEqual(os.listdir(shots), ["menu.png"], "no partial file is left beside it")
        with open(old, "rb") as f:
            self.assertEqual(f.read(), b"the old picture")


if __name__ == "__main__":
    unittest.main()
