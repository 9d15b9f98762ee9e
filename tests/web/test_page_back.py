"""The page's life in the browser: the browser's back (a phone's back gesture) through history in every state of
the game's back-key chain, the page hidden and shown as the game's background and foreground, and a game left
by the home button resumed after a reload and after the browser is closed and opened again on its profile."""

import shutil
import tempfile
import unittest

import cdp
from page_driver import BROWSER_SECONDS, BrowserTest, PageGame, WAIT_SECONDS
from ludo_driver import Node
from flows import (dice_waits_for_person, frame_item, open_settings_from_menu, panel, planes, play_person,
                   play_to_game_over, same_squares, start_game, text_item)


SEEDED = "driver&virtual-time&host=splash:0&seed=5"


def history_back(g):
    """The browser's back, then waits until the page has turned it into the game's back key: the page's entry
    pushed again on top of the history, or the quit question shown (which pushes none)."""
    _, before = g.page.history()
    g.page.back()
    g.page.wait_for("window.ludo.exitView || (history.state && history.state.ludoBack)", timeout=WAIT_SECONDS)
    if g.exit_view():
        return
    current, after = g.page.history()
    assert current == len(after) - 1 and after[-1][0] != before[-1][0], (before, current, after)


def panel_class(tree):
    p = panel(tree)
    return p["class"] if p is not None else None


class BackChainTest(BrowserTest):
    def test_the_splash_ignores_back(self):
        g = self.game("driver&virtual-time")
        g.advance(1.0)
        history_back(g)
        g.advance(0.5)
        self.assertEqual(g.tree()["class"], "SplashScene")
        g.advance(3.0)
        self.assertEqual(g.tree()["class"], "MenuScene", "and goes on to the menu")

    def test_each_panel_and_screen_answers_back(self):
        g = self.game("driver&virtual-time&host=splash:0&seed=2")
        # The settings close.
        open_settings_from_menu(g)
        history_back(g)
        g.advance(0.5)
        self.assertIsNone(panel(g.tree()))
        # The tutorial from the menu closes.
        g.tap_node(text_item(g.tree(), "Rules"))
        g.advance(0.5)
        self.assertEqual(panel_class(g.tree()), "HelpPanel")
        history_back(g)
        g.advance(0.5)
        self.assertEqual((g.tree()["class"], panel(g.tree())), ("MenuScene", None))
        # In a game, the tutorial over the first game closes and the game stays.
        start_game(g, [1, 1, 1, 1])
        tree = g.wait_for(lambda t: panel_class(t) == "HelpPanel", limit=2, what="the tutorial")
        history_back(g)
        g.advance(0.5)
        self.assertEqual((g.tree()["class"], panel(g.tree())), ("GameScene", None))
        # The game without a panel: stored, and the menu.
        g.advance(20)
        history_back(g)
        g.advance(0.5)
        self.assertEqual(g.tree()["class"], "MenuScene")
        # The continue question: back closes it and keeps the game, which Start offers again.
        self.assertEqual(panel_class(open_settings_from_menu(g)), "ConfirmPanel")
        history_back(g)
        g.advance(0.5)
        self.assertEqual((g.tree()["class"], panel(g.tree())), ("MenuScene", None))
        tree = open_settings_from_menu(g)
        self.assertEqual(panel_class(tree), "ConfirmPanel")
        g.tap_node(text_item(tree, "New Game"))
        g.wait_for(lambda t: panel_class(t) == "SettingPanel", limit=2, what="the settings")
        # The game-over panel: back is its restart, a new game from the parks.
        g.advance(0.5)
        g.tap_node(text_item(g.tree(), "Start"))
        g.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")
        over = play_to_game_over(g)
        g.advance(0.5)
        history_back(g)
        tree = g.wait_for(lambda t: panel(t) is None, limit=2, what="the panel closing")
        self.assertEqual(tree["class"], "GameScene")
        self.assertNotEqual(planes(tree), planes(over), "a new game")
        self.assertEqual(len({p[1:] for p in planes(tree)}), 16, "every plane in its park")

    def test_back_on_the_menu_asks_and_a_second_back_leaves_the_page(self):
        g = self.game()
        history_back(g)
        self.assertTrue(g.exit_view())
        answer = g.raw("tree")
        self.assertIs(answer.get("exitView"), True, "the game waits for the answer")
        self.assertTrue(Node(answer["tree"]).has(name="host-exit-view"), "drawn in the canvas")
        self.assertEqual(g.tree()["class"], "MenuScene")
        # With the question open the page keeps no entry of its own: the next back leaves the page, taking "yes".
        g.page.back()
        g.page.wait_for("!location.href.includes('index.html')", timeout=WAIT_SECONDS)
        g.open()
        self.assertEqual(g.tree()["class"], "MenuScene")
        self.assertIsNone(g.raw("tree").get("exitView"))


class BackgroundTest(BrowserTest):
    def test_a_hidden_page_is_paused_and_runs_again_when_shown(self):
        g = self.game()
        start_game(g, [1, 1, 1, 1])
        g.advance(5)
        g.page.set_hidden(True)
        before = (g.advance(0), planes(g.tree()))
        after = (g.advance(5), planes(g.tree()))
        self.assertEqual(after, before, "nothing moves in the background, not even the virtual clock")
        g.page.set_hidden(False)
        self.assertAlmostEqual(g.advance(5) - before[0], 5, places=6, msg="shown again, the game runs")


class ResumeTest(BrowserTest):
    def leave_a_game(self, g):
        """Green by a person against three computers, a few moves; the home button leaves the game while the dice
        waits for green (every plane at rest on its square, which is what the store keeps). Returns that board."""
        start_game(g, [0, 1, 1, 1])
        play_person(g, 600, until=lambda seen: seen["picks"] >= 2)
        tree = g.wait_for(dice_waits_for_person, limit=120, what="the dice waiting for green")
        g.tap_node(frame_item(tree, "icon_back_fill.png"))
        self.assertEqual(g.tree()["class"], "MenuScene")
        return planes(tree)

    def continue_game(self, g):
        question = panel(open_settings_from_menu(g))
        self.assertEqual(question["class"], "ConfirmPanel", "the stored game is offered")
        g.tap_node(text_item(question, "Continue"))
        g.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")
        g.advance(0.2)
        tree = g.tree()
        self.assertIsNone(panel(tree), "the tutorial is shown once only")
        return planes(tree)

    def test_after_a_reload(self):
        g = self.game(SEEDED)
        board = self.leave_a_game(g)
        g.open(reload=True)
        after = self.continue_game(g)
        self.assertTrue(same_squares(board, after), "the same board after the reload:\n%s\n%s" % (board, after))

    def test_after_closing_and_opening_the_browser(self):
        profile = tempfile.mkdtemp(prefix="ludo-profile-")
        try:
            with cdp.Browser(profile=profile, timeout=BROWSER_SECONDS) as browser:
                g = PageGame(browser, self.base, SEEDED)
                board = self.leave_a_game(g)
                browser.restart()
                g = PageGame(browser, self.base, "driver&virtual-time&host=splash:0")
                after = self.continue_game(g)
                self.assertTrue(same_squares(board, after), "the same board in the new browser:\n%s\n%s"
                                % (board, after))
        finally:
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
