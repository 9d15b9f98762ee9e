"""The desktop's end-to-end flows in the page, in headless Chromium at a phone's size, through window.ludo.driver on
the virtual clock: a person's game by taps, four computers to the game-over panel, the settings' rules and the
tutorial's pages."""

import plistlib
import os
import unittest

import page_driver
from page_driver import BrowserTest
from flows import (DriverError, frame_item, open_settings_from_menu, panel, planes, play_person,
                   play_to_game_over, player_type, seat_toggle, set_players, start_game, text_item)

# A seed whose game gives the person a six and sees a knock-out within a minute and a half (found once with
# the desktop program; the seed test checks that the page plays the same game).
PERSON_SEED = 3

with open(os.path.join(page_driver.ROOT, "resources", "strings", "gameinfo_en.plist"), "rb") as f:
    TEXTS = plistlib.load(f)


def number_toggle(tree, number):
    """The settings' take-off toggle of dice number `number` (1..6)."""
    for node in tree.find_all(**{"class": "MenuItemToggle", "tag": number - 1}):
        if node.has(predicate=lambda n: (n.get("frame") or "").startswith("numbg_")):
            return node
    raise DriverError("no take-off toggle for %d" % number)


def number_enabled(tree, number):
    toggle = number_toggle(tree, number)
    shown = toggle.find(predicate=lambda n: (n.get("frame") or "").startswith("numbg_") and n.shown)
    return shown["frame"] == "numbg_nor.png"


def toast_texts(tree):
    return [n["text"] for n in tree.find_all(**{"class": "Label"}) if n.shown and n["text"] in (
        TEXTS["least_two_player"], TEXTS["least_one_fly_num"])]


def tip_text(tree):
    tips = [TEXTS["help_tips_%d" % i] for i in range(6)]
    found = [n["text"] for n in panel(tree).find_all(**{"class": "Label"}) if n["text"] in tips]
    if len(found) != 1:
        raise DriverError("the tutorial shows %d tip texts: %s" % (len(found), found))
    return tips.index(found[0])


def swipe(g, x0, y, x1, steps=8):
    """A finger's horizontal swipe on the page, a frame of game time between its touch events."""
    g.page.touch("touchStart", [(x0, y)])
    g.advance(0.02)
    for i in range(1, steps + 1):
        g.page.touch("touchMove", [(x0 + (x1 - x0) * i / steps, y)])
        g.advance(0.02)
    g.page.touch("touchEnd", [])


class PageGameTest(BrowserTest):
    def test_a_persons_game_by_taps(self):
        g = self.game("driver&virtual-time&host=splash:0&seed=%d" % PERSON_SEED)
        tree = start_game(g, [0, 1, 1, 1])
        parks = {p[1:] for p in planes(tree)}
        self.assertEqual(len(parks), 16)
        seen = play_person(g, 600, until=lambda s: s["sixes"] and s["knockouts"] and s["picks"] >= 3)
        self.assertGreaterEqual(seen["sixes"], 1, "the person rolled a six and moved on it")
        self.assertGreaterEqual(seen["knockouts"], 1, "a plane was knocked out")
        self.assertGreaterEqual(seen["picks"], 3)
        self.assertGreaterEqual(seen["rolls"], seen["picks"], "every move follows a roll")
        tree = g.tree()
        greens_out = [p for p in planes(tree) if p[0].startswith("game_plane_0_") and p[1:] not in parks]
        self.assertTrue(greens_out, "a green plane left its park: %s" % planes(tree))
        self.assertEqual(len(planes(tree)), 16, "knocked-out planes return to their park, none is lost")

    def test_four_computers_play_to_the_game_over_panel(self):
        g = self.game()
        start_game(g, [1, 1, 1, 1])
        tree = play_to_game_over(g)
        self.assertEqual(len(planes(tree)), 16)
        self.assertIn("web: showInterstitialAd: no advertisements on the page", g.log())
        g.advance(0.5)
        g.tap_node(text_item(panel(g.tree()), "Main Menu"))
        self.assertEqual(g.tree()["class"], "MenuScene")
        self.assertEqual(panel(open_settings_from_menu(g))["class"], "SettingPanel",
                         "a finished game leaves nothing to continue")


class SettingsRulesTest(BrowserTest):
    def test_two_seats_and_one_number_at_least_and_the_choices_are_kept(self):
        g = self.game("driver&virtual-time&host=splash:0&seed=1")
        open_settings_from_menu(g)
        self.assertEqual(set_players(g, [1, 1, 2, 2]), [1, 1, 2, 2])
        g.advance(4.5)  # any toast of the set-up has gone

        g.tap_node(seat_toggle(g.tree(), 0))
        g.advance(0.1)
        tree = g.tree()
        self.assertEqual(player_type(seat_toggle(tree, 0)), 1, "two seats must stay occupied: back to computer")
        self.assertEqual(toast_texts(tree), [TEXTS["least_two_player"]])
        for _ in range(2):  # empty -> person -> computer: three occupied
            g.tap_node(seat_toggle(g.tree(), 2))
            g.advance(0.1)
        g.tap_node(seat_toggle(g.tree(), 0))  # computer -> empty is fine now
        g.advance(0.1)
        tree = g.tree()
        self.assertEqual([player_type(seat_toggle(tree, s)) for s in range(4)], [2, 1, 1, 2])

        g.advance(4.5)
        if not number_enabled(g.tree(), 6):
            g.tap_node(number_toggle(g.tree(), 6))
            g.advance(0.1)
        for number in range(1, 6):
            if number_enabled(g.tree(), number):
                g.tap_node(number_toggle(g.tree(), number))
                g.advance(0.1)
        tree = g.tree()
        self.assertEqual([number_enabled(tree, n) for n in range(1, 7)], [False] * 5 + [True])
        self.assertEqual(toast_texts(tree), [], "turning the others off was accepted")
        g.tap_node(number_toggle(g.tree(), 6))
        g.advance(0.1)
        tree = g.tree()
        self.assertTrue(number_enabled(tree, 6), "the last take-off number cannot be turned off")
        self.assertEqual(toast_texts(tree), [TEXTS["least_one_fly_num"]])

        g.tap_node(text_item(tree, "Start"))
        tree = g.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")
        seats = {p[0].split("_")[2] for p in planes(tree)}
        self.assertEqual(seats, {"1", "2"}, "red and yellow play, green and blue sit out")
        g.wait_for(lambda t: panel(t) is not None, limit=2, what="the tutorial over the first game")
        g.back()
        # Only a six takes off now: played until a plane has, so that there is a game to store.
        parked = planes(tree)
        tree = g.wait_for(lambda t: planes(t) != parked, limit=1200, step=1.0, what="a plane taking off")
        g.tap_node(frame_item(tree, "icon_back_fill.png"))
        # At the menu again: the stored game is offered; the back key on that question keeps it, New Game starts
        # afresh.
        self.assertEqual(panel(open_settings_from_menu(g))["class"], "ConfirmPanel")
        g.back()
        g.advance(0.5)
        self.assertIsNone(panel(g.tree()), "back closes the question")
        tree = open_settings_from_menu(g)
        self.assertEqual(panel(tree)["class"], "ConfirmPanel", "the game is offered again")
        g.tap_node(text_item(tree, "New Game"))
        tree = g.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "SettingPanel", limit=2,
                          what="the settings after starting afresh")
        g.advance(0.5)
        tree = g.tree()
        self.assertEqual([player_type(seat_toggle(tree, s)) for s in range(4)], [2, 1, 1, 2], "the seats are kept")
        self.assertEqual([number_enabled(tree, n) for n in range(1, 7)], [False] * 5 + [True],
                         "the take-off numbers are kept")


class TutorialTest(BrowserTest):
    def test_the_tutorials_pages_by_arrows_and_by_swipes(self):
        g = self.game()
        g.tap_node(text_item(g.tree(), "Rules"))
        tree = g.wait_for(lambda t: panel(t) is not None, limit=1, what="the tutorial")
        self.assertEqual(panel(tree)["class"], "HelpPanel")
        g.advance(0.5)
        self.assertEqual(tip_text(g.tree()), 0)
        shown = []
        for _ in range(6):
            g.tap_node(frame_item(g.tree(), "arrow_right.png"))
            g.advance(1.0)
            shown.append(tip_text(g.tree()))
        self.assertEqual(shown, [1, 2, 3, 4, 5, 5], "next turns the pages up to the last")
        g.tap_node(frame_item(g.tree(), "arrow_left.png"))
        g.advance(1.0)
        self.assertEqual(tip_text(g.tree()), 4)

        # A finger's swipe on the page (real touch events): right to left turns to the next page.
        body = panel(g.tree()).find(file="imgs/setting_bg.png")
        x0, y0 = g.css((body["x"] + 0.25 * body["w"], body["y"]))
        x1, _ = g.css((body["x"] - 0.25 * body["w"], body["y"]))
        swipe(g, x0, y0, x1)
        g.advance(1.0)
        self.assertEqual(tip_text(g.tree()), 5)
        swipe(g, x1, y0, x0)
        g.advance(1.0)
        self.assertEqual(tip_text(g.tree()), 4)

        g.back()
        g.advance(0.5)
        self.assertIsNone(panel(g.tree()), "the back key closes the tutorial")
        self.assertEqual(g.tree()["class"], "MenuScene")


if __name__ == "__main__":
    unittest.main()
