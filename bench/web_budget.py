"""The page's budgets in headless Chromium at a phone's size (390x844 at ratio 3, touch): the bytes a first visit
downloads (counted by the server, the offline worker's own fetches included) and their gzip-compressed size, the
time from navigation to the first drawn frame (cold: a new profile; warm: a second visit served by the worker),
the module's work per frame measured by the page's own clock around the frame (web_host.cpp; the tutorial open
over a four-computer game, then that game going on with planes walking), and the page's memory (the WebAssembly
heap, the JavaScript heap, and the proportional set size of all the browser's processes).

    /usr/bin/python3 bench/web_budget.py [--page build-web] [--runs 5] [--seconds 10]

Needs scripts/web build. A benchmark: prints the figures, asserts no limit."""

import argparse
import functools
import gzip
import http.server
import json
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))

import cdp  # noqa: E402
from ludo_driver import panel, frame_item, text_item  # noqa: E402
from page_driver import page_folder  # noqa: E402
from test_offline import driver, tree, wait_tree  # noqa: E402

SEED = 7
COLOURS = ["green", "red", "yellow", "blue"]


class CountingHandler(http.server.SimpleHTTPRequestHandler):
    """Counts the bytes of every answer body per path (the page's and its worker's requests alike)."""

    counts = {}
    lock = threading.Lock()

    def copyfile(self, source, outputfile):
        data = source.read()
        outputfile.write(data)
        with self.lock:
            path = self.path.split("?")[0]
            self.counts[path] = self.counts.get(path, 0) + len(data)

    def log_message(self, *args):
        pass


def serve(directory):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(CountingHandler,
                                                                               directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def worker_files(page_dir):
    with open(os.path.join(page_dir, "sw.js"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("const FILES = "):
                return json.loads(line.split("=", 1)[1].strip().rstrip(";").replace("'", '"'))
    raise SystemExit("sw.js lists no files: is %s a web build?" % page_dir)


def sizes(page_dir):
    print("## Bytes of the page (what the offline worker keeps, and sw.js)")
    total = packed = 0
    for name in worker_files(page_dir) + ["sw.js"]:
        with open(os.path.join(page_dir, name), "rb") as f:
            data = f.read()
        z = len(gzip.compress(data, 9))
        total += len(data)
        packed += z
        print("  %-22s %10d bytes  gzip -9 %10d" % (name, len(data), z))
    print("  %-22s %10d bytes  gzip -9 %10d   (%.2f MB, %.2f MB)" % ("total", total, packed, total / 1e6,
                                                                     packed / 1e6))


def open_game(page, url):
    page.navigate(url)
    page.wait_for("window.ludo && (window.ludo.firstFrame !== null || window.ludo.failed !== null)", timeout=60)
    failed = page.evaluate("window.ludo.failed")
    if failed:
        raise SystemExit("the page failed: %s" % failed)
    return page.evaluate("performance.getEntriesByName('ludo-first-frame')[0].startTime")


def first_frames(page_dir, runs):
    print("## Navigation to the first drawn frame (performance mark 'ludo-first-frame')")
    cold, warm = [], []
    downloaded = None
    for _ in range(runs):
        server = serve(page_dir)
        CountingHandler.counts = {}
        url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
        profile = tempfile.mkdtemp(prefix="ludo-budget-")
        try:
            with cdp.Browser(profile=profile) as browser:
                page = browser.new_page()
                cold.append(open_game(page, url))
                # The worker's cache filled: what a first visit downloads in all.
                page.wait_for("navigator.serviceWorker.controller !== null", timeout=120)
                time.sleep(1)
                if downloaded is None:
                    downloaded = dict(CountingHandler.counts)
                page.navigate("about:blank")
                warm.append(open_game(page, url))
        finally:
            server.shutdown()
            server.server_close()
            shutil.rmtree(profile, ignore_errors=True)
    print("  cold (new profile): median %.0f ms (%s)" % (statistics.median(cold),
                                                         ", ".join("%.0f" % t for t in cold)))
    print("  warm (the worker's cache): median %.0f ms (%s)" % (statistics.median(warm),
                                                                ", ".join("%.0f" % t for t in warm)))
    print("  a first visit downloaded %d bytes (%s)" % (sum(downloaded.values()), ", ".join(
        "%s %d" % (k, v) for k, v in sorted(downloaded.items()))))


def seat_toggle(t, seat):
    for node in t.find_all(**{"class": "MenuItemToggle", "tag": seat}):
        if node.has(predicate=lambda n: COLOURS[seat] in (n.get("frame") or "")):
            return node
    raise SystemExit("no player toggle for seat %d" % seat)


def is_computer(toggle):
    return toggle.has(predicate=lambda n: (n.get("frame") or "").startswith("icon_ai_"))


def tap(page, node):
    driver(page, "tap %.2f %.2f" % node.centre)


def frame_work(page, seconds):
    page.evaluate("window.ludo.frameWork.length = 0")
    time.sleep(seconds)
    return page.evaluate("window.ludo.frameWork.slice()")


def show(what, work):
    if os.environ.get("LUDO_BUDGET_FRAMES"):
        print("  " + " ".join("%.1f" % w for w in work))
    work = sorted(work)
    pick = lambda q: work[min(len(work) - 1, int(q * len(work)))]  # noqa: E731
    print("  %-40s %4d frames: median %.3f ms, 95th %.3f ms, 99th %.3f ms, worst %.3f ms" % (
        what, len(work), statistics.median(work), pick(0.95), pick(0.99), work[-1]))


def memory(browser, page, where):
    heap = page.evaluate("Module.HEAP8.length")
    metrics = page.metrics()
    pss = 0
    group = os.getpgid(browser.process.pid)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.getpgid(int(pid)) != group:
                continue
            with open("/proc/%s/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1]) * 1024
        except (OSError, ProcessLookupError):
            continue
    print("  %-40s WebAssembly heap %.1f MB, JS heap used %.1f MB (of %.1f MB), all browser processes' PSS "
          "%.0f MB" % (where, heap / 1e6, metrics["JSHeapUsedSize"] / 1e6, metrics["JSHeapTotalSize"] / 1e6,
                       pss / 1e6))


def frames_and_memory(page_dir, seconds):
    server = serve(page_dir)
    url = "http://127.0.0.1:%d/index.html?driver&lang=en&seed=%d" % (server.server_address[1], SEED)
    try:
        with cdp.Browser() as browser:
            page = browser.new_page()
            open_game(page, url)
            page.wait_for("window.ludo.ready", timeout=60)
            print("## The module's work per frame (the page's clock around the frame; real time, every frame drawn)")
            menu, _ = wait_tree(page, lambda t: t["class"] == "MenuScene", "menu")
            splash_menu = frame_work(page, 3)
            tap(page, frame_item(menu, "btn_start.png"))
            wait_tree(page, lambda t: panel(t) is not None, "settings")
            time.sleep(0.6)
            for seat in range(4):
                for _ in range(3):
                    toggle = seat_toggle(tree(page)[0], seat)
                    if is_computer(toggle):
                        break
                    tap(page, toggle)
                    time.sleep(0.3)
            tap(page, text_item(tree(page)[0], "Start"))
            wait_tree(page, lambda t: panel(t) is not None and panel(t)["class"] == "HelpPanel", "tutorial")
            time.sleep(0.6)
            show("menu", splash_menu)
            show("tutorial over the game", frame_work(page, seconds))
            memory(browser, page, "tutorial open:")
            driver(page, "back")
            time.sleep(0.5)
            show("four computers playing (planes walking)", frame_work(page, seconds))
            memory(browser, page, "after %d s of a four-computer game:" % seconds)
    finally:
        server.shutdown()
        server.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    args.page = page_folder(args.page)
    sizes(args.page)
    first_frames(args.page, args.runs)
    frames_and_memory(args.page, args.seconds)


if __name__ == "__main__":
    main()
