"""End to end: the real program, headless on the virtual clock, played through its driver as a player would,
from the splash to the game over, across a restart of the process."""

import os
import shutil
import tempfile
import unittest

import ludo_driver as d
from ludo_driver import Game, panel, frame_item, text_item

PROGRAM = d.program_path()


def seat_toggle(tree, seat):
    """The settings panel's player toggle of `seat` (its tag), as opposed to the take-off number toggles."""
    colour = ["green", "red", "yellow", "blue"][seat]
    for node in tree.find_all(**{"class": "MenuItemToggle", "tag": seat}):
        if node.has(predicate=lambda n: colour in (n.get("frame") or "")):
            return node
    raise d.DriverError("no player toggle for seat %d" % seat)


def player_type(toggle):
    """0 person, 1 computer, 2 empty: what the toggle shows."""
    if toggle.has(frame="setting_player_cover.png"):
        return 2
    if toggle.has(predicate=lambda n: (n.get("frame") or "").startswith("icon_ai_")):
        return 1
    return 0


def set_players(game, types):
    """Taps each seat's toggle of the open settings panel until it shows types[seat]."""
    for seat, wanted in enumerate(types):
        for _ in range(3):
            toggle = seat_toggle(game.tree(), seat)
            if player_type(toggle) == wanted:
                break
            game.tap_node(toggle)
            game.advance(0.1)
        else:
            raise d.DriverError("seat %d never showed %d" % (seat, wanted))
    tree = game.tree()
    return [player_type(seat_toggle(tree, s)) for s in range(4)]


def planes(tree):
    """(frame, x, y) of every plane on the board, sorted: the board as the player sees it."""
    out = []
    for piece in tree.find_all(**{"class": "PlanePiece"}):
        picture = piece.find(predicate=lambda n: (n.get("frame") or "").startswith("game_plane_"))
        out.append((picture["frame"], round(picture["x"], 1), round(picture["y"], 1)))
    return sorted(out)


def same_squares(before, after, tolerance=8.0):
    """Whether each plane of `before` has a plane of its seat in `after` on the same square. A stack's planes
    stand 5 units off the square's point either way (about 7 away), and are put on the point itself when a
    stored game is resumed; squares lie about 40 apart."""
    if len(before) != len(after):
        return False
    unmatched = list(after)
    for frame, x, y in before:
        match = next((p for p in unmatched if p[0] == frame and abs(p[1] - x) <= tolerance
                      and abs(p[2] - y) <= tolerance), None)
        if match is None:
            return False
        unmatched.remove(match)
    return True


def dice_waits_for_person(tree):
    dice = tree.find_all(**{"class": "RandomDice"})
    return bool(dice) and dice[0].has(predicate=lambda n: n["class"] == "Label" and n.shown)


def open_settings_from_menu(game):
    tree = game.wait_for(lambda t: t["class"] == "MenuScene", what="the menu")
    game.tap_node(frame_item(tree, "btn_start.png"))
    game.wait_for(lambda t: panel(t) is not None, limit=1, what="a panel")
    # Taps go where the controls are once the panel has popped in (0.15 s).
    game.advance(0.2)
    return game.tree()


def play_to_game_over(game):
    """Lets a game of computers play on, 20 s at a time (closing the tutorial if it opens), until the game-over
    panel shows; returns that tree. A game still going after four hours fails."""
    played = 0.0
    tree = game.tree()
    while not (panel(tree) is not None and panel(tree)["class"] == "GameOverPanel"):
        if panel(tree) is not None and panel(tree)["class"] == "HelpPanel":
            game.back()
        if played >= 4 * 3600:
            raise AssertionError("a game of four computers ends within four hours")
        game.advance(20)
        played += 20
        tree = game.tree()
    return tree


class FlowTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-desktop-")

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def game(self, *args, **kwargs):
        return Game(PROGRAM, self.data, *args, **kwargs)


class LaunchTest(FlowTest):
    def test_splash_then_menu_then_settings(self):
        with self.game("--host", "age=12+") as g:
            tree = g.tree()
            self.assertEqual(tree["class"], "SplashScene")
            age = tree.find(file="res/game_age.png")
            self.assertTrue(age.has(text="12+"), "the host's age text is on the age picture")
            self.assertAlmostEqual(g.advance(3.4), 3.4, places=9, msg="the virtual clock moves exactly as asked")
            self.assertEqual(g.tree()["class"], "SplashScene", "the splash lasts 3.5 s")
            g.advance(0.2)
            self.assertEqual(g.tree()["class"], "MenuScene")

            settings = panel(open_settings_from_menu(g))
            self.assertEqual(settings["class"], "SettingPanel", "no stored game: start opens the settings")
            g.back()
            g.advance(0.2)
            self.assertIsNone(panel(g.tree()), "the back key closes the settings")
            self.assertEqual(g.tree()["class"], "MenuScene")

    def test_typed_text_goes_nowhere_and_backspace_goes_back_where_nothing_is_typed(self):
        with self.game("--host", "splash=0") as g:
            self.assertEqual(panel(open_settings_from_menu(g))["class"], "SettingPanel")
            g.type("k7m")
            g.advance(0.2)
            self.assertEqual(panel(g.tree())["class"], "SettingPanel", "the settings take no text")
            self.assertFalse(g.raw("type")["ok"], "type needs its text")
            g.backspace()
            g.advance(0.2)
            self.assertIsNone(panel(g.tree()), "Backspace is the back key there")

    def test_without_splash_the_menu_comes_first(self):
        with self.game("--host", "splash=0") as g:
            self.assertEqual(g.tree()["class"], "MenuScene")


class PersonGameTest(FlowTest):
    """Green by a person against two computers; home; a new process continues the same board."""

    def play_as_green(self, g, parks, picks_wanted=3):
        """Rolls and picks for green until it has moved `picks_wanted` times and has a plane out of its park,
        then returns the tree at the moment the dice waits for green again (every plane at rest)."""
        rolls = picks = 0
        for _ in range(6000):
            tree = g.tree()
            open_panel = panel(tree)
            if open_panel is not None:
                self.assertEqual(open_panel["class"], "HelpPanel", "only the tutorial opens in this game")
                g.back()
                g.advance(0.2)
                continue
            if dice_waits_for_person(tree):
                greens_out = [p for p in planes(tree) if p[0].startswith("game_plane_0_") and p[1:] not in parks]
                if picks >= picks_wanted and greens_out:
                    return tree, rolls, picks
                g.tap_node(tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"}))
                rolls += 1
                g.advance(2.0)
                continue
            pickable = tree.find_all(**{"class": "PlanePiece", "z": 19})
            if pickable:
                self.assertTrue(all(p.has(frame="game_plane_0_0.png") for p in pickable), "only green's planes")
                g.tap_node(pickable[0].find(predicate=lambda n: (n.get("frame") or "").startswith("game_plane_")))
                picks += 1
                g.advance(0.5)
                continue
            g.advance(0.5)
        self.fail("green did not move %d times in 50 minutes of play (%d rolls)" % (picks_wanted, rolls))

    def test_play_go_home_restart_continue(self):
        with self.game("--host", "splash=0") as g:
            settings = open_settings_from_menu(g)
            self.assertEqual(panel(settings)["class"], "SettingPanel")
            self.assertEqual(set_players(g, [0, 1, 1, 2]), [0, 1, 1, 2])
            g.tap_node(text_item(g.tree(), "Start"))
            tree = g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
            # The tutorial opens over the first game ever.
            tree = g.wait_for(lambda t: panel(t) is not None, limit=1, what="the tutorial")
            self.assertEqual(panel(tree)["class"], "HelpPanel")
            parks = {p[1:] for p in planes(tree)}
            self.assertEqual(len(parks), 12, "three seats of four planes, each in its park")

            tree, rolls, picks = self.play_as_green(g, parks)
            self.assertGreaterEqual(rolls, picks, "every move follows a roll")
            board = planes(tree)
            g.tap_node(frame_item(tree, "icon_back_fill.png"))
            self.assertEqual(g.tree()["class"], "MenuScene", "home goes straight to the menu")
        self.assertEqual(g.process.returncode, 0)

        with self.game("--host", "splash=0") as g:
            question = panel(open_settings_from_menu(g))
            self.assertEqual(question["class"], "ConfirmPanel", "the stored game is offered")
            g.tap_node(text_item(question, "Continue"))
            tree = g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
            g.advance(0.2)
            tree = g.tree()
            self.assertIsNone(panel(tree), "the tutorial is shown once only")
            self.assertTrue(same_squares(board, planes(tree)),
                            "the same board after the restart:\n%s\n%s" % (board, planes(tree)))


class ComputerGameTest(FlowTest):
    def test_four_computers_play_to_the_end_and_back_to_the_menu(self):
        with self.game("--host", "splash=0") as g:
            open_settings_from_menu(g)
            self.assertEqual(set_players(g, [1, 1, 1, 1]), [1, 1, 1, 1])
            g.tap_node(text_item(g.tree(), "Start"))
            g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the game")
            g.log()
            tree = play_to_game_over(g)
            over = panel(tree)
            winner = [p for p in planes(tree)]
            self.assertEqual(len(winner), 16)
            self.assertIn("desktop: showInterstitialAd: no advertisements on the desktop", g.log())
            g.advance(0.2)
            g.tap_node(text_item(over, "Main Menu"))
            self.assertEqual(g.tree()["class"], "MenuScene")
            settings = panel(open_settings_from_menu(g))
            self.assertEqual(settings["class"], "SettingPanel", "a finished game leaves nothing to continue")


class ExitViewTest(FlowTest):
    def test_back_at_the_menu_asks_and_no_keeps_playing(self):
        with self.game("--host", "splash=0") as g:
            answer = g.back()
            self.assertTrue(answer.get("exitView"), "the back key on the menu asks the host's exit view")
            self.assertIn('desktop: showExitView: "Quit the game?" waits for exit-view yes|no', g.log())
            self.assertTrue(g.raw("advance 0.1").get("exitView"), "the question waits for its answer")
            self.assertTrue(g.tree().find(name="host-exit-view").has(text="Quit the game?"), "drawn over the menu")
            g.cmd("exit-view no")
            self.assertNotIn("exitView", g.cmd("advance 0.1"))
            self.assertFalse(g.tree().has(name="host-exit-view"))
            self.assertEqual(g.tree()["class"], "MenuScene")
            self.assertFalse(g.raw("exit-view yes")["ok"], "no question is waiting any more")

    def test_the_question_is_asked_in_the_game_language(self):
        cases = [("en", "Quit the game?"), ("zh", "确定要退出游戏吗？")]
        for language, question in cases:
            with self.subTest(language=language), self.game("--host", "splash=0", "--language", language) as g:
                g.back()
                self.assertIn('desktop: showExitView: "%s" waits for exit-view yes|no' % question, g.log())

    def test_yes_or_the_quit_button_ends_the_program_and_keeps_the_game(self):
        def quit_button(g):
            g.advance(0.2)  # the box has popped in
            box = g.tree().find(name="host-exit-view")
            g.tap_node(box.find(name="Quit", **{"class": "MenuItemSprite"}))

        for how, answer in [("exit-view yes", lambda g: g.cmd("exit-view yes")), ("the Quit button", quit_button)]:
            with self.subTest(how=how), self.game("--host", "splash=0") as g:
                g.back()
                answer(g)
                self.assertEqual(g.end(), 0)
            self.assertIn("desktop: showExitView: quit", g.stderr())
            self.assertIn("desktop: ended; the saved game is in", g.stderr())


if __name__ == "__main__":
    unittest.main()
