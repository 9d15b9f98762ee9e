"""The page as an installed app: after one visit it opens and plays with its server stopped (the service worker's
cache, not the browser's HTTP cache: the server forbids that), the browser finds it installable (manifest, icons,
worker), and a new build replaces the cached one on the next visit.
Needs scripts/web build. Run: /usr/bin/python3 -m unittest -v test_offline (in tests/web)."""

import functools
import http.server
import json
import os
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

import cdp  # noqa: E402
from ludo_driver import Node, panel, frame_item  # noqa: E402
from page_driver import PAGE_DIR as BUILD  # noqa: E402  (the page's own folder)


class NoStoreHandler(http.server.SimpleHTTPRequestHandler):
    """Files that the browser may not keep: whatever survives the server is the worker's doing."""

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


class Server:
    """http.server on one port of 127.0.0.1 (a secure context) that can stop and start again on the same port
    (the same origin, whose worker and cache the browser keeps)."""

    def __init__(self, directory):
        self.directory = directory
        self.port = None
        self.httpd = None

    def start(self):
        handler = functools.partial(NoStoreHandler, directory=self.directory)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", self.port or 0), handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None

    def url(self, query=""):
        return "http://127.0.0.1:%d/index.html%s" % (self.port, query)


def copy_page(directory):
    """A copy of the built page that a test may change."""
    shutil.copytree(BUILD, directory, dirs_exist_ok=True)


def worker_build(directory):
    """The build hash that sw.js names its cache after."""
    with open(os.path.join(directory, "sw.js"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("const BUILD = "):
                return line.split("'")[1]
    raise AssertionError("sw.js names no build")


def rewrite_worker(directory):
    """What the build does after a link: sw.js again, with the hash of the files as they now stand."""
    subprocess.run(["cmake", "-DPAGE_DIR=" + directory, "-DTEMPLATE=" + os.path.join(ROOT, "web", "sw.js.in"),
                    "-P", os.path.join(ROOT, "web", "write_worker.cmake")], check=True)


def open_game(page, url=None, timeout=60):
    if url:
        page.navigate(url)
    else:
        page.reload()
    page.wait_for("window.ludo && (window.ludo.ready === true || window.ludo.failed !== null)", timeout=timeout)
    return page.evaluate("window.ludo.failed")


def driver(page, line):
    return json.loads(page.evaluate("window.ludo.driver(%s)" % json.dumps(line)))


def tree(page):
    answer = driver(page, "tree")
    return Node(answer["tree"]), (answer["width"], answer["height"])


def wait_tree(page, predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    while True:
        t, size = tree(page)
        if predicate(t):
            return t, size
        if time.monotonic() > deadline:
            raise AssertionError("no %s within %d s (the scene is %s)" % (what, timeout, t["class"]))
        time.sleep(0.2)


def css_point(page, design, size):
    r = page.evaluate("JSON.stringify(document.getElementById('canvas').getBoundingClientRect())")
    r = json.loads(r)
    return r["left"] + design[0] * r["width"] / size[0], r["top"] + r["height"] - design[1] * r["height"] / size[1]


def tap_to_settings(test, page):
    """The menu after the splash, and a finger on its start button opens the settings panel."""
    menu, size = wait_tree(page, lambda t: t["class"] == "MenuScene", "menu")
    page.tap(*css_point(page, frame_item(menu, "btn_start.png").centre, size))
    settled, _ = wait_tree(page, lambda t: panel(t) is not None, "panel after the tap", timeout=10)
    test.assertEqual("SettingPanel", panel(settled)["class"])


# Files are counted by a match, never by an open: opening a cache the new worker has just dropped would make it
# again (empty), and the cache would then seem never to settle.
CACHED = """(async (files) => {
  const names = (await caches.keys()).filter((n) => n.startsWith('ludo-vexal-'));
  const held = async (n) => (await Promise.all(files.map((f) =>
    caches.match(new URL(f, location.href).href, {cacheName: n})))).filter(Boolean).length;
  const counts = await Promise.all(names.map(held));
  return JSON.stringify({names: names, counts: counts,
                         controlled: Boolean(navigator.serviceWorker.controller)});
})(%s)"""


def worker_files(directory):
    """The files that sw.js keeps, as it lists them."""
    with open(os.path.join(directory, "sw.js"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("const FILES = "):
                return json.loads(line[len("const FILES = "):].rstrip().rstrip(";").replace("'", '"'))
    raise AssertionError("sw.js lists no files")


def cached(page, directory):
    return json.loads(page.evaluate(CACHED % json.dumps(worker_files(directory)), await_promise=True))


def wait_cached(page, directory, timeout=30):
    """Until the page is controlled by the worker of the build in `directory` and that build's cache alone holds
    every file."""
    build, files = worker_build(directory), worker_files(directory)
    deadline = time.monotonic() + timeout
    while True:
        state = cached(page, directory)
        if state["controlled"] and state["names"] == ["ludo-vexal-" + build] and state["counts"] == [len(files)]:
            return state
        if time.monotonic() > deadline:
            raise AssertionError("the page's cache never settled on build %s: %s" % (build, state))
        time.sleep(0.2)


# An icon's pixels in the page: its side, the colour of its corner (its sky), how many pixels are not opaque, how
# many pixels unlike the sky lie outside the middle circle of 80 % of the side that every launcher's mask keeps, and
# how far from the middle the farthest of them lies (of the side).
ICON_PIXELS = """(async (src) => {
  const image = new Image();
  image.src = src;
  await image.decode();
  const side = image.naturalWidth;
  const context = new OffscreenCanvas(side, side).getContext('2d');
  context.drawImage(image, 0, 0);
  const data = context.getImageData(0, 0, side, side).data;
  const sky = [data[0], data[1], data[2]];
  let clear = 0, outside = 0, reach = 0;
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      const i = (y * side + x) * 4;
      if (data[i + 3] < 255) clear++;
      const unlike = [0, 1, 2].some((c) => Math.abs(data[i + c] - sky[c]) > 8);
      if (!unlike) continue;
      const far = Math.hypot(x + 0.5 - side / 2, y + 0.5 - side / 2);
      reach = Math.max(reach, far / side);
      if (far > 0.4 * side) outside++;
    }
  }
  return JSON.stringify({side: side, sky: sky, clear: clear, outside: outside, reach: reach});
})(%s)"""


class OfflineTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BUILD, "sw.js")):
            self.skipTest("no web build in %s (scripts/web build)" % BUILD)
        self.dir = tempfile.mkdtemp(prefix="ludo-offline-")
        self.site = os.path.join(self.dir, "site")
        os.mkdir(self.site)
        copy_page(self.site)
        self.server = Server(self.site)
        self.server.start()
        self.browser = cdp.Browser(profile=os.path.join(self.dir, "profile"))
        self.browser.__enter__()
        self.page = self.browser.new_page()

    def tearDown(self):
        if hasattr(self, "browser"):
            self.browser.__exit__(None, None, None)
            self.server.stop()
            shutil.rmtree(self.dir, ignore_errors=True)

    def server_gone(self):
        self.server.stop()
        reached = self.page.evaluate("fetch('not-a-file-' + Date.now()).then(() => 'reached', () => 'gone')",
                                     await_promise=True)
        self.assertEqual("gone", reached)

    def test_plays_with_the_server_stopped_and_is_installable(self):
        self.assertIsNone(open_game(self.page, self.server.url("?driver&lang=en")))
        wait_cached(self.page, self.site)
        manifest = self.page.send("Page.getAppManifest", {})
        self.assertEqual([], manifest.get("errors"), manifest)
        data = json.loads(manifest["data"])
        self.assertEqual(("standalone", "portrait"), (data["display"], data["orientation"]))
        self.assertEqual([("192x192", "any"), ("512x512", "any"), ("192x192", "maskable")],
                         [(icon["sizes"], icon["purpose"]) for icon in data["icons"]])
        installable = self.page.send("Page.getInstallabilityErrors", {})
        self.assertEqual([], installable["installabilityErrors"])

        self.server_gone()
        self.assertIsNone(open_game(self.page))
        tap_to_settings(self, self.page)
        # Another of the page's addresses (its parameters) is the same cached page.
        self.assertIsNone(open_game(self.page, self.server.url("?driver&lang=zh")))
        self.assertEqual("zh", self.page.evaluate("document.documentElement.lang"))

    def test_the_maskable_icon_fills_its_square_and_keeps_the_plane_inside_every_mask(self):
        self.page.navigate(self.server.url())
        manifest = json.loads(self.page.send("Page.getAppManifest", {})["data"])
        maskable = [icon for icon in manifest["icons"] if "maskable" in icon["purpose"].split()]
        self.assertTrue(maskable, "the manifest has no maskable icon")
        theme = tuple(int(manifest["theme_color"][i:i + 2], 16) for i in (1, 3, 5))
        for icon in maskable:
            with self.subTest(icon["src"]):
                seen = json.loads(self.page.evaluate(ICON_PIXELS % json.dumps(icon["src"]), await_promise=True))
                self.assertEqual(icon["sizes"], "%dx%d" % (seen["side"], seen["side"]))
                self.assertEqual(0, seen["clear"], "a launcher's mask would show through its clear pixels")
                for channel, want in zip(seen["sky"], theme):
                    self.assertLessEqual(abs(channel - want), 1, "its sky is the page's theme colour")
                self.assertEqual(0, seen["outside"], "the plane reaches outside the circle every mask keeps")
                self.assertGreater(seen["reach"], 0.3, "the plane should fill the safe circle, not sit in its middle")

    def test_a_new_build_replaces_the_cached_one_on_the_next_visit(self):
        self.assertIsNone(open_game(self.page, self.server.url("?driver")))
        old = worker_build(self.site)
        wait_cached(self.page, self.site)
        with open(os.path.join(self.site, "page.css"), "a", encoding="utf-8") as f:
            f.write("\n#rebuilt { z-index: 7; }\n")
        rewrite_worker(self.site)
        new = worker_build(self.site)
        self.assertNotEqual(old, new)

        # The next visit still runs the old build (from the old cache); the new build's worker installs behind it
        # and takes over once the page has all its files (headless Chromium starts the check only after about a
        # minute).
        self.page.navigate("about:blank")
        self.assertIsNone(open_game(self.page, self.server.url("?driver")))
        wait_cached(self.page, self.site, timeout=150)
        # The one after, offline, is the new build.
        self.server_gone()
        self.page.navigate("about:blank")
        self.assertIsNone(open_game(self.page, self.server.url("?driver")))
        rules = self.page.evaluate("[...document.styleSheets].flatMap((s) => [...s.cssRules])"
                                   ".some((r) => r.selectorText === '#rebuilt')")
        self.assertTrue(rules, "the page kept the old build's style after the new build's worker took over")
        tap_to_settings(self, self.page)


if __name__ == "__main__":
    unittest.main()
