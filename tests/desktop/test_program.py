"""The desktop program itself: its command line, where it keeps things, its language, the driver's protocol and
the host's answers to the game."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import ludo_driver as d
from ludo_driver import Game, frame_item, panel, read_png, pixel_at_design, text_item

PROGRAM = d.program_path()
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LANG")


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="ludo-desktop-")

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def game(self, *args, **kwargs):
        return Game(PROGRAM, self.data, *args, **kwargs)

    def run_program(self, *args, stdin="", env=None):
        full_env = dict(os.environ)
        for key, value in (env or {}).items():
            full_env.pop(key, None)
            if value is not None:
                full_env[key] = value
        return subprocess.run([PROGRAM] + list(args), input=stdin, capture_output=True, text=True, env=full_env,
                              timeout=120)


def bottom_row_captions(tree):
    """The captions of the menu's bottom row, left to right (the row that holds the sound switch)."""
    row = tree.find(predicate=lambda n: n["class"] == "Menu" and n.has(**{"class": "MenuItemToggle"}))
    items = sorted(row.children, key=lambda n: n["x"])
    return [item.find(predicate=lambda n: n["class"] == "Label" and n.shown)["text"] for item in items]


class CommandLineTest(ProgramTest):
    def test_help_lists_every_option(self):
        result = self.run_program("--help")
        self.assertEqual(result.returncode, 0)
        for option in ("--data-dir", "--resources", "--language", "--window", "--host", "--headless",
                       "--virtual-time", "--driver", "--seed", "--server", "--room", "hold-banner=0|1",
                       "exit-view yes|no", "screenshot PATH", "seed N"):
            self.assertIn(option, result.stdout)

    def test_bad_arguments_are_refused_with_the_reason(self):
        cases = [
            (["--language", "fr"], "--language takes en or zh"),
            (["--window", "800"], "--window takes WIDTHxHEIGHT"),
            (["--window", "50x800"], "each side must lie between"),
            (["--host", "banner=2"], "--host banner takes 0 or 1"),
            (["--host", "colour=1"], 'unknown key "colour"'),
            (["--host", "banner"], "--host takes KEY=VALUE"),
            (["--data-dir"], "--data-dir needs a value"),
            (["--headless=1"], "--headless takes no value"),
            (["--bogus"], 'unknown argument "--bogus"'),
            (["--seed", "-1"], "--seed takes a number from 0 to 2^64-1"),
            (["--seed", "18446744073709551616"], "--seed takes a number"),
            (["--server", "wss://rooms.example/ws"], "this build speaks no TLS"),
            (["--room", "ABC"], "--room takes a room code"),
        ]
        for args, reason in cases:
            with self.subTest(args=args):
                result = self.run_program(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(reason, result.stderr)
                self.assertEqual(result.stdout, "")

    def test_missing_resources_stop_the_start(self):
        result = self.run_program("--headless", "--data-dir", self.data, "--resources", "/nonexistent")
        self.assertEqual(result.returncode, 1)
        self.assertIn("holds no game resources", result.stderr)

    def test_without_a_display_the_window_is_refused_with_the_way_out(self):
        result = self.run_program("--data-dir", self.data,
                                  env={"DISPLAY": None, "WAYLAND_DISPLAY": None, "SDL_VIDEODRIVER": None})
        self.assertEqual(result.returncode, 1)
        self.assertIn("no window could be opened", result.stderr)
        self.assertIn("--headless --virtual-time --driver", result.stderr)

    def test_the_window_size_sets_the_visible_height(self):
        # 750 design units across the width; the height follows the window, rounded up, kept portrait.
        cases = [("450x800", 1334), ("600x800", 1000), ("400x1000", 1875), ("800x600", 1000)]
        for window, height in cases:
            with self.subTest(window=window), self.game("--window", window, "--host", "splash=0") as g:
                g.tree()
                self.assertEqual(g.size, (750, height))


class PlacesTest(ProgramTest):
    def test_saved_game_and_log_go_to_the_xdg_data_folder(self):
        xdg = os.path.join(self.data, "xdg")
        cases = [({"XDG_DATA_HOME": xdg}, os.path.join(xdg, "ludo-vexal")),
                 ({"XDG_DATA_HOME": None, "HOME": self.data}, os.path.join(self.data, ".local/share/ludo-vexal"))]
        for env, folder in cases:
            with self.subTest(env=env):
                full_env = dict(os.environ)
                for key, value in env.items():
                    full_env.pop(key, None)
                    if value is not None:
                        full_env[key] = value
                result = subprocess.run([PROGRAM, "--headless", "--virtual-time", "--driver", "--host", "splash=0"],
                                        input="advance 1\nquit\n", capture_output=True, text=True, env=full_env,
                                        timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.isfile(os.path.join(folder, "UserDefault.sqlite")))
                with open(os.path.join(folder, "ludo-vexal.log"), encoding="utf-8") as log:
                    text = log.read()
                self.assertIn("main: ludoModuleEntry: creating the application", text)
                self.assertIn("desktop: ended", text)

    def test_language_follows_the_locale_unless_chosen(self):
        cases = [
            ({"LANG": "zh_CN.UTF-8"}, [], "玩法"),
            ({"LC_MESSAGES": "zh_TW.UTF-8"}, [], "玩法"),
            ({"LC_ALL": "en_US.UTF-8", "LANG": "zh_CN.UTF-8"}, [], "Rules"),
            ({"LANG": "de_DE.UTF-8"}, [], "Rules"),
            ({"LANG": "zh_CN.UTF-8"}, ["--language", "en"], "Rules"),
            ({"LANG": "C"}, ["--language", "zh"], "玩法"),
        ]
        for env, args, caption in cases:
            with self.subTest(env=env, args=args):
                full = {k: None for k in LOCALE_VARIABLES}
                full.update(env)
                with self.game("--host", "splash=0", *args, env=full) as g:
                    self.assertEqual(bottom_row_captions(g.tree())[1], caption)


class DriverProtocolTest(ProgramTest):
    def test_only_answers_reach_standard_output(self):
        commands = ["log", "advance 1", "tree", "bogus", "back", "log", "quit"]
        result = subprocess.run([PROGRAM, "--headless", "--virtual-time", "--driver", "--data-dir", self.data],
                                input="\n".join(commands) + "\n", capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0)
        answers = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(len(answers), len(commands))
        self.assertEqual([a["ok"] for a in answers], [True, True, True, False, True, True, True])
        self.assertIn("main: ludoModuleEntry: creating the application", result.stderr, "the log goes to stderr")

    def test_malformed_commands_are_answered_with_an_error(self):
        cases = [
            ("", "empty command"),
            ("jump", 'unknown command "jump"'),
            ("advance", "advance takes SECONDS"),
            ("advance -1", "advance takes SECONDS"),
            ("advance soon", "advance takes SECONDS"),
            ("advance 1e9", "advance takes SECONDS"),
            ("advance nan", "advance takes SECONDS"),
            ("tap 10", "tap takes two numbers"),
            ("down a b", "down takes two numbers"),
            ("move 1 2 3", "move takes two numbers"),
            ("back twice", "back takes no argument"),
            ("tree now", "tree takes no argument"),
            ("screenshot", "screenshot takes PATH"),
            ("window 800", "window takes WIDTHxHEIGHT"),
            ("window 450x800", "there is no window to resize"),
            ("exit-view maybe", "exit-view takes yes or no"),
            ("exit-view yes", "no exit view is waiting"),
            ("seed", "seed takes N"),
            ("seed 0x10", "seed takes N"),
        ]
        with self.game("--host", "splash=0") as g:
            for line, error in cases:
                with self.subTest(line=line):
                    answer = g.raw(line)
                    self.assertFalse(answer["ok"])
                    self.assertIn(error, answer["error"])
            self.assertEqual(g.tree()["class"], "MenuScene", "errors change nothing")

    def test_time_moves_only_when_asked(self):
        with self.game("--host", "splash=0") as g:
            start = g.advance(0)
            self.assertAlmostEqual(g.advance(1.5) - start, 1.5, places=9)
            t = g.cmd("down 10 10")["time"]
            self.assertEqual(g.cmd("move 20 20")["time"], t, "down, move and up run no frame")
            self.assertEqual(g.cmd("up 20 20")["time"], t)
            self.assertAlmostEqual(g.tap(10, 10)["time"] - t, 0.02, places=9, msg="a tap is one frame long")
            g.cmd("background")
            paused = g.advance(1)
            self.assertAlmostEqual(g.advance(2), paused, places=9, msg="nothing moves in the background")
            g.cmd("foreground")
            self.assertAlmostEqual(g.advance(1) - paused, 1, places=9)

    def test_log_gives_each_line_once(self):
        with self.game("--host", "splash=0") as g:
            first = g.log()
            self.assertIn("main: ludoModuleEntry: creating the application", first)
            self.assertEqual(g.log(), [])
            g.cmd("background")
            g.back()
            self.assertEqual(g.log(), ['desktop: showExitView: "Quit the game?" waits for exit-view yes|no'])

    def test_the_tree_names_every_frame_while_the_dice_rolls(self):
        from test_flows import set_players, open_settings_from_menu
        with self.game("--host", "splash=0") as g:
            open_settings_from_menu(g)
            set_players(g, [0, 1, 2, 2])
            g.tap_node(text_item(g.tree(), "Start"))
            g.advance(0.3)
            g.back()  # the first game's tutorial
            g.advance(0.3)

            def dice_picture(tree):
                return tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"})

            g.tap_node(dice_picture(g.tree()))
            shown = []
            for _ in range(20):  # 0.8 s in steps of 0.04 s: the 0.72 s of animation and the face
                tree = g.tree()
                unnamed = [n for n in tree.walk() if n["class"] == "Sprite" and not (n.get("frame") or n.get("file"))]
                self.assertEqual(unnamed, [], "every sprite names its frame or file")
                shown.append(dice_picture(tree).get("frame"))
                g.advance(0.04)
            self.assertEqual(shown[:18], ["dice_roll_%d.png" % (i // 2 % 3) for i in range(18)],
                             "each frame of the roll for its 0.08 s, three times")
            self.assertRegex(shown[-1], r"^dice_point_[1-6]\.png$")

    def test_tree_reports_world_geometry_pictures_and_texts(self):
        with self.game("--host", "splash=0") as g:
            tree = g.tree()
            self.assertEqual(tree["class"], "MenuScene")
            background = tree.find(file="imgs/game_bg.png")
            self.assertEqual((background["x"], background["y"]), (375, 667))
            start = frame_item(tree, "btn_start.png")
            self.assertEqual(start["class"], "MenuItemSprite")
            # Centred at (0.5 W, 0.46 H) of the visible 750 x 1334.
            self.assertAlmostEqual(start["x"], 375, delta=0.5)
            self.assertAlmostEqual(start["y"], 0.46 * 1334, delta=0.5)
            self.assertTrue(start.has(frame="icon_start.png"))
            flying = [n for n in tree.find_all(frame="plane2.png") if n["scale"] != 1]
            self.assertEqual(len(flying), 1, "one small plane crosses the menu")
            self.assertAlmostEqual(flying[0]["scale"], 0.3, places=2)
            title = [n for n in tree.find_all(frame="plane2.png") if n["scale"] == 1][0]
            self.assertAlmostEqual(title["w"], 380, delta=0.5, msg="the box is in world units")
            self.assertEqual(bottom_row_captions(tree), ["Sound", "Rules", "About"])

    def test_screenshot_shows_the_menu(self):
        shot = os.path.join(self.data, "menu.png")
        with self.game("--host", "splash=0") as g:
            tree = g.tree()
            answer = g.raw("screenshot " + shot)
            if not answer["ok"] and "no OpenGL" in answer["error"]:
                self.skipTest("no OpenGL on this machine")
            self.assertTrue(answer["ok"], answer)
            start = frame_item(tree, "btn_start.png")
        width, height, rows = read_png(shot)
        self.assertEqual((width, height), (450, 800), "the frame is the window's size")
        self.assertGreater(len({p for row in rows[::20] for p in row[::20]}), 50, "a picture, not a blank")
        r, g_, b = pixel_at_design(rows, (750, 1334), (start["x"] - 0.3 * start["w"], start["y"]))
        self.assertGreater(r, 200, "the start button is orange")
        self.assertLess(b, 120)


class HostLayoutTest(ProgramTest):
    def test_the_menu_shows_the_buttons_the_host_allows(self):
        cases = [
            ([], ["Sound", "Rules", "About"]),
            (["--host", "about=0"], ["Sound", "Rules"]),
            (["--host", "rate=1", "--host", "more=1"], ["Sound", "Rate", "Rules", "About", "More"]),
        ]
        for args, captions in cases:
            with self.subTest(args=args), self.game("--host", "splash=0", *args) as g:
                self.assertEqual(bottom_row_captions(g.tree()), captions)

    def test_host_services_answer_in_the_log(self):
        cases = [("Rate", "desktop: rateGame: no store page on the desktop"),
                 ("About", "desktop: showAbout: About ludo-vexal"),
                 ("More", "desktop: showMoreGame: no games page on the desktop")]
        with self.game("--host", "splash=0", "--host", "rate=1", "--host", "more=1") as g:
            g.log()
            for caption, line in cases:
                with self.subTest(caption=caption):
                    g.tap_node(text_item(g.tree(), caption))
                    self.assertTrue(any(l.startswith(line) for l in g.log()))
                    if caption == "About":
                        # The about box lies over the menu and takes its touches until the back key closes it.
                        self.assertTrue(g.tree().has(name="host-about"))
                        g.back()
                        self.assertFalse(g.tree().has(name="host-about"))
            self.assertEqual(g.tree()["class"], "MenuScene")

    def start_game(self, g):
        tree = g.tree()
        g.tap_node(frame_item(tree, "btn_start.png"))
        g.advance(0.2)
        g.tap_node(text_item(g.tree(), "Start"))
        g.advance(0.2)
        if panel(g.tree()) is not None:
            g.back()  # the tutorial over the first game
            g.advance(0.2)
        return g.tree()

    def test_banner_strip_stands_in_the_game_only_when_the_screen_holds_one(self):
        cases = [(["--host", "banner=1", "--host", "hold-banner=1"], True),
                 (["--host", "banner=1"], False),
                 (["--host", "hold-banner=1"], False)]
        for args, strip in cases:
            with self.subTest(args=args), self.game("--host", "splash=0", *args) as g:
                self.assertFalse(g.tree().has(name="host-banner"), "no banner over the menu")
                game = self.start_game(g)
                self.assertEqual(game["class"], "GameScene")
                calls = [l for l in g.log() if "setBannerAdVisible" in l]
                self.assertEqual(game.has(name="host-banner"), strip)
                if not strip:
                    self.assertEqual(calls, [], "the banner is not touched when the screen cannot hold one")
                    continue
                self.assertEqual(calls, ["desktop: setBannerAdVisible(false)", "desktop: setBannerAdVisible(true)"])
                banner = game.find(name="host-banner")
                self.assertEqual((banner["x"], banner["y"], banner["w"], banner["h"]), (375, 37.5, 750, 75))
                self.assertEqual(banner["z"], max(c["z"] for c in game.children), "drawn over the scene")
                board = game.find(frame="game_board.png")
                self.assertAlmostEqual(board["y"], 0.6 * 1334, delta=0.5, msg="the board makes room for it")
                g.tap_node(frame_item(game, "icon_back_fill.png"))
                self.assertFalse(g.tree().has(name="host-banner"), "home hides the banner again")

    def test_notch_moves_the_top_row_down(self):
        heights = {}
        for notch in ("0", "1"):
            with self.game("--host", "splash=0", "--host", "notch=" + notch) as g:
                heights[notch] = frame_item(self.start_game(g), "icon_back_fill.png")["y"]
            shutil.rmtree(self.data)
            os.makedirs(self.data)
        self.assertAlmostEqual(heights["0"], 1334 - 75, delta=0.5)
        self.assertAlmostEqual(heights["0"] - heights["1"], 0.03 * 1334, delta=0.5)


class MenuLogoTest(ProgramTest):
    """The game's name on the menu's background stays in sight and clear of everything the menu shows over it, while
    both planes fly, at every window shape from 3:4 to 9:20, in both languages, with the fullest bottom row."""

    SHAPES = ("600x800", "450x800", "540x1000", "720x1600")
    BACKGROUND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "imgs", "game_bg.png")

    @classmethod
    def setUpClass(cls):
        # The name is the one part of the sky drawn in warm colours: sky, clouds and hills all hold more blue than
        # red, or nearly so.
        width, height, rows = read_png(cls.BACKGROUND)
        xs, ys = [], []
        for y, row in enumerate(rows):
            for x, (r, _g, b) in enumerate(row):
                if r > b + 60:
                    xs.append(x)
                    ys.append(y)
        rim = 6  # the white rims and dark edges round the coloured parts
        cls.picture = (width, height)
        cls.logo = (min(xs) - rim, min(ys) - rim, max(xs) + 1 + rim, max(ys) + 1 + rim) if xs else None
        cls.warm = len(xs)

    def logo_on_screen(self, tree):
        """The name's box in design units (left, bottom, right, top), from where the background sprite lies."""
        bg = tree.find(file="imgs/game_bg.png")
        sx, sy = bg["w"] / self.picture[0], bg["h"] / self.picture[1]
        left, top = bg["x"] - bg["w"] / 2, bg["y"] + bg["h"] / 2
        x0, y0, x1, y1 = self.logo
        return left + x0 * sx, top - y1 * sy, left + x1 * sx, top - y0 * sy

    def test_no_menu_element_covers_the_name(self):
        self.assertIsNotNone(self.logo, "the background shows no name")
        self.assertGreater(self.warm, 5000, "the name is too small to read")
        for shape in self.SHAPES:
            for language in ("en", "zh"):
                with self.subTest(shape=shape, language=language), \
                        self.game("--host", "splash=0", "--host", "rate=1", "--host", "more=1", "--window", shape,
                                  "--language", language) as g:
                    flew = False
                    for _ in range(120):  # 6 s: the small plane's whole round (5.5 s) and two bobs of the big one
                        tree = g.tree()
                        self.assertEqual(tree["class"], "MenuScene")
                        width, height = tree["w"], tree["h"]
                        left, bottom, right, top = box = self.logo_on_screen(tree)
                        self.assertGreaterEqual(left, 0)
                        self.assertLessEqual(right, width)
                        self.assertGreaterEqual(bottom, 0)
                        self.assertLessEqual(top, 0.97 * height, "under a notch")
                        for node in tree.walk():
                            if node["class"] not in ("Sprite", "Label") or not node.shown \
                                    or node.get("file") == "imgs/game_bg.png":
                                continue
                            nx0, nx1 = node["x"] - node["w"] / 2, node["x"] + node["w"] / 2
                            ny0, ny1 = node["y"] - node["h"] / 2, node["y"] + node["h"] / 2
                            self.assertFalse(nx0 < right and nx1 > left and ny0 < top and ny1 > bottom,
                                             "%r covers the name at %s" % (node, box))
                            if node.get("frame") == "plane2.png" and node["scale"] < 1 and 0 < node["x"] < width:
                                flew = True
                        g.advance(0.05)
                    self.assertTrue(flew, "the small plane crossed the screen while the name was watched")

    def test_the_game_board_hides_the_name(self):
        """The game screen shows the same picture: there its board lies over the whole name, banner or not."""
        for shape in self.SHAPES:
            for banner in ("0", "1"):
                with self.subTest(shape=shape, banner=banner), \
                        self.game("--host", "splash=0", "--host", "banner=" + banner, "--host", "hold-banner=" + banner,
                                  "--host", "notch=" + banner, "--window", shape) as g:
                    tree = HostLayoutTest.start_game(self, g)
                    self.assertEqual(tree["class"], "GameScene")
                    left, bottom, right, top = self.logo_on_screen(tree)
                    board = tree.find(frame="game_board.png")
                    # the board is opaque inside a rectangle 3 of its 720 pixels in, its corners rounded by 40
                    k = board["w"] / 720
                    x0, x1 = board["x"] - board["w"] / 2 + 3 * k, board["x"] + board["w"] / 2 - 3 * k
                    y0, y1 = board["y"] - board["h"] / 2 + 3 * k, board["y"] + board["h"] / 2 - 3 * k
                    r = 40 * k
                    for x, y in ((left, bottom), (left, top), (right, bottom), (right, top)):
                        cx, cy = min(max(x, x0 + r), x1 - r), min(max(y, y0 + r), y1 - r)
                        self.assertLessEqual((x - cx) ** 2 + (y - cy) ** 2, r * r,
                                             "the name's corner (%.0f, %.0f) shows beside the board" % (x, y))
                shutil.rmtree(self.data)
                os.makedirs(self.data)


@unittest.skipUnless(os.environ.get("LUDO_BUILD_DIR"), "LUDO_BUILD_DIR names no build tree to install from")
class HostBoxesTest(ProgramTest):
    """The about box, its licence view and the quit question drawn over the menu at the window shapes the desktop
    allows, in both languages; the pictures go to build/screenshots/{en,zh}/ beside the screens'."""

    WINDOWS = ["450x800", "600x800", "720x1600"]

    def test_both_boxes_are_drawn_dimming_the_game_at_every_shape(self):
        shots = os.path.join(os.environ.get("LUDO_BUILD_DIR", self.data), "screenshots")
        for language, about in [("en", "About"), ("zh", "关于")]:
            os.makedirs(os.path.join(shots, language), exist_ok=True)
            for window in self.WINDOWS:
                with self.subTest(language=language, window=window), \
                        self.game("--host", "splash=0", "--language", language, "--window", window) as g:
                    tree = g.tree()
                    size = g.size
                    menu = os.path.join(self.data, "menu.png")
                    answer = g.raw("screenshot " + menu)
                    if not answer["ok"] and "no OpenGL" in answer["error"]:
                        self.skipTest("no OpenGL on this machine")
                    g.tap_node(text_item(tree, about))
                    g.advance(0.3)

                    def shoot(name, box_name):
                        path = os.path.join(shots, language, "host_%s_%s.png" % (name, window))
                        box = g.tree().find(name=box_name).find(name="box")
                        g.cmd("screenshot " + path)
                        return read_png(path)[2], box

                    about_box, body = shoot("about", "host-about")
                    g.tap_node(body.find_all(**{"class": "MenuItemSprite"})[0])
                    licence, _ = shoot("licence", "host-about")
                    g.back()
                    g.back()
                    g.back()
                    g.advance(0.3)
                    question, question_body = shoot("quit", "host-exit-view")
                    g.cmd("exit-view no")
                    plain = read_png(menu)[2]
                    corner = (10, 10)
                    for rows, b in [(about_box, body), (licence, body), (question, question_body)]:
                        dimmed = pixel_at_design(rows, size, corner)
                        before = pixel_at_design(plain, size, corner)
                        self.assertTrue(all(c < 0.45 * p + 2 for c, p in zip(dimmed, before)),
                                        "the game under the box is dimmed: %s from %s" % (dimmed, before))
                        # The panel's pale picture, just inside its left rim.
                        rim = pixel_at_design(rows, size, (b["x"] - b["w"] / 2 + 24, b["y"]))
                        self.assertTrue(all(c > 180 for c in rim), rim)


class InstallTest(ProgramTest):
    def test_installed_program_finds_its_resources_and_comes_with_entry_and_icon(self):
        prefix = os.path.join(self.data, "prefix")
        cmake = os.environ.get("LUDO_CMAKE", "cmake")
        result = subprocess.run([cmake, "--install", os.environ["LUDO_BUILD_DIR"], "--prefix", prefix],
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(prefix, "share/applications/ludo-vexal.desktop"), encoding="utf-8") as entry:
            text = entry.read()
        self.assertIn("Exec=ludo-vexal", text)
        self.assertIn("Icon=ludo-vexal", text)
        icon = read_png(os.path.join(prefix, "share/icons/hicolor/256x256/apps/ludo-vexal.png"))
        self.assertEqual(icon[:2], (256, 256))
        self.assertGreater(len({p for row in icon[2][::8] for p in row[::8]}), 20, "a picture, not a blank")
        program = os.path.join(prefix, "bin/ludo-vexal")
        with Game(program, os.path.join(self.data, "saved"), "--host", "splash=0") as g:
            self.assertEqual(g.tree()["class"], "MenuScene")
            self.assertIn(os.path.join(prefix, "share/ludo-vexal/resources/"), g.log()[0])
        self.assertEqual(g.process.returncode, 0)


if __name__ == "__main__":
    unittest.main()
