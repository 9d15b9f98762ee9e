"""The page around the game: the loading screen a first visit on a slow line shows at once (drawn by index.html
itself in the game's colours, with its name and the bytes arriving, gone with the game's first frame), the console
that hears only faults while the page keeps the module's last lines for the driver and tests, and the folder that
scripts/web serve publishes (the page's files, nothing of the build). Needs scripts/web build."""

import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

import cdp
from page_driver import BrowserTest, PAGE_DIR, ROOT, START_SECONDS, WAIT_SECONDS
from flows import play_to_game_over, start_game
from test_offline import worker_files

# DevTools' "Slow 3G": 400 ms of round trip times 5, 500 kbit/s times 0.8, each way.
SLOW_3G = {"offline": False, "latency": 2000, "downloadThroughput": 50000, "uploadThroughput": 50000}
NO_THROTTLE = {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}
MODULE_FILES = ("index.js", "index.wasm", "index.data")
CJK = re.compile("[\u3400-\u9fff]")

# When the browser painted the loading screen's name (the Element Timing API: the time it reached the screen) and
# when the loading screen was hidden; both in the page's performance.now() time.
WATCH_LOADING = """
window.__named = null;
window.__loadingHidden = null;
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    if (entry.identifier === 'loading-name') window.__named = entry.renderTime || entry.loadTime;
  }
}).observe({type: 'element', buffered: true});
new MutationObserver((changes) => {
  for (const change of changes) {
    if (change.target.id === 'loading' && change.target.hidden && window.__loadingHidden === null) {
      window.__loadingHidden = performance.now();
    }
  }
}).observe(document, {subtree: true, attributes: true, attributeFilter: ['hidden']});
"""


def mean_colour(png):
    """The mean (r, g, b) of PNG bytes."""
    width, height, rows = cdp.png_pixels(png)
    totals = [0, 0, 0]
    for row in rows:
        for pixel in row:
            for c in range(3):
                totals[c] += pixel[c]
    return tuple(t / (width * height) for t in totals)


class LoadingScreenTest(BrowserTest):
    def slow_page(self):
        """A tab whose every request goes through emulated slow 3G: no browser cache, no offline worker."""
        page = self.browser.new_page()
        for method, params in [("Network.enable", {}), ("Network.setCacheDisabled", {"cacheDisabled": True}),
                               ("Network.setBypassServiceWorker", {"bypass": True}),
                               ("Network.emulateNetworkConditions", SLOW_3G)]:
            page.send(method, params)
        page.add_init_script(WATCH_LOADING)
        return page

    def test_a_first_visit_on_slow_3g_shows_the_loading_screen_at_once_with_the_bytes_arriving(self):
        total = sum(os.path.getsize(os.path.join(PAGE_DIR, name)) for name in MODULE_FILES)
        megabytes = "%.1f" % (total / 1e6)
        # (language, the game's name, the figure once the total is known)
        cases = [("en", "Aeroplane Chess", r"^\d+\.\d of %s MB$" % re.escape(megabytes)),
                 ("zh", "飞行棋", r"^已下载 \d+\.\d / %s MB$" % re.escape(megabytes))]
        for language, name, figure in cases:
            with self.subTest(language):
                page = self.slow_page()
                page.navigate(self.base + "?lang=" + language, timeout=START_SECONDS)
                named = page.wait_for("window.__named", timeout=WAIT_SECONDS)
                arrived = page.evaluate("performance.getEntriesByType('navigation')[0].responseEnd")
                # Measured from the page's HTML arriving: the emulated line's own 2 s of latency comes before it.
                self.assertLess(named - arrived, 1000, "the loading screen's name was drawn %.0f ms after the HTML "
                                                       "arrived" % (named - arrived))
                shown = page.evaluate("document.getElementById('loading').innerText")
                self.assertIn(name, shown)
                for other, other_name, _ in cases:
                    if other != language:
                        self.assertNotIn(other_name, shown)

                # The bytes arrive on the screen while the module's files download.
                first = page.wait_for("window.ludo && window.ludo.loading.total !== null"
                                      " && window.ludo.loading.received > 0 && window.ludo.loading.received",
                                      timeout=START_SECONDS)
                self.assertEqual(total, page.evaluate("window.ludo.loading.total"))
                self.assertRegex(page.evaluate("document.getElementById('loading-figure').textContent"), figure)
                page.wait_for("window.ludo.loading.received > %d" % first, timeout=WAIT_SECONDS)
                self.assertIsNone(page.evaluate("window.ludo.firstFrame"), "the line is too fast for this test")
                self.assertFalse(page.evaluate("document.getElementById('loading').hidden"))
                # The game's colours: its sky at the top, its hills at the bottom; no black screen.
                sky = mean_colour(page.screenshot(clip=(0, 0, 390, 30)))
                self.assertGreater(sky[2], sky[0] + 80, "the top is not the sky's blue: %s" % (sky,))
                hills = mean_colour(page.screenshot(clip=(0, 820, 390, 24)))
                self.assertGreater(hills[1], max(hills[0], hills[2]) + 40, "the bottom is not green: %s" % (hills,))

                # The rest at full speed: the screen goes with the game's first frame, not before, all bytes counted.
                page.send("Network.emulateNetworkConditions", NO_THROTTLE)
                page.wait_for("window.ludo.firstFrame !== null || window.ludo.failed !== null", timeout=START_SECONDS)
                self.assertIsNone(page.evaluate("window.ludo.failed"))
                page.wait_for("window.__loadingHidden !== null", timeout=WAIT_SECONDS)
                self.assertGreaterEqual(page.evaluate("window.__loadingHidden"),
                                        page.evaluate("window.ludo.firstFrame"), "hidden before the first frame")
                self.assertEqual(total, page.evaluate("window.ludo.loading.received"))
                page.close()


class ConsoleTest(BrowserTest):
    def test_a_game_keeps_its_log_in_the_page_and_the_console_hears_only_faults(self):
        g = self.game("driver&virtual-time&host=splash:0&seed=5")
        start_game(g, [1, 1, 1, 1])
        play_to_game_over(g)
        kept = g.page.evaluate("window.ludo.log")
        lines = g.log()
        self.assertGreater(len(lines), 500, "a whole game logs its moves")
        self.assertTrue(any(CJK.search(line) for line in lines), "the computer's thoughts are logged in Chinese")
        # The driver's `log` and the page's ring hold the same lines (the ring the newest 2,000 of them).
        both = min(len(lines), len(kept))
        self.assertEqual(lines[-both:], kept[-both:])
        console = g.page.console()
        quiet = [(kind, text) for kind, text in console if kind in ("log", "info", "debug")]
        self.assertEqual([], quiet[:5], "%d console lines below warning level" % len(quiet))
        self.assertEqual([], [text for _, text in console if CJK.search(text)][:5])
        for kind, text in console:
            if kind == "warning":
                self.assertTrue(text in kept or text.startswith("web: "), "a warning not of the log: %r" % text)

    def test_the_page_keeps_the_newest_2000_lines_of_the_modules_log(self):
        g = self.game()
        before = len(g.page.console())
        # Through the module's own output, as its standard error writes each line.
        g.page.evaluate("for (let i = 1; i <= 2500; i++) Module.printErr('ring line ' + i)")
        kept = g.page.evaluate("window.ludo.log")
        self.assertEqual(2000, len(kept))
        self.assertEqual(["ring line %d" % i for i in range(501, 2501)], kept)
        self.assertEqual(before, len(g.page.console()), "plain lines reached the console")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServedFolderTest(unittest.TestCase):
    def test_the_page_folder_holds_the_pages_files_alone(self):
        if not os.path.isfile(os.path.join(PAGE_DIR, "sw.js")):
            self.skipTest("no web build in %s (scripts/web build)" % PAGE_DIR)
        self.assertEqual(sorted(worker_files(PAGE_DIR) + ["sw.js"]), sorted(os.listdir(PAGE_DIR)),
                         "every file published is one the page keeps offline, and nothing else")

    def test_scripts_web_serve_publishes_the_page_and_nothing_of_the_build(self):
        build = os.path.join(ROOT, "build-web")
        if os.path.realpath(PAGE_DIR) != os.path.realpath(os.path.join(build, "page")):
            self.skipTest("scripts/web serves build-web/page/, not the page under test (%s)" % PAGE_DIR)
        # (scripts/web builds first: on the build the tests run, that finds nothing to do)
        port = free_port()
        said = tempfile.TemporaryFile()
        server = subprocess.Popen([os.path.join(ROOT, "scripts", "web"), "serve", str(port)],
                                  stdin=subprocess.DEVNULL, stdout=said, stderr=said, start_new_session=True)
        try:
            url = "http://127.0.0.1:%d/" % port

            def get(path):
                try:
                    with urllib.request.urlopen(url + path, timeout=10) as answer:
                        return answer.status, answer.read()
                except urllib.error.HTTPError as e:
                    return e.code, b""

            deadline = time.monotonic() + START_SECONDS
            while True:
                try:
                    status, _ = get("index.html")
                    break
                except OSError:
                    if server.poll() is not None or time.monotonic() > deadline:
                        said.seek(0)
                        self.fail("scripts/web serve did not answer: %s" % said.read().decode(errors="replace"))
                    time.sleep(0.5)
            self.assertEqual(200, status)
            for name in worker_files(PAGE_DIR) + ["sw.js"]:
                with open(os.path.join(PAGE_DIR, name), "rb") as f:
                    self.assertEqual((200, f.read()), get(name), name)
            with open(os.path.join(PAGE_DIR, "index.html"), "rb") as f:
                self.assertEqual((200, f.read()), get(""), "the address alone is the page")
            for name in ["CMakeCache.txt", "build.ninja", "compile_commands.json", ".web-deps-prefix", "CMakeFiles/",
                         "web/", "page/index.html", "../CMakeCache.txt"]:
                self.assertEqual(404, get(name)[0], "%s is published" % name)
        finally:
            os.killpg(server.pid, signal.SIGTERM)
            server.wait(timeout=30)
            said.close()


if __name__ == "__main__":
    unittest.main()
