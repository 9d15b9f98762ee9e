"""The page when things go wrong: a file of the page broken or missing on the server ends in a message that names
it; a picture missing or broken inside the packed resources costs that picture (one log line naming it) and the
game goes on; a page left in the background for an hour of the clock comes back to a game that goes on at its
own pace (no hour of frames to catch up, no freeze). Storage refused or full and no WebGL 2 are tested beside
these (test_page_faults). Needs scripts/web build. Run: /usr/bin/python3 -m unittest -v test_robust (in tests/web)."""

import os
import re
import shutil
import tempfile
import time
import unittest

import cdp
from test_offline import BUILD, Server, copy_page, open_game, tap_to_settings, wait_tree
from ludo_driver import panel  # noqa: E402  (test_offline puts the desktop's helpers on the path)

# The page's clock and its animation frames' times, both moved on by window.__clockJump milliseconds.
CLOCK_JUMP = """(() => {
  const now = performance.now.bind(performance);
  window.__clockJump = 0;
  performance.now = () => now() + window.__clockJump;
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => frame((t) => callback(t + window.__clockJump));
})();"""


def packed_files(site):
    """{name: (start, end)} of the packed resources, from the module's loader."""
    with open(os.path.join(site, "index.js"), encoding="utf-8") as f:
        code = f.read()
    return {m.group(1): (int(m.group(2)), int(m.group(3))) for m in re.finditer(
        r'\{"filename":"([^"]+)","start":(\d+),"end":(\d+)', code)}


def truncate(path, keep):
    with open(path, "r+b") as f:
        f.truncate(keep)


def overwrite(path, data):
    with open(path, "wb") as f:
        f.write(data)


class RobustTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BUILD, "index.html")):
            self.skipTest("no web build in %s (scripts/web build)" % BUILD)
        self.dir = tempfile.mkdtemp(prefix="ludo-robust-")
        self.site = os.path.join(self.dir, "site")
        os.mkdir(self.site)
        copy_page(self.site)
        # No worker here: each case loads the files as the server has them now.
        os.remove(os.path.join(self.site, "sw.js"))
        self.server = Server(self.site)
        self.server.start()
        self.browser = cdp.Browser()
        self.browser.__enter__()

    def tearDown(self):
        if hasattr(self, "browser"):
            self.browser.__exit__(None, None, None)
            self.server.stop()
            shutil.rmtree(self.dir, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.site, name)

    def test_a_broken_or_missing_file_of_the_page_ends_in_a_message_naming_it(self):
        size = os.path.getsize(self.file("index.data"))
        cases = [
            ("index.data cut off", lambda: truncate(self.file("index.data"), size // 2), "index.data is damaged"),
            ("an error page in place of index.data",
             lambda: overwrite(self.file("index.data"), b"<html><body>502 Bad Gateway</body></html>"),
             "index.data is damaged"),
            ("index.wasm garbage", lambda: overwrite(self.file("index.wasm"), b"\0asm garbage" * 100),
             "index.wasm is damaged"),
            ("index.wasm missing", lambda: os.remove(self.file("index.wasm")), "index.wasm cannot be loaded (HTTP 404)"),
            ("index.js missing", lambda: os.remove(self.file("index.js")), "index.js cannot be loaded (HTTP 404)"),
        ]
        for what, breaking, message in cases:
            with self.subTest(what):
                kept = os.path.join(self.dir, "kept")
                shutil.copytree(self.site, kept)
                try:
                    breaking()
                    page = self.browser.new_page()
                    failed = open_game(page, self.server.url("?lang=en"))
                    self.assertIsNotNone(failed, "the page ran with %s" % what)
                    self.assertIn(message, failed)
                    self.assertTrue(page.evaluate("!document.getElementById('message').hidden"))
                    self.assertIn(message, page.evaluate("document.getElementById('message-text').textContent"))
                    page.close()
                finally:
                    shutil.rmtree(self.site)
                    shutil.move(kept, self.site)

    def test_a_picture_missing_or_broken_in_the_packed_resources_costs_only_that_picture(self):
        files = packed_files(self.site)
        missing, broken = "/resources/imgs/setting_bg.png", "/resources/imgs/setting_inner_bg.png"
        self.assertIn(missing, files)
        self.assertIn(broken, files)
        # The module's loader no longer knows the one; the other's bytes are noise of the same length.
        with open(self.file("index.js"), encoding="utf-8") as f:
            code = f.read()
        overwrite(self.file("index.js"), code.replace('"filename":"%s"' % missing,
                                                      '"filename":"%s.gone"' % missing).encode())
        start, end = files[broken]
        with open(self.file("index.data"), "r+b") as f:
            f.seek(start)
            f.write(bytes((i * 37) & 0xFF for i in range(end - start)))

        page = self.browser.new_page()
        self.assertIsNone(open_game(page, self.server.url("?driver&lang=en")))
        tap_to_settings(self, page)
        log = "\n".join(page.evaluate("window.ludo.log"))
        for name in (missing, broken):
            self.assertIn(name.split("/")[-1], log, "no log line names %s" % name)
        self.assertEqual([], page.exceptions())

    def test_an_hour_in_the_background_comes_back_to_a_game_that_goes_on(self):
        page = self.browser.new_page()
        page.add_init_script(CLOCK_JUMP)
        self.assertIsNone(open_game(page, self.server.url("?driver&lang=en")))
        wait_tree(page, lambda t: t["class"] == "MenuScene", "menu")
        page.set_hidden(True)
        page.wait_for("document.hidden")
        hidden_at = page.evaluate("[window.ludo.frames, window.ludo.gameTime]")
        page.evaluate("window.__clockJump += 3600 * 1000")
        self.assertGreater(page.evaluate("performance.now()"), 3600 * 1000)
        time.sleep(0.5)
        page.set_hidden(False)
        page.wait_for("!document.hidden")
        page.wait_for("window.ludo.frames > %d + 10" % hidden_at[0], timeout=10)
        frames, game_time = page.evaluate("[window.ludo.frames, window.ludo.gameTime]")
        # A few frames' worth of game time since the return, not the hour.
        self.assertLess(game_time - hidden_at[1], 5.0, "the game ran the hour it was away")
        self.assertGreater(game_time, hidden_at[1])
        work = page.evaluate("window.ludo.frameWork.slice(-10)")
        self.assertLess(max(work), 1000, "a frame after the return did an hour's work: %s" % work)
        # And it plays on.
        t, _ = wait_tree(page, lambda t: t["class"] == "MenuScene", "menu")
        self.assertIsNone(panel(t))
        tap_to_settings(self, page)
        self.assertEqual([], page.exceptions())


if __name__ == "__main__":
    unittest.main()
