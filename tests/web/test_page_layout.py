"""The page turned and its safe areas: a phone rotated in the middle of a game (the tutorial open over its first
moves, then a plane on its way) shows what a page opened at the new size shows at that moment, to the pixel; the
"turn your phone upright" notice shows over the bars of a phone held sideways, in the page's language, and never
takes the game's touches; a notch and a home indicator (the address's insets, or the browser's own through the
DevTools protocol) keep the game's top and bottom rows clear of them, and a notch appearing mid-game lays the game
out as a page opened with it."""

import json
import unittest

from compare_screens import compare
from page_driver import BrowserTest, PageGame, WAIT_SECONDS
from ludo_driver import frame_item, panel, text_item
from flows import open_settings_from_menu, set_players

SEED = 11
PORTRAIT = (390, 844)
LANDSCAPE = (844, 390)
# The page's own read-back of the canvas must be the fresh page's, give or take SwiftShader's rounding.
MEAN_LIMIT = 0.05
OFF_BY_8_LIMIT = 0.01  # per cent
CANVAS_PIXELS = "JSON.stringify([canvas.width, canvas.height])"


def query(extra=""):
    return "driver&virtual-time&host=splash:0&seed=%d%s" % (SEED, extra)


def emulate(page, size, touch=True, wait=True):
    """The phone held as `size` (CSS pixels, ratio 3), and (`wait`) the canvas resized for it."""
    page.emulate(size[0], size[1], 3, touch, touch=touch)
    if wait:
        page.wait_for("canvas.height === %d" % (3 * size[1]), timeout=WAIT_SECONDS)


def open_tutorial_over_a_game(g):
    """Four computers' first game: the tutorial opens over it and is turned to its third page."""
    open_settings_from_menu(g)
    set_players(g, [1, 1, 1, 1])
    g.tap_node(text_item(g.tree(), "Start"))
    g.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "HelpPanel", limit=2, what="the tutorial")
    g.advance(0.2)
    for _ in range(2):
        g.tap_node(frame_item(g.tree(), "arrow_right.png"))
        g.advance(0.4)
    g.advance(0.6)


def close_tutorial_and_play(g):
    """The tutorial closed, and the computers play until a plane is on its way."""
    g.tap_node(frame_item(g.tree(), "btn_close.png"))
    g.advance(0.3)
    g.advance(7.0)


class RotationTest(BrowserTest):
    def tab(self, size, extra=""):
        """A fresh tab on an empty store, held as `size` from its start."""
        game = PageGame(self.browser, self.base, None)
        self.games.append(game)
        game.clear_storage()
        emulate(game.page, size, wait=False)
        return game.open(query(extra))

    def assert_same_picture(self, judge, turned, fresh, what):
        figures = compare(judge, turned, fresh)
        self.assertLessEqual(max(figures["mean"]), MEAN_LIMIT, "%s: %s" % (what, figures))
        self.assertLessEqual(figures["over"]["8"], OFF_BY_8_LIMIT, "%s: %s" % (what, figures))

    def test_a_game_turned_with_the_tutorial_open_and_mid_move_shows_what_a_fresh_page_shows(self):
        judge = self.browser.new_page(phone=False)
        turned = self.tab(PORTRAIT)
        open_tutorial_over_a_game(turned)
        emulate(turned.page, LANDSCAPE)
        turned.advance(0.1)
        self.assertEqual(json.loads(turned.page.evaluate(CANVAS_PIXELS))[1], 1170)
        self.assertEqual(turned.panel_class(), "HelpPanel", "the tutorial stays open")
        first = turned.screenshot()
        close_tutorial_and_play(turned)
        emulate(turned.page, PORTRAIT)
        turned.advance(0.1)
        second = turned.screenshot()
        self.assertEqual(turned.tree()["class"], "GameScene")
        # And landscape kept the game's shape: the design's least height between the page's bars.
        answer = turned.cmd("tree")
        self.assertEqual((answer["width"], answer["height"]), (750, 1624))
        # The tabs share the origin's storage: a turned tab left open stores its game as it goes to the
        # background, which a fresh tab would then offer to continue.
        turned.page.close()
        self.games.remove(turned)

        fresh = self.tab(LANDSCAPE)
        open_tutorial_over_a_game(fresh)
        fresh.advance(0.1)
        self.assert_same_picture(judge, first, fresh.screenshot(), "the tutorial over the game, turned to landscape")

        fresh = self.tab(PORTRAIT)
        open_tutorial_over_a_game(fresh)
        fresh.advance(0.1)
        close_tutorial_and_play(fresh)
        fresh.advance(0.1)
        self.assert_same_picture(judge, second, fresh.screenshot(), "the game mid-move, turned back upright")

    def test_the_settings_turned_keep_their_choices_and_look_as_fresh(self):
        judge = self.browser.new_page(phone=False)

        def settings(g):
            open_settings_from_menu(g)
            set_players(g, [0, 2, 1, 1])

        turned = self.tab(PORTRAIT)
        settings(turned)
        emulate(turned.page, LANDSCAPE)
        turned.advance(0.1)
        emulate(turned.page, PORTRAIT)
        turned.advance(0.1)
        emulate(turned.page, LANDSCAPE)
        turned.advance(0.1)
        fresh = self.tab(LANDSCAPE)
        settings(fresh)
        fresh.advance(0.3)
        self.assert_same_picture(judge, turned.screenshot(), fresh.screenshot(), "the settings, turned three times")
        self.assertEqual(set_players(turned, [0, 2, 1, 1]), [0, 2, 1, 1], "the choices stay")


class UprightNoticeTest(BrowserTest):
    NOTICE = ("(() => { const n = document.getElementById('upright');"
              " const shown = getComputedStyle(n).display !== 'none';"
              " const c = canvas.getBoundingClientRect();"
              " const sides = [...n.querySelectorAll('.upright-side')].map((e) => e.getBoundingClientRect());"
              " const text = [...n.querySelectorAll('.upright-side span')]"
              "   .filter((s) => getComputedStyle(s).display !== 'none' && s.textContent).map((s) => s.textContent);"
              " const middle = document.elementFromPoint(c.left + c.width / 2, c.top + c.height / 2);"
              " return JSON.stringify({shown: shown, canvas: [c.left, c.right],"
              "   sides: sides.map((r) => [r.left, r.right, r.width]), text: text,"
              "   middle: middle ? middle.id : null}); })()")

    def notice(self, g):
        return json.loads(g.page.evaluate(self.NOTICE))

    def test_it_shows_over_the_bars_of_a_phone_held_sideways_and_only_then(self):
        for language, words in (("en", "Turn your phone upright"), ("zh", "请将手机竖过来")):
            with self.subTest(language=language):
                g = self.game(query("&lang=" + language))
                self.assertFalse(self.notice(g)["shown"], "upright: no notice")
                emulate(g.page, LANDSCAPE)
                g.advance(0.1)
                seen = self.notice(g)
                self.assertTrue(seen["shown"], seen)
                self.assertEqual(seen["text"], [words, words], "in each bar, in the page's language")
                left, right = seen["canvas"]
                (l0, r0, w0), (l1, r1, w1) = seen["sides"]
                self.assertLessEqual(r0, left + 0.5, "the left notice lies on the left bar")
                self.assertGreaterEqual(l1, right - 0.5, "the right notice lies on the right bar")
                self.assertGreater(min(w0, w1), 100)
                self.assertEqual(seen["middle"], "canvas", "the game area's touches reach the game")
                # A tap on the start button lands, the notice showing.
                g.page.tap(*g.css(frame_item(g.tree(), "btn_start.png").centre))
                g.advance(0.3)
                self.assertEqual(g.panel_class(), "SettingPanel")
                emulate(g.page, PORTRAIT)
                g.advance(0.1)
                self.assertFalse(self.notice(g)["shown"], "upright again: the notice goes")

    def test_a_wide_window_without_touch_shows_no_notice(self):
        g = self.game(query())
        emulate(g.page, LANDSCAPE, touch=False)
        g.advance(0.1)
        self.assertFalse(self.notice(g)["shown"], "a desktop browser's wide window is no phone held sideways")


class SafeAreaTest(BrowserTest):
    # A phone with a notch: 47 CSS pixels at the top, 34 at the bottom (the home indicator).
    TOP, BOTTOM = 47, 34

    def rows(self, g):
        """The design units the notch and the home indicator cover, and the game's rows' edges."""
        tree = g.tree()
        width, height = g.size
        per_css = width / 390.0
        home = frame_item(tree, "icon_back_fill.png")
        reset = frame_item(tree, "icon_reset_fill.png")
        return {"height": height, "notch": self.TOP * per_css, "indicator": self.BOTTOM * per_css,
                "home_top": home["y"] + home["h"] / 2, "reset_bottom": reset["y"] - reset["h"] / 2}

    def start_game(self, g):
        open_settings_from_menu(g)
        set_players(g, [1, 1, 1, 1])
        g.tap_node(text_item(g.tree(), "Start"))
        g.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")
        g.advance(0.5)

    def test_the_rows_keep_clear_of_the_notch_and_the_home_indicator(self):
        g = self.game(query("&insets=%d,0,%d,0" % (self.TOP, self.BOTTOM)))
        self.assertTrue(any("safe area: the device covers 47, 0, 34, 0 CSS pixels" in line for line in g.log()))
        # The menu's captions hang above the home indicator.
        captions = [n for n in g.tree().find(name="bottomMenu").walk() if n["class"] == "Label" and n.shown]
        self.assertTrue(captions)
        for caption in captions:
            self.assertGreater(caption["y"] - caption["h"] / 2, self.BOTTOM * 750 / 390.0 - 0.5, caption["text"])
        self.start_game(g)
        rows = self.rows(g)
        self.assertLess(rows["home_top"], rows["height"] - rows["notch"], rows)
        self.assertGreater(rows["reset_bottom"], rows["indicator"], rows)

    def test_the_browsers_own_insets_and_a_notch_that_appears_mid_game(self):
        judge = self.browser.new_page(phone=False)
        g = self.game(query())
        try:
            g.page.send("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": self.TOP, "bottom": self.BOTTOM}})
        except Exception as e:  # an older browser: the address's insets above stand for it
            self.skipTest("no Emulation.setSafeAreaInsetsOverride here (%s)" % e)
        g.page.wait_for("window.ludo.geometry && window.ludo.geometry.insets[0] === %d" % self.TOP,
                        timeout=WAIT_SECONDS)
        g.advance(0.1)
        self.assertTrue(any("safe area: the device covers 47, 0, 34, 0" in line for line in g.log()), g.log())
        # Cleared again, a game started, and the notch back mid-game.
        g.page.send("Emulation.setSafeAreaInsetsOverride", {"insets": {}})
        g.page.wait_for("window.ludo.geometry.insets[0] === 0", timeout=WAIT_SECONDS)
        self.start_game(g)
        plain = self.rows(g)
        self.assertGreater(plain["home_top"], plain["height"] - plain["notch"], "without a notch the row is higher")
        g.page.send("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": self.TOP, "bottom": self.BOTTOM}})
        g.page.wait_for("window.ludo.geometry.insets[0] === %d" % self.TOP, timeout=WAIT_SECONDS)
        g.advance(0.1)
        rows = self.rows(g)
        self.assertLess(rows["home_top"], rows["height"] - rows["notch"], rows)
        self.assertGreater(rows["reset_bottom"], rows["indicator"], rows)
        turned = g.screenshot()

        fresh = PageGame(self.browser, self.base, None)
        self.games.append(fresh)
        fresh.clear_storage()
        fresh.open(query("&insets=%d,0,%d,0" % (self.TOP, self.BOTTOM)))
        fresh.advance(0.1)
        self.start_game(fresh)
        fresh.advance(0.1)
        figures = compare(judge, turned, fresh.screenshot())
        self.assertLessEqual(max(figures["mean"]), MEAN_LIMIT, figures)
        self.assertLessEqual(figures["over"]["8"], OFF_BY_8_LIMIT, figures)


if __name__ == "__main__":
    unittest.main()
