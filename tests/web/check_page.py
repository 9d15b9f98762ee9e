"""What the page does besides drawing the game, checked once in headless Chromium at a phone's size: touches
(the first finger only) and the mouse, the back gesture through the page's history, Escape, the quit question
and "Quit", the about box, a hidden page as the game's background, sound after the first touch, rotation, a
storage that refuses or holds garbage, a file of the page that is missing, and no WebGL 2.

    python3 tests/web/check_page.py [--page build-web]

Not wired into CI: prints one line per check and fails at the first that does not hold."""

import argparse
import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))

from cdp import Browser  # noqa: E402
from compare_screens import serve  # noqa: E402
from ludo_driver import Node, panel, frame_item, text_item  # noqa: E402


def check(what, condition, detail=""):
    print("%s %s%s" % ("ok  " if condition else "FAIL", what, (": %s" % (detail,)) if detail else ""), flush=True)
    if not condition:
        sys.exit(1)


class Page:
    def __init__(self, browser, url, before=None):
        self.page = browser.new_page()
        if before:
            self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": before})
        self.page.navigate(url)
        self.page.wait_for("window.ludo && (window.ludo.ready === true || window.ludo.failed !== null)", timeout=60)

    def driver(self, line):
        return json.loads(self.page.evaluate("window.ludo.driver(%s)" % json.dumps(line)))

    def tree(self):
        answer = self.driver("tree")
        return Node(answer["tree"]), (answer["width"], answer["height"])

    def css(self, design):
        """A design point's place on the page, in CSS pixels."""
        _, size = self.tree()
        r = json.loads(self.page.evaluate("JSON.stringify(document.getElementById('canvas').getBoundingClientRect())"))
        return r["left"] + design[0] * r["width"] / size[0], r["top"] + r["height"] - design[1] * r["height"] / size[1]

    def panel(self):
        p = panel(self.tree()[0])
        return p["class"] if p is not None else None

    def shown(self, box):
        return self.page.evaluate("!document.getElementById(%s).hidden" % json.dumps(box))

    def log(self):
        return self.driver("log")["lines"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    args = parser.parse_args()
    server = serve(args.page)
    base = "http://127.0.0.1:%d/index.html" % server.server_address[1]

    with Browser() as browser:
        g = Page(browser, base + "?driver&host=splash:0")
        p = g.page
        start = frame_item(g.tree()[0], "btn_start.png").centre
        sx, sy = g.css(start)
        p.touch("touchStart", [(20, 20, 1)])
        p.touch("touchStart", [(20, 20, 1), (sx, sy, 2)])
        p.touch("touchEnd", [(20, 20, 1)])
        p.touch("touchEnd", [])
        time.sleep(0.6)
        check("a second finger is no touch", g.panel() is None, g.panel())
        context = "Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state"
        p.tap(sx, sy)
        time.sleep(0.6)
        check("a tap on the start button opens the settings", g.panel() == "SettingPanel", g.panel())
        check("sound runs after the first touch", p.evaluate(context) == "running", p.evaluate(context))
        p.back()
        time.sleep(0.6)
        check("the browser's back closes the settings", g.panel() is None, g.panel())
        p.back()
        time.sleep(0.6)
        check("back on the menu asks the quit question in the page", g.shown("exit"))
        check("the driver sees the question waiting", g.driver("tree").get("exitView") is True)
        p.evaluate("document.getElementById('exit-stay').click()")
        time.sleep(0.3)
        check("keep playing closes the box and pushes the back entry again",
              not g.shown("exit") and p.history()[0] == len(p.history()[1]) - 1, p.history())
        p.key("Escape")
        time.sleep(0.5)
        check("Escape is the back key", g.shown("exit"))
        p.evaluate("document.getElementById('exit-quit').click()")
        time.sleep(0.5)
        check("quit tells that the page can be closed", g.shown("closed"),
              p.evaluate("document.getElementById('closed-text').textContent"))
        check("and the game opens again", g.tree()[0]["class"] == "MenuScene", g.tree()[0]["class"])
        p.evaluate("document.getElementById('closed-button').click()")

        def game_time():
            # Every answer but a few carries the game's time; the back key's question is answered at once.
            t = g.driver("back")["time"]
            g.driver("exit-view no")
            return t

        p.set_hidden(True)
        hidden_at = game_time()
        time.sleep(1.5)
        check("a hidden page is paused", game_time() - hidden_at < 0.05)
        p.set_hidden(False)
        time.sleep(1.0)
        check("shown again it runs", game_time() - hidden_at > 0.5)

        about = text_item(g.tree()[0], "About").centre
        p.tap(*g.css(about))
        time.sleep(0.5)
        check("the about box is a box of the page", g.shown("about"),
              p.evaluate("document.getElementById('about-title').textContent"))
        text = p.evaluate("document.getElementById('about-text').textContent")
        check("with the credits and the font's notice", "SIL Open Font License 1.1" in text, text.split("\n")[0])
        p.evaluate("document.getElementById('about-licence-button').click()")
        licence = p.evaluate("document.getElementById('about-licence').textContent")
        check("and its whole licence", len(licence) > 2000, len(licence))
        p.evaluate("document.getElementById('about-ok').click()")

        p.emulate(844, 390, 3, True)
        time.sleep(0.6)
        width, height = json.loads(p.evaluate("JSON.stringify([canvas.width, canvas.height])"))
        check("a landscape window shows the portrait game at most 3 wide for 4 high", width <= height * 3 / 4 + 1,
              (width, height))
        p.tap(*g.css(frame_item(g.tree()[0], "btn_start.png").centre))
        time.sleep(0.6)
        check("and its touches land", g.panel() == "SettingPanel", g.panel())
        p.emulate(390, 844, 3, True)
        time.sleep(0.6)
        check("portrait again fills the phone", json.loads(p.evaluate("JSON.stringify([canvas.width, canvas.height])"))
              == [1170, 2532])

    refuse = "Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };"
    blocked = ("Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('no', "
               "'SecurityError'); } });")
    for name, script in (("a full storage", refuse), ("a blocked storage", blocked)):
        with Browser() as browser:
            g = Page(browser, base + "?driver&virtual-time&host=splash:0", before=script)
            g.driver("tap %f %f" % frame_item(g.tree()[0], "btn_start.png").centre)
            g.driver("advance 0.5")
            g.driver("tap %f %f" % text_item(g.tree()[0], "Start").centre)
            g.driver("advance 20")
            lines = [line for line in g.log() if "UserStore" in line or "storage" in line]
            check("%s is a logged failure and the game plays on" % name,
                  lines and g.tree()[0]["class"] == "GameScene", lines)

    with Browser() as browser:
        browser.new_page().navigate(base.replace("index.html", "page.css"))
        page = browser.pages[-1]
        page.evaluate("localStorage.setItem('/data/UserDefault.sqlite', 'garbage!')")
        g = Page(browser, base + "?driver&virtual-time")
        kept = [line for line in g.log() if "kept as" in line]
        check("a stored item that is no record is kept aside and the store starts empty", kept, kept)

    missing = tempfile.mkdtemp(prefix="ludo-page-")
    try:
        for name in os.listdir(args.page):
            if name != "index.data" and os.path.isfile(os.path.join(args.page, name)):
                shutil.copy(os.path.join(args.page, name), missing)
        other = serve(missing)
        with Browser() as browser:
            page = browser.new_page()
            page.navigate("http://127.0.0.1:%d/index.html" % other.server_address[1])
            failed = page.wait_for("window.ludo.failed", timeout=20)
            check("a missing index.data ends in a message", page.evaluate(
                "!document.getElementById('message').hidden"), failed)
        other.shutdown()
    finally:
        shutil.rmtree(missing, ignore_errors=True)

    with Browser(args=["--disable-webgl"]) as browser:
        page = browser.new_page()
        page.navigate(base)
        failed = page.wait_for("window.ludo.failed", timeout=20)
        check("no WebGL 2: a message, not a blank canvas", "WebGL 2" in failed, failed)
    server.shutdown()


if __name__ == "__main__":
    main()
