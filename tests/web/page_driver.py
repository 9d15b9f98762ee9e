"""The page under test: build-web/page/ served on a free port, opened in headless Chromium at a phone's size, and
played through window.ludo.driver with the calls of tests/desktop/ludo_driver.Game (the answers are the same JSON),
so that the desktop's flow helpers drive the page too.

    LUDO_WEB_BUILD   the built page: its folder, or the web build that holds it in page/ (default build-web/)
    LUDO_VEXAL      the desktop program, for the tests that compare with it (default build/ludo-vexal)
    LUDO_SERVER     the room server, for the tests of rooms (default: ludo-vexal-server beside LUDO_VEXAL)"""

import base64
import functools
import http.server
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))


def page_folder(path):
    """The page's own folder: `path` itself, or the page/ folder of the web build at `path`."""
    inside = os.path.join(path, "page")
    return inside if os.path.isfile(os.path.join(inside, "index.html")) else path


PAGE_DIR = page_folder(os.environ.get("LUDO_WEB_BUILD") or os.path.join(ROOT, "build-web"))
os.environ.setdefault("LUDO_VEXAL", os.path.join(ROOT, "build", "ludo-vexal"))
PROGRAM = os.environ["LUDO_VEXAL"]
SERVER = os.environ.get("LUDO_SERVER") or os.path.join(os.path.dirname(PROGRAM), "ludo-vexal-server")
# The desktop program off screen and silent, whatever the caller's environment.
os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

import cdp  # noqa: E402
import ludo_driver as d  # noqa: E402
from ludo_driver import DriverError, panel  # noqa: E402

# Generous: SwiftShader draws on the CPU, and a machine running the whole CI is busy.
START_SECONDS = 90
WAIT_SECONDS = 30
BROWSER_SECONDS = 120  # for each protocol command and page load


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    """A static server of `directory` on 127.0.0.1 and a free port, in a daemon thread."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class RoomServer:
    """build/ludo-vexal-server on a free port of 127.0.0.1, its store in a folder of its own, serving `page_dir`
    (its page and its /ws on one origin); `extra` adds options. Stopped (and its folder removed) by stop()."""

    def __init__(self, page_dir=None, extra=()):
        self.folder = tempfile.mkdtemp(prefix="ludo-room-server-")
        self.log_path = os.path.join(self.folder, "server.log")
        args = [SERVER, "--listen", "127.0.0.1:0", "--store", os.path.join(self.folder, "rooms.sqlite")]
        if page_dir:
            args += ["--page", page_dir]
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(args + list(extra), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=log)
        # It says "listening on 127.0.0.1:PORT" once it listens.
        line = b""
        deadline = time.monotonic() + 20
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 256)
                if not chunk:
                    break
                line += chunk
        if not line.startswith(b"listening on "):
            self.stop()
            raise AssertionError("the room server did not start: %r; its log: %s" % (line, self.log()))
        self.port = int(line.strip().rsplit(b":", 1)[1])
        self.origin = "http://127.0.0.1:%d" % self.port

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def page_missing():
    """Why the page cannot be tested here, or None."""
    if not os.path.isfile(os.path.join(PAGE_DIR, "index.wasm")):
        return "no built page in %s (scripts/web build)" % PAGE_DIR
    try:
        cdp.find_chromium()
    except cdp.CDPError as e:
        return str(e)
    return None


class PageGame:
    """One tab on the page, driven through window.ludo.driver; `query` is the page's address parameters."""

    def __init__(self, browser, base, query="", before=None, context=None, **metrics):
        self.browser = browser
        self.base = base
        self.page = browser.new_page(context=context, **metrics)
        if before:
            self.page.add_init_script(before)
        self.last = None
        if query is not None:
            self.open(query)

    def open(self, query=None, reload=False):
        if reload:
            self.page.reload()
        else:
            self.query = query if query is not None else self.query
            self.page.navigate(self.base + "?" + self.query)
        self.wait_ready()
        return self

    def clear_storage(self):
        """Empties the page's storage (the origin's, shared by every tab), from a file of the page that runs
        no game."""
        self.page.navigate(self.base.replace("index.html", "page.css"))
        self.page.evaluate("localStorage.clear()")

    def wait_ready(self):
        self.page.wait_for("window.ludo && (window.ludo.ready === true || window.ludo.failed !== null)",
                           timeout=START_SECONDS)
        failed = self.page.evaluate("window.ludo.failed")
        if failed:
            raise DriverError("the page failed: %s;%s" % (failed, self.page.diagnostics()))

    def raw(self, line):
        self.last = json.loads(self.page.evaluate("window.ludo.driver(%s)" % json.dumps(line), timeout=600))
        return self.last

    cmd = d.Game.cmd
    advance = d.Game.advance
    tree = d.Game.tree
    tap = d.Game.tap
    tap_node = d.Game.tap_node
    back = d.Game.back
    log = d.Game.log
    wait_for = d.Game.wait_for

    def panel_class(self):
        p = panel(self.tree())
        return p["class"] if p is not None else None

    def shown(self, box):
        """Whether the page's own notice (closed, message) is showing."""
        return self.page.evaluate("!document.getElementById(%s).hidden" % json.dumps(box))

    def exit_view(self):
        """Whether the page knows the quit question (drawn in the canvas) waits for its answer."""
        return self.page.evaluate("window.ludo.exitView") is True

    def wait_page(self, condition, what=None):
        """Waits (on the real clock, for the browser's events) until the page's JS `condition` holds."""
        return self.page.wait_for(condition, timeout=WAIT_SECONDS)

    def css(self, design):
        """Where a design point lies on the page, in CSS pixels."""
        answer = self.cmd("tree")
        width, height = answer["width"], answer["height"]
        r = json.loads(self.page.evaluate(
            "JSON.stringify(document.getElementById('canvas').getBoundingClientRect())"))
        return (r["left"] + design[0] * r["width"] / width,
                r["top"] + r["height"] - design[1] * r["height"] / height)

    def screenshot(self):
        """The page's own picture of its frame (the driver's `screenshot`, its renderer's read-back), PNG bytes."""
        url = self.cmd("screenshot")["url"]
        return base64.b64decode(url.split(",", 1)[1])

    def capture(self):
        """The page as the browser itself drew it (the DevTools protocol's capture), PNG bytes."""
        return self.page.screenshot()


class BrowserTest(unittest.TestCase):
    """One server and one browser for the whole class; `self.game(query)` opens a fresh tab on an empty store."""

    browser_args = ()

    @classmethod
    def setUpClass(cls):
        missing = page_missing()
        if missing:
            raise unittest.SkipTest(missing)
        cls.server = serve(PAGE_DIR)
        cls.base = "http://127.0.0.1:%d/index.html" % cls.server.server_address[1]
        cls.browser = cdp.Browser(args=cls.browser_args, timeout=BROWSER_SECONDS)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.games = []

    def tearDown(self):
        for game in self.games:
            try:
                game.page.close()
            except cdp.CDPError:
                pass

    def game(self, query="driver&virtual-time&host=splash:0", before=None, clear=True):
        game = PageGame(self.browser, self.base, None)
        self.games.append(game)
        if clear:
            game.clear_storage()  # every test from an empty store
        if before:
            game.page.add_init_script(before)
        return game.open(query)
