"""The page when things go wrong: a file of the page broken, missing or out of reach ends in a notice in the player's
words and language (the file and its fault go to the console and to ludo.failed), whose Try again plays once the
file is back; a picture missing or broken inside the packed resources costs that picture (one log line naming it) and the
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

# What the page's notice says for each kind of fault, in each language (the words a player reads: no file names).
NOTICE_WORDS = {("download", "en"): "did not download completely", ("download", "zh"): "没有完整下载",
                ("offline", "en"): "there is no connection", ("offline", "zh"): "没有连上网络"}
TRY_AGAIN = {"en": "Try again", "zh": "重试"}
# The browser's language, as a phone set to Chinese gives it.
CHINESE_BROWSER = "Object.defineProperty(Navigator.prototype, 'language', { get: () => 'zh-CN' });"
TECHNICAL = re.compile(r"index\.|\.wasm|\.data|\.js\b|HTTP|[0-9]{3}")


def notice(page):
    """(shown, text, button's text) of the page's own notice."""
    return page.evaluate("[!document.getElementById('message').hidden, "
                         "document.getElementById('message-text').textContent, "
                         "document.getElementById('message-button').textContent]")


def tap_element(page, element_id):
    """A finger on the middle of the page's element `element_id`."""
    r = page.evaluate("(() => { const r = document.getElementById(%r).getBoundingClientRect();"
                      " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % element_id)
    page.tap(*r)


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

    def test_a_broken_missing_or_unreachable_file_ends_in_a_notice_whose_try_again_plays_once_it_is_back(self):
        size = os.path.getsize(self.file("index.data"))

        def blocked(page):
            page.send("Network.enable")
            page.send("Network.setBlockedURLs", {"urls": ["*/index.wasm"]})

        # (what, how the page is broken, the page's language: its address's, or the browser's; what ludo.failed
        # and the console say; the kind of notice)
        cases = [
            ("index.data cut off", lambda: truncate(self.file("index.data"), size // 2), "lang=en", None,
             "index.data is damaged", "download"),
            ("an error page in place of index.data",
             lambda: overwrite(self.file("index.data"), b"<html><body>502 Bad Gateway</body></html>"), "lang=zh",
             None, "index.data is damaged", "download"),
            ("index.wasm garbage", lambda: overwrite(self.file("index.wasm"), b"\0asm garbage" * 100), "lang=en",
             None, "index.wasm is damaged", "download"),
            ("index.wasm missing", lambda: os.remove(self.file("index.wasm")), "", CHINESE_BROWSER,
             "index.wasm cannot be loaded (HTTP 404)", "download"),
            ("index.js missing", lambda: os.remove(self.file("index.js")), "lang=en", None,
             "index.js cannot be loaded (HTTP 404)", "download"),
            ("index.wasm out of reach", blocked, "", None, "index.wasm cannot be loaded (no answer", "offline"),
            ("index.wasm out of reach, in Chinese", blocked, "lang=zh", None, "index.wasm cannot be loaded (no answer",
             "offline"),
        ]
        for what, breaking, query, before, detail, kind in cases:
            with self.subTest(what):
                kept = os.path.join(self.dir, "kept")
                shutil.copytree(self.site, kept)
                restored = False
                try:
                    page = self.browser.new_page()
                    if before:
                        page.add_init_script(before)
                    if breaking is blocked:
                        breaking(page)
                    else:
                        breaking()
                    failed = open_game(page, self.server.url("?" + query))
                    self.assertIsNotNone(failed, "the page ran with %s" % what)
                    self.assertIn(detail, failed)
                    self.assertIn(("error", "web: " + failed), page.console())
                    language = "zh" if "zh" in query or before else "en"
                    shown, text, button = notice(page)
                    self.assertTrue(shown)
                    self.assertIn(NOTICE_WORDS[kind, language], text)
                    self.assertIsNone(TECHNICAL.search(text), "the notice names the fault, not what a player does")
                    self.assertEqual(TRY_AGAIN[language], button)

                    # The file is back (or in reach): Try again loads the page afresh and the game plays.
                    shutil.rmtree(self.site)
                    shutil.move(kept, self.site)
                    restored = True
                    page.send("Network.setBlockedURLs", {"urls": []})
                    since = page.mark()
                    tap_element(page, "message-button")
                    page.wait_event("Page.loadEventFired", since=since)
                    page.wait_for("window.ludo && (window.ludo.ready === true || window.ludo.failed !== null)",
                                  timeout=60)
                    self.assertIsNone(page.evaluate("window.ludo.failed"))
                    self.assertTrue(page.evaluate("document.getElementById('message').hidden"))
                    page.close()
                finally:
                    if not restored:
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
        warnings = "\n".join(text for kind, text in page.console() if kind == "warning")
        for name in (missing, broken):
            self.assertIn(name.split("/")[-1], log, "no log line names %s" % name)
            self.assertIn(name.split("/")[-1], warnings, "the console is not warned of %s" % name)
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
