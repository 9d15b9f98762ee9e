"""The page against the desktop program, screen by screen: the same flow (splash, menu, settings, the tutorial
over the first game, a four-computer game to its game-over panel, and after a restart the continue question
for a game left by the home button) played through both drivers on the virtual clock, in English and Chinese.
Each screen is taken three ways: the desktop's `screenshot`, the page's `screenshot` (its renderer's read-back)
and the browser's own capture of the page. The page's pictures are compared with the desktop's in the browser
(mean absolute difference per channel, share of pixels that differ by more than a threshold). Both play with
one dice seed, so that the screens that follow the dice (the game, its end) show the same board.

    python3 tests/web/compare_screens.py [--program build/ludo-vexal] [--page build-web] [--out DIR]

It prints the figures (and writes them, with every picture, to DIR); test_page_screens.py holds them to a
tolerance. Needs scripts/web build and the desktop build."""

import argparse
import base64
import json
import os
import shutil
import tempfile

import page_driver
from page_driver import PageGame, serve  # noqa: F401  (serve: for the scripts that take it from here)
from cdp import Browser
import ludo_driver as d
from ludo_driver import DriverError, panel, frame_item, text_item

# The phone: 390 x 844 CSS pixels at ratio 3; the desktop's window is the same canvas in pixels.
PHONE_PIXELS = (1170, 2532)
THRESHOLDS = (8, 32, 64)
SEED = 7
SCREENS = ("splash", "menu", "settings", "tutorial", "game-over", "game", "continue")

TEXTS = {
    "en": {"start": "Start", "menu": "Main Menu", "continue": "Continue"},
    "zh": {"start": "开始游戏", "menu": "返回主页", "continue": "继续"},
}


class DesktopGame(d.Game):
    """The desktop program at the phone's size; with the page's address as its room server, as the page has its
    own, so that both menus offer rooms."""

    def __init__(self, program, data_dir, language, out, seed=SEED, server=None):
        rooms = ("--server", server) if server else ()
        super().__init__(program, data_dir, "--window", "%dx%d" % PHONE_PIXELS, "--language", language,
                         "--seed", str(seed), *rooms)
        self.out = out

    def screenshot(self):
        path = os.path.join(self.out, "desktop-shot.png")
        self.cmd("screenshot " + path)
        with open(path, "rb") as f:
            return f.read()


from flows import play_to_game_over, set_players  # noqa: E402  (after ludo_driver: flows loads the desktop's flow helpers)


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
    play_to_game_over(game)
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


def shoot(program, base, browser, language, seed=SEED, out=None):
    """Plays the flow on the desktop and in a new tab of `browser`; returns {screen: {"desktop", "page",
    "capture": PNG bytes}} (written to `out` too when given)."""
    texts = TEXTS[language]
    pictures = {}
    out = out or tempfile.mkdtemp(prefix="ludo-shots-")

    def keep(kind, name, data):
        with open(os.path.join(out, "%s-%s-%s.png" % (language, name, kind)), "wb") as f:
            f.write(data)
        pictures.setdefault(name, {})[kind] = data

    data_dir = tempfile.mkdtemp(prefix="ludo-compare-")
    holder = {}

    def desktop_restart():
        holder["game"].__exit__(None, None, None)
        holder["game"] = DesktopGame(program, data_dir, language, data_dir, seed, base)
        return holder["game"]

    holder["game"] = DesktopGame(program, data_dir, language, data_dir, seed, base)
    try:
        play(holder["game"], texts, lambda name: keep("desktop", name, holder["game"].screenshot()),
             desktop_restart)
    finally:
        holder["game"].__exit__(None, None, None)
        shutil.rmtree(data_dir, ignore_errors=True)

    game = PageGame(browser, base, None)
    game.clear_storage()
    game.open("virtual-time&driver&lang=%s&seed=%d" % (language, seed))

    def page_shot(name):
        keep("page", name, game.screenshot())
        keep("capture", name, game.capture())

    def page_restart():
        game.open(reload=True)
        return game

    try:
        play(game, texts, page_shot, page_restart)
    finally:
        game.page.close()
    return pictures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=page_driver.PROGRAM)
    parser.add_argument("--page", default=page_driver.PAGE_DIR)
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "ludo-compare"))
    parser.add_argument("--languages", nargs="+", default=["en", "zh"])
    parser.add_argument("--seed", type=int, default=SEED)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    server = serve(page_driver.page_folder(args.page))
    base = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    results = []
    with Browser() as browser:
        judge = browser.new_page(phone=False)
        for language in args.languages:
            pictures = shoot(args.program, base, browser, language, args.seed, args.out)
            for name, kinds in pictures.items():
                for kind in ("page", "capture"):
                    figures = compare(judge, kinds["desktop"], kinds[kind])
                    results.append(dict(language=language, screen=name, taken=kind, **figures))
                    print("%s %-10s %-8s mean |diff| R %.2f G %.2f B %.2f; pixels off by >8: %.3f%%, >32: %.3f%%, "
                          ">64: %.3f%%" % ((language, name, kind) + tuple(figures["mean"]) +
                                           tuple(figures["over"][str(t)] for t in THRESHOLDS)), flush=True)
    with open(os.path.join(args.out, "figures.json"), "w") as f:
        json.dump(results, f, indent=1, ensure_ascii=False)
    server.shutdown()


if __name__ == "__main__":
    main()
