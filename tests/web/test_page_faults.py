"""What the page does besides drawing the game, in headless Chromium at a phone's size: touches (the first finger
only) and the mouse, Escape, the quit question and its "Quit", the about box and its licence, a hidden page on
the real clock, sound after the first touch, rotation, a storage that refuses or holds garbage, a file of the
page that is missing, and no WebGL 2 (each notice in the player's words, with a Try again that reloads)."""

import json
import os
import shutil
import tempfile
import time
import unittest

from page_driver import BrowserTest, PageGame, PAGE_DIR, WAIT_SECONDS, serve
from ludo_driver import frame_item, text_item
from flows import open_settings_from_menu, panel, start_game
from test_page_back import history_back
from test_page_saved import GAME_KEY, STORE, stored_record

REAL_TIME = "driver&host=splash:0"
SOUND = "Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state"


def panel_is(g, name):
    """A JS condition: the open panel's class is `name` (null: no panel), asked through the driver."""
    return ("(() => { const t = JSON.parse(window.ludo.driver('tree')).tree;"
            " const p = t.children.find((c) => c.tag === 16716340);"
            " return (p ? p['class'] : null) === %s; })()" % json.dumps(name))


def game_time(g):
    # A move with no finger down touches nothing and answers with the game's time.
    return g.cmd("move 0 0")["time"]


def time_past(t):
    """A JS condition: the game's clock has passed `t`."""
    return "JSON.parse(window.ludo.driver('move 0 0')).time > %f" % t


def toasts(lines):
    """The texts of the toasts that log lines say were shown."""
    return [line.split("Toast msg ---> ", 1)[1].split("  ===", 1)[0] for line in lines if "Toast msg ---> " in line]


def play_and_go_home(g, seconds):
    """A game of four computers played for `seconds`, then the browser's back to the menu, which saves it."""
    start_game(g, [1, 1, 1, 1])
    g.advance(0.5)
    if panel(g.tree()) is not None:
        g.back()  # the tutorial of a first game
    g.advance(seconds)
    history_back(g)
    # The page's back key reaches the game at its next frame, which a driver's command runs.
    assert g.tree()["class"] == "MenuScene", "the back key did not leave the game"


class PageInputTest(BrowserTest):
    def test_the_first_finger_is_the_touch_and_sound_starts_with_it(self):
        g = self.game(REAL_TIME)
        p = g.page
        sx, sy = g.css(frame_item(g.tree(), "btn_start.png").centre)
        self.assertNotEqual(p.evaluate(SOUND), "running", "no sound before the page is touched")
        p.touch("touchStart", [(20, 20, 1)])
        p.touch("touchStart", [(20, 20, 1), (sx, sy, 2)])
        p.touch("touchEnd", [(20, 20, 1)])
        p.touch("touchEnd", [])
        # A frame later the second finger's tap would have opened the settings.
        p.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))",
                   await_promise=True)
        self.assertIsNone(g.panel_class(), "a second finger is no touch")
        p.tap(sx, sy)
        p.wait_for(panel_is(g, "SettingPanel"), timeout=WAIT_SECONDS)
        p.wait_for("%s === 'running'" % SOUND, timeout=WAIT_SECONDS)
        # The mouse too: a click on the settings' close button.
        p.wait_for(time_past(game_time(g) + 0.3), timeout=WAIT_SECONDS)  # the panel has popped in
        p.click(*g.css(frame_item(g.tree(), "btn_close.png").centre))
        p.wait_for(panel_is(g, None), timeout=WAIT_SECONDS)

    def test_escape_and_the_quit_question(self):
        g = self.game(REAL_TIME)
        p = g.page

        def press(caption):
            """A touch on the question's button once the box has popped in."""
            p.wait_for(time_past(game_time(g) + 0.3), timeout=WAIT_SECONDS)
            box = g.tree().find(name="host-exit-view")
            p.tap(*g.css(box.find(name=caption, **{"class": "MenuItemSprite"}).centre))

        p.key("Escape")
        p.wait_for("window.ludo.exitView", timeout=WAIT_SECONDS)
        self.assertIs(g.raw("tree").get("exitView"), True, "the driver sees the question waiting")
        press("Keep playing")
        p.wait_for("!window.ludo.exitView", timeout=WAIT_SECONDS)
        self.assertFalse(g.tree().has(name="host-exit-view"))
        current, entries = p.history()
        self.assertEqual(current, len(entries) - 1, "keep playing pushes the back entry again: %s" % entries)
        p.key("Backspace")
        p.wait_for("window.ludo.exitView", timeout=WAIT_SECONDS)
        p.key("Escape")  # the back key answers the question too
        p.wait_for("!window.ludo.exitView", timeout=WAIT_SECONDS)
        self.assertEqual(g.tree()["class"], "MenuScene")
        p.key("Escape")
        p.wait_for("window.ludo.exitView", timeout=WAIT_SECONDS)
        press("Quit")
        p.wait_for("!document.getElementById('closed').hidden", timeout=WAIT_SECONDS)
        self.assertEqual(p.evaluate("document.getElementById('closed-text').textContent"),
                         "The game is saved. You can close this page now.")
        self.assertEqual(g.tree()["class"], "MenuScene", "and the game opens again at the menu")
        self.assertFalse(g.tree().has(name="host-exit-view"))
        p.evaluate("document.getElementById('closed-button').click()")
        self.assertFalse(g.shown("closed"))

    def test_the_closing_notice_is_the_only_box_and_the_back_key_closes_it(self):
        def back_gesture(g):
            g.page.back()
            g.page.wait_for("history.state && history.state.ludoBack", timeout=WAIT_SECONDS)

        def key_after_a_touch_beside_the_box(key):
            # The focus leaves the notice's button; the key still belongs to the notice.
            def press(g):
                g.page.tap(10, 10)
                g.page.key(key)
            return press

        for how, close in [("Escape", lambda g: g.page.key("Escape")),
                           ("Backspace", lambda g: g.page.key("Backspace")),
                           ("the browser's back", back_gesture),
                           ("Escape after a touch beside the box", key_after_a_touch_beside_the_box("Escape"))]:
            with self.subTest(how):
                g = self.game()
                g.back()
                self.assertTrue(g.exit_view())
                g.advance(0.5)
                g.tap_node(g.tree().find(name="host-exit-view").find(name="Quit", **{"class": "MenuItemSprite"}))
                g.wait_page("!document.getElementById('closed').hidden")
                self.assertFalse(g.tree().has(name="host-exit-view"), "the quit question closed with its answer")
                close(g)
                g.advance(0.5)
                self.assertFalse(g.tree().has(name="host-exit-view"), "the quit question opened behind the notice")
                self.assertFalse(g.exit_view(), "%s reached the game under the notice" % how)
                self.assertFalse(g.shown("closed"), "%s closes the notice" % how)
                self.assertEqual(g.tree()["class"], "MenuScene")
                # And the game hears the back key again.
                g.back()
                self.assertTrue(g.exit_view())
                g.page.close()
                self.games.remove(g)

    def test_a_hidden_page_is_paused_on_the_real_clock(self):
        g = self.game(REAL_TIME)
        g.page.set_hidden(True)
        hidden_at = game_time(g)
        # Nothing to wait for: a paused game shows itself by what does not happen.
        time.sleep(1.0)
        self.assertLess(game_time(g) - hidden_at, 0.05, "a hidden page is paused")
        g.page.set_hidden(False)
        g.page.wait_for(time_past(hidden_at + 0.5), timeout=WAIT_SECONDS)

    def test_the_about_box_is_drawn_in_the_canvas_with_the_whole_licence(self):
        g = self.game()
        g.tap_node(text_item(g.tree(), "About"))
        g.advance(0.3)
        box = g.tree().find(name="host-about")
        self.assertTrue(box.has(text="About ludo-vexal"))
        self.assertTrue(any("SIL Open Font License 1.1" in n.get("text", "") for n in box.walk()))
        g.tap_node(box.find(name="Font licence", **{"class": "MenuItemSprite"}))
        view = g.tree().find(name="licence-view")
        self.assertGreater(sum(len(n.get("text", "")) for n in view.walk()), 2000, "and the font's whole licence")
        # The browser's back leaves the licence view, then closes the box.
        g.page.back()
        g.page.wait_for("history.state && history.state.ludoBack", timeout=WAIT_SECONDS)
        tree = g.tree()
        self.assertTrue(tree.has(name="host-about") and not tree.has(name="licence-view"), "back at the credits")
        g.tap_node(tree.find(name="host-about").find(name="OK", **{"class": "MenuItemSprite"}))
        self.assertFalse(g.tree().has(name="host-about"))

    def test_sounds_on_the_virtual_clock_end_in_game_time(self):
        # No device keeps pace with the virtual clock: sounds left to one would fill every channel within minutes
        # of game time, and every sound after would be refused with a line.
        g = self.game("driver&virtual-time&host=splash:0&seed=3")
        start_game(g, [1, 1, 1, 1])
        lines = []
        for _ in range(6):
            g.advance(50)
            lines += g.log()
        self.assertEqual(g.tree()["class"], "GameScene")
        self.assertEqual([line for line in lines if "AudioEngine" in line], [])

    def test_rotation(self):
        g = self.game()
        p = g.page
        size = "JSON.stringify([canvas.width, canvas.height])"
        p.emulate(844, 390, 3, True)
        p.wait_for("canvas.height === 1170", timeout=WAIT_SECONDS)
        g.advance(0.1)
        width, height = json.loads(p.evaluate(size))
        self.assertLessEqual(width, height * 3 / 4 + 1, "a landscape window shows the portrait game, 3 by 4 at most")
        p.tap(*g.css(frame_item(g.tree(), "btn_start.png").centre))
        g.advance(0.5)
        self.assertEqual(g.panel_class(), "SettingPanel", "and its touches land")
        p.emulate(390, 844, 3, True)
        p.wait_for("canvas.height === 2532", timeout=WAIT_SECONDS)
        self.assertEqual(json.loads(p.evaluate(size)), [1170, 2532], "portrait again fills the phone")


class StorageFaultTest(BrowserTest):
    REFUSE = "Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };"
    BLOCKED = ("Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('no', "
               "'SecurityError'); } });")

    def test_a_full_or_blocked_storage_is_a_logged_failure_and_the_game_plays_on(self):
        cases = [("full", self.REFUSE, "cannot write /data/UserDefault.sqlite (QuotaExceededError: full)"),
                 ("blocked", self.BLOCKED, "cannot open /data/UserDefault.sqlite (SecurityError: no)")]
        for name, script, reason in cases:
            with self.subTest(storage=name):
                g = self.game(before=script)
                g.tap_node(frame_item(g.tree(), "btn_start.png"))
                g.advance(0.5)
                g.tap_node(text_item(g.tree(), "Start"))
                g.advance(20)
                lines = [line for line in g.log() if "UserStore" in line]
                self.assertTrue(any(reason in line for line in lines), lines)
                self.assertEqual(g.tree()["class"], "GameScene")

    def test_a_stored_item_that_is_no_record_is_kept_aside(self):
        g = PageGame(self.browser, self.base, None)
        self.games.append(g)
        g.clear_storage()
        g.page.evaluate("localStorage.setItem('/data/UserDefault.sqlite', 'garbage!')")
        g.open("driver&virtual-time&host=splash:0")
        g.advance(0.1)
        lines = g.log()
        kept = [line for line in lines if "kept as /data/UserDefault.sqlite.broken-1, starting empty" in line]
        self.assertTrue(kept, lines)
        self.assertEqual(g.page.evaluate("localStorage.getItem('/data/UserDefault.sqlite.broken-1')"), "garbage!")
        self.assertEqual(toasts(lines), ["An unreadable save was set aside."])

    def test_a_broken_record_too_big_to_copy_is_deleted_said_once_and_saves_work_again(self):
        g = PageGame(self.browser, self.base, None)
        self.games.append(g)
        g.clear_storage()
        # The largest item the storage takes, such that a copy of it does not fit beside it.
        planted = g.page.evaluate("""(() => {
            for (let size = 16 << 20; size >= 1 << 16; size = Math.floor(size * 0.9)) {
                try { localStorage.setItem(%s, '#'.repeat(size)); } catch (e) { continue; }
                try { localStorage.setItem('copy', '#'.repeat(size)); } catch (e) { return size; }
                localStorage.removeItem('copy');
                return 0;
            }
            return 0;
        })()""" % json.dumps(STORE))
        self.assertGreater(planted, 1 << 20, "a broken record of megabytes, too big to copy")
        g.open("driver&virtual-time&host=splash:0")
        g.advance(0.1)
        lines = g.log()
        self.assertEqual(toasts(lines), ["An unreadable save was deleted."], lines)
        self.assertIsNone(g.page.evaluate("localStorage.getItem(%s)" % json.dumps(STORE + ".broken-1")))

        play_and_go_home(g, 10)
        game = stored_record(g.page).get(GAME_KEY)
        self.assertTrue(game, "the game is saved")
        g.open(reload=True)
        g.advance(0.1)
        self.assertEqual(toasts(g.log()), [], "said on one visit only")
        self.assertEqual(panel(open_settings_from_menu(g))["class"], "ConfirmPanel", "the saved game is offered")
        self.assertEqual(stored_record(g.page).get(GAME_KEY), game)


class MissingFileTest(BrowserTest):
    def test_a_missing_index_data_ends_in_a_notice_in_the_players_words(self):
        missing = tempfile.mkdtemp(prefix="ludo-page-")
        try:
            for name in os.listdir(PAGE_DIR):
                if name != "index.data" and os.path.isfile(os.path.join(PAGE_DIR, name)):
                    shutil.copy(os.path.join(PAGE_DIR, name), missing)
            other = serve(missing)
            page = self.browser.new_page()
            page.navigate("http://127.0.0.1:%d/index.html" % other.server_address[1])
            failed = page.wait_for("window.ludo.failed", timeout=WAIT_SECONDS)
            self.assertIn("index.data cannot be loaded (HTTP 404)", failed)
            self.assertTrue(page.evaluate("!document.getElementById('message').hidden"))
            text = page.evaluate("document.getElementById('message-text').textContent")
            self.assertIn("did not download completely", text)
            self.assertNotIn("index.data", text)
            self.assertEqual("Try again", page.evaluate("document.getElementById('message-button').textContent"))
            page.close()
            other.shutdown()
            other.server_close()
        finally:
            shutil.rmtree(missing, ignore_errors=True)


class NoWebGLTest(BrowserTest):
    browser_args = ("--disable-webgl",)

    def test_a_notice_in_either_language_not_a_blank_canvas_and_try_again_asks_again(self):
        for language, words, button in [("en", "This browser cannot draw the game", "Try again"),
                                         ("zh", "此浏览器无法显示游戏画面", "重试")]:
            with self.subTest(language):
                page = self.browser.new_page()
                page.navigate(self.base + "?lang=" + language)
                failed = page.wait_for("window.ludo.failed", timeout=WAIT_SECONDS)
                self.assertIn("WebGL 2", failed)
                self.assertTrue(page.evaluate("!document.getElementById('message').hidden"))
                self.assertIn(words, page.evaluate("document.getElementById('message-text').textContent"))
                self.assertEqual(button, page.evaluate("document.getElementById('message-button').textContent"))
                # Try again loads the page afresh (a mark of this document's is gone), which asks for WebGL 2 again.
                page.evaluate("window.beforeTryAgain = true")
                since = page.mark()
                page.evaluate("document.getElementById('message-button').click()")
                page.wait_event("Page.loadEventFired", since=since)
                page.wait_for("window.ludo.failed", timeout=WAIT_SECONDS)
                self.assertIsNone(page.evaluate("window.beforeTryAgain"))
                self.assertFalse(page.evaluate("document.getElementById('message').hidden"))
                page.close()


if __name__ == "__main__":
    unittest.main()
