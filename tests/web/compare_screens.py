"""The page against the desktop program, screen by screen: the same flow (splash, menu, settings, the tutorial
over the first game, a four-computer game to its game-over panel, and after a restart the continue question
for a game left by the home button) played through both drivers on the virtual clock, in English and Chinese.
Each screen is taken three ways: the desktop's `screenshot`, the page's `screenshot` (its renderer's read-back)
and the browser's own capture of the page. The page's pictures are compared with the desktop's in the browser
(mean absolute difference per channel, share of pixels that differ by more than a threshold).

    python3 tests/web/compare_screens.py [--program build/ludo-vexal] [--page build-web] [--out DIR]

Not a test: it prints the figures (and writes them, with every picture, to DIR). Needs scripts/web build and
the desktop build."""

import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))

from cdp import Browser  # noqa: E402
import ludo_driver as d  # noqa: E402
from ludo_driver import DriverError, Node, panel, frame_item, text_item  # noqa: E402

# The phone: 390 x 844 CSS pixels at ratio 3; the desktop's window is the same canvas in pixels.
PHONE_PIXELS = (1170, 2532)
THRESHOLDS = (8, 32, 64)

TEXTS = {
    "en": {"start": "Start", "menu": "Main Menu", "continue": "Continue"},
    "zh": {"start": "开始游戏", "menu": "返回主页", "continue": "继续"},
}


class PageGame:
    """The page's window.ludo.driver with ludo_driver.Game's calls."""

    def __init__(self, browser, url):
        self.browser = browser
        self.url = url
        self.page = browser.new_page()
        self.open()

    def open(self, reload=False):
        if reload:
            self.page.reload()
        else:
            self.page.navigate(self.url)
        self.page.wait_for("window.ludo && (window.ludo.ready === true || window.ludo.failed !== null)", timeout=60)
        failed = self.page.evaluate("window.ludo.failed")
        if failed:
            raise DriverError("the page failed: %s" % failed)

    def raw(self, line):
        return json.loads(self.page.evaluate("window.ludo.driver(%s)" % json.dumps(line), timeout=600))

    cmd = d.Game.cmd
    advance = d.Game.advance
    tree = d.Game.tree
    tap = d.Game.tap
    tap_node = d.Game.tap_node
    back = d.Game.back
    log = d.Game.log
    wait_for = d.Game.wait_for

    def screenshot(self):
        url = self.cmd("screenshot")["url"]
        return base64.b64decode(url.split(",", 1)[1])

    def capture(self):
        return self.page.screenshot()


class DesktopGame(d.Game):
    def __init__(self, program, data_dir, language, out):
        super().__init__(program, data_dir, "--window", "%dx%d" % PHONE_PIXELS, "--language", language)
        self.out = out

    def screenshot(self):
        path = os.path.join(self.out, "desktop-shot.png")
        self.cmd("screenshot " + path)
        with open(path, "rb") as f:
            return f.read()


def seat_toggle(tree, seat):
    colour = ["green", "red", "yellow", "blue"][seat]
    for node in tree.find_all(**{"class": "MenuItemToggle", "tag": seat}):
        if node.has(predicate=lambda n: colour in (n.get("frame") or "")):
            return node
    raise DriverError("no player toggle for seat %d" % seat)


def player_type(toggle):
    if toggle.has(frame="setting_player_cover.png"):
        return 2
    if toggle.has(predicate=lambda n: (n.get("frame") or "").startswith("icon_ai_")):
        return 1
    return 0


def set_players(game, types):
    for seat, wanted in enumerate(types):
        for _ in range(3):
            toggle = seat_toggle(game.tree(), seat)
            if player_type(toggle) == wanted:
                break
            game.tap_node(toggle)
            game.advance(0.1)


def open_settings(game):
    tree = game.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")
    game.tap_node(frame_item(tree, "btn_start.png"))
    game.wait_for(lambda t: panel(t) is not None, limit=1, what="a panel")
    game.advance(0.5)


def play(game, texts, shot, restart):
    """The flow; shot(name) takes the screen as it stands, restart() closes and reopens the game."""
    game.advance(1.0)
    shot("splash")
    game.advance(3.5)
    game.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")
    shot("menu")
    open_settings(game)
    shot("settings")
    set_players(game, [1, 1, 1, 1])
    game.tap_node(text_item(game.tree(), texts["start"]))
    tree = game.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "HelpPanel", limit=2,
                         what="the tutorial over the first game")
    game.advance(0.5)
    shot("tutorial")
    game.back()
    game.advance(0.3)
    played = 0.0
    tree = game.tree()
    while not (panel(tree) is not None and panel(tree)["class"] == "GameOverPanel"):
        if played > 4 * 3600:
            raise DriverError("four computers played four hours without an end")
        game.advance(20)
        played += 20
        tree = game.tree()
    game.advance(1.0)
    shot("game-over")
    game.tap_node(text_item(panel(game.tree()), texts["menu"]))
    game.advance(0.5)
    # A game of four computers left by the home button after some moves: the next visit offers it.
    open_settings(game)
    game.tap_node(text_item(game.tree(), texts["start"]))
    game.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")
    game.advance(1.0)
    shot("game")
    game.advance(30.0)
    game.tap_node(frame_item(game.tree(), "icon_back_fill.png"))
    game = restart()
    game.advance(4.5)
    open_settings(game)
    if panel(game.tree())["class"] != "ConfirmPanel":
        raise DriverError("no continue question after the restart: %s" % panel(game.tree())["class"])
    shot("continue")


COMPARE_JS = r"""
(async function (a, b, thresholds) {
  async function pixels(url, width, height) {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = width || image.width;
    canvas.height = height || image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    return context.getImageData(0, 0, canvas.width, canvas.height);
  }
  const first = await pixels(a);
  const second = await pixels(b, first.width, first.height);
  const sums = [0, 0, 0];
  const over = thresholds.map(() => 0);
  const n = first.width * first.height;
  for (let i = 0; i < n * 4; i += 4) {
    let worst = 0;
    for (let c = 0; c < 3; ++c) {
      const diff = Math.abs(first.data[i + c] - second.data[i + c]);
      sums[c] += diff;
      if (diff > worst) worst = diff;
    }
    thresholds.forEach((t, k) => { if (worst > t) over[k] += 1; });
  }
  return JSON.stringify({
    size: [first.width, first.height],
    mean: sums.map((s) => s / n),
    over: Object.fromEntries(thresholds.map((t, k) => [String(t), 100 * over[k] / n])),
  });
})
"""


def compare(page, first, second):
    url = lambda data: "data:image/png;base64," + base64.b64encode(data).decode()  # noqa: E731
    expression = "%s(%s, %s, %s)" % (COMPARE_JS, json.dumps(url(first)), json.dumps(url(second)),
                                      json.dumps(list(THRESHOLDS)))
    return json.loads(page.evaluate(expression, await_promise=True, timeout=120))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "ludo-vexal"))
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "ludo-compare"))
    parser.add_argument("--languages", nargs="+", default=["en", "zh"])
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    server = serve(args.page)
    base = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    results = []
    for language in args.languages:
        texts = TEXTS[language]
        pictures = {}

        def keep(kind, name, data):
            path = os.path.join(args.out, "%s-%s-%s.png" % (language, name, kind))
            with open(path, "wb") as f:
                f.write(data)
            pictures.setdefault(name, {})[kind] = data

        data_dir = tempfile.mkdtemp(prefix="ludo-compare-")
        holder = {}

        def desktop_restart():
            holder["game"].__exit__(None, None, None)
            holder["game"] = DesktopGame(args.program, data_dir, language, args.out)
            return holder["game"]

        holder["game"] = DesktopGame(args.program, data_dir, language, args.out)
        try:
            play(holder["game"], texts, lambda name: keep("desktop", name, holder["game"].screenshot()),
                 desktop_restart)
        finally:
            holder["game"].__exit__(None, None, None)
            shutil.rmtree(data_dir, ignore_errors=True)

        with Browser() as browser:
            game = PageGame(browser, base + "?virtual-time&driver&lang=" + language)

            def page_shot(name):
                keep("page", name, game.screenshot())
                keep("capture", name, game.capture())

            def page_restart():
                game.open(reload=True)
                return game

            play(game, texts, page_shot, page_restart)
            judge = browser.new_page(phone=False)
            for name, kinds in pictures.items():
                for kind in ("page", "capture"):
                    figures = compare(judge, kinds["desktop"], kinds[kind])
                    results.append(dict(language=language, screen=name, taken=kind, **figures))
                    print("%s %-10s %-8s mean |diff| R %.2f G %.2f B %.2f; pixels off by >8: %.2f%%, >32: %.2f%%, "
                          ">64: %.2f%%" % ((language, name, kind) + tuple(figures["mean"]) +
                                           tuple(figures["over"][str(t)] for t in THRESHOLDS)), flush=True)
    with open(os.path.join(args.out, "figures.json"), "w") as f:
        json.dump(results, f, indent=1, ensure_ascii=False)
    server.shutdown()


if __name__ == "__main__":
    main()
