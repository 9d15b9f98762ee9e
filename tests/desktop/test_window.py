"""The program in a real window, under Xvfb: the same driver, and the interactive loop ended as a desktop would."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import ludo_driver as d
from ludo_driver import Game, frame_item, panel, read_png

PROGRAM = d.program_path()
XVFB = shutil.which("xvfb-run")
PREFIX = [XVFB or "xvfb-run", "-a", "-s", "-screen 0 1024x1024x24"]
# The window's own video driver; the tests' environment names the offscreen one.
WINDOW_ENV = {"SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy"}


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def wait_until(predicate, process, limit=60):
    """Polls `predicate` until it holds or `process` ends (a start-up wait, not a measurement)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


@unittest.skipIf(XVFB is None, "xvfb-run is not installed")
class WindowTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-window-")

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def test_menu_is_drawn_and_start_opens_the_settings(self):
        shot = os.path.join(self.data, "menu.png")
        with Game(PROGRAM, self.data, "--host", "splash=0", headless=False, prefix=PREFIX, env=WINDOW_ENV) as g:
            tree = g.tree()
            self.assertEqual(tree["class"], "MenuScene")
            g.cmd("screenshot " + shot)
            g.tap_node(frame_item(tree, "btn_start.png"))
            g.advance(0.2)
            self.assertEqual(panel(g.tree())["class"], "SettingPanel")
        self.assertEqual(g.process.returncode, 0, g.stderr())
        width, height, rows = read_png(shot)
        self.assertEqual((width, height), (450, 800))
        self.assertGreater(len({p for row in rows[::20] for p in row[::20]}), 50, "the menu, not a blank window")
        self.assertNotIn("drawing off screen", g.stderr(), "a real window, not the off-screen fallback")

    def test_the_quit_question_is_drawn_in_the_window_and_its_button_ends_the_program(self):
        # Drawn by the game itself: no system box, so nothing depends on the X server's fonts.
        with Game(PROGRAM, self.data, "--host", "splash=0", headless=False, prefix=PREFIX, env=WINDOW_ENV) as g:
            self.assertTrue(g.back().get("exitView"))
            g.advance(0.3)
            box = g.tree().find(name="host-exit-view")
            self.assertTrue(box.has(text="Quit the game?"))
            g.tap_node(box.find(name="Quit", **{"class": "MenuItemSprite"}))
            self.assertEqual(g.end(), 0)
        self.assertIn("desktop: showExitView: quit", g.stderr())
        self.assertIn("desktop: ended; the saved game is in", g.stderr())

    def test_resizing_keeps_the_window_portrait_and_the_layout_follows(self):
        shot = os.path.join(self.data, "narrowed.png")
        cases = [("600x800", (750, 1000), (600, 800)),
                 ("900x600", (750, 1000), (450, 600)),  # too wide: narrowed to 3 : 4
                 ("450x900", (750, 1500), (450, 900))]
        with Game(PROGRAM, self.data, "--host", "splash=0", headless=False, prefix=PREFIX, env=WINDOW_ENV) as g:
            for window, visible, pixels in cases:
                with self.subTest(window=window):
                    answer = g.cmd("window " + window)
                    self.assertEqual((answer["width"], answer["height"]), visible)
                    g.advance(0.1)
                    g.cmd("screenshot " + shot)
                    self.assertEqual(read_png(shot)[:2], pixels)
            # Screens made from now on lay themselves out in the new visible area.
            g.tap_node(frame_item(g.tree(), "btn_start.png"))
            g.advance(0.2)
            backdrop = panel(g.tree()).children[0]
            self.assertEqual((backdrop["w"], backdrop["h"]), (750, 1500))
            self.assertIn("desktop: window 450x600: the game sees 750x1000", g.log())

    def test_a_resized_window_shows_what_a_window_opened_at_its_size_shows(self):
        # The settings over the menu, a seat changed, and the window resized twice: the same picture as a program
        # started at the last size and played the same way (its window, its scenes and panel made there).
        def play(g):
            g.tap_node(frame_item(g.tree(), "btn_start.png"))
            g.advance(0.3)
            seat = [n for n in g.tree().find_all(**{"class": "MenuItemToggle", "tag": 1})
                    if n.has(predicate=lambda c: "red" in (c.get("frame") or ""))][0]
            g.tap_node(seat)
            g.advance(0.2)

        turned, fresh = os.path.join(self.data, "turned.png"), os.path.join(self.data, "fresh.png")
        args = ("--host", "splash=0", "--seed", "5")
        with Game(PROGRAM, self.data, *args, headless=False, prefix=PREFIX, env=WINDOW_ENV) as g:
            play(g)
            for window in ("600x800", "450x900"):
                g.cmd("window " + window)
                g.advance(0.1)
            g.cmd("screenshot " + turned)
            log = g.log()
        self.assertIn("desktop: window 450x900: the game sees 750x1500", log)
        # A fresh data folder: the same empty store as the first run's.
        with Game(PROGRAM, os.path.join(self.data, "fresh"), *args, "--window", "450x900", headless=False,
                  prefix=PREFIX, env=WINDOW_ENV) as g:
            play(g)
            g.advance(0.2)
            g.cmd("screenshot " + fresh)
        a, b = read_png(turned), read_png(fresh)
        self.assertEqual(a[:2], (450, 900))
        self.assertEqual(a[:2], b[:2])
        off = sum(1 for ra, rb in zip(a[2], b[2]) for pa, pb in zip(ra, rb)
                  if max(abs(x - y) for x, y in zip(pa, pb)) > 2)
        self.assertEqual(off, 0, "pixels off by more than 2 between the resized window and the fresh one")

    def test_the_interactive_loop_ends_cleanly_on_a_signal(self):
        log_path = os.path.join(self.data, "ludo-vexal.log")
        env = dict(os.environ)
        env.update(WINDOW_ENV)
        pid_file = os.path.join(self.data, "pid")
        # The program's own id, so that the signal reaches it and not xvfb-run or the X server.
        script = '"$0" "$@" & echo $! > "%s"; wait $!' % pid_file
        process = subprocess.Popen(PREFIX + ["sh", "-c", script, PROGRAM, "--data-dir", self.data,
                                             "--host", "splash=0"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        try:
            started = lambda: read(pid_file).strip() and "creating the application" in read(log_path)
            self.assertTrue(wait_until(started, process),
                            "the game started")
            self.assertIsNone(process.poll(), "the game runs until it is told to stop")
            os.kill(int(read(pid_file)), signal.SIGTERM)
            out, err = process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(out, "", "without the driver nothing is written to standard output")
        with open(log_path, encoding="utf-8") as log:
            self.assertIn("desktop: ended", log.read())


if __name__ == "__main__":
    unittest.main()
