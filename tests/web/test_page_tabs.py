"""Two tabs of one browser on one store: a tab opened earlier and idle never writes its older record over the game
the other tab saved since; it says that the game goes on in another window, and a fresh visit offers that game."""

import time
import unittest

from page_driver import BrowserTest, PageGame, WAIT_SECONDS
from flows import open_settings_from_menu, panel, text_item
from test_page_faults import play_and_go_home, toasts
from test_page_saved import GAME_KEY, stored_record

QUERY = "driver&virtual-time&host=splash:0"
SOUND_KEY = "dalfkalkdga1dlenable"


class TwoTabsTest(BrowserTest):
    def tab(self):
        """Another tab of the page on the same storage."""
        g = PageGame(self.browser, self.base, QUERY)
        self.games.append(g)
        return g

    def test_the_idle_tab_gives_way_to_the_game_the_other_tab_saved(self):
        idle = self.game(QUERY)
        idle.advance(0.5)
        idle_lines = idle.log()

        playing = self.tab()
        play_and_go_home(playing, 10)
        game = stored_record(playing.page).get(GAME_KEY)
        self.assertTrue(game, "the playing tab saved its game")

        # The idle tab hears of the other's writes from the browser's storage events.
        deadline = time.monotonic() + WAIT_SECONDS
        while not any("its record is read again" in line for line in idle_lines):
            self.assertLess(time.monotonic(), deadline, "the idle tab never read the newer record")
            time.sleep(0.1)
            idle_lines += idle.log()

        # The player comes back to the idle tab.
        idle.page.send("Page.bringToFront")
        idle.wait_page("document.visibilityState === 'visible'")
        idle.tap_node(idle.tree().find(name="sound"))
        stored = stored_record(idle.page)
        self.assertEqual(stored.get(SOUND_KEY), "false", "the idle tab's change is saved")
        self.assertEqual(stored.get(GAME_KEY), game, "over the newer record, which is never rolled back")

        question = panel(open_settings_from_menu(idle))
        idle_lines += idle.log()
        self.assertIn("The game goes on in another window.", toasts(idle_lines))
        self.assertEqual(question["class"], "ConfirmPanel", "the idle tab offers the other tab's game")
        self.assertEqual(stored_record(idle.page).get(GAME_KEY), game)

        fresh = self.tab()
        question = panel(open_settings_from_menu(fresh))
        self.assertEqual(question["class"], "ConfirmPanel", "a fresh visit offers the newer game")
        fresh.tap_node(text_item(question, "Continue"))
        fresh.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")
        self.assertEqual(stored_record(fresh.page).get(GAME_KEY), game)


if __name__ == "__main__":
    unittest.main()
