"""A game left in the middle comes back as it last stood settled: a roll not yet played is made again to the same
number, a move under way is where it lands. Left by a reload, a closed tab, the browser closed and opened again,
a hidden page whose browser is then killed, and the browser's back at each moment of a turn; back on the question
to continue keeps the game. Every resumed game is held to the same seed's game played through without a break
(in the desktop program): the games stored, in order, the numbers rolled, and the planes where they rest."""

import base64
import functools
import glob
import json
import os
import shutil
import signal
import tempfile
import time
import unittest

import cdp
from page_driver import BROWSER_SECONDS, PAGE_DIR, PROGRAM, WAIT_SECONDS, BrowserTest, PageGame, page_missing, serve
from ludo_driver import DriverError, Game, Node
from flows import dice_face, dice_waits_for_person, open_settings_from_menu, panel, planes, same_squares, \
    start_game, text_item
from test_page_back import history_back

SEED = 5
SEEDED = "driver&virtual-time&host=splash:0&seed=%d" % SEED
UNSEEDED = "driver&virtual-time&host=splash:0"
STORE = "/data/UserDefault.sqlite"
GAME_KEY = "w09ukadf798up09ouije"
DICE_KEY = "inCompleteGameDice"
# Shorter than a roll's spin (0.72 s), its face's pause (0.8 s) and a move with its rest (over 0.5 s): every roll
# and every move is seen.
STEP = 0.4
INTO = 0.3  # how far into a roll or a move the game is left
LIMIT = 120.0  # game seconds to wait for a moment
AFTER = 20.0  # game seconds played after the last resume: some turns, whose rolls must be the same
REFERENCE_SECONDS = 300.0


def stores(lines):
    """The games that log lines say were stored, in order: the board text, or "" when nothing was kept."""
    out = []
    for i, line in enumerate(lines):
        if line.endswith("tarnwig board data") and i + 1 < len(lines):
            nothing = i + 2 < len(lines) and lines[i + 2].endswith("do not need to save")
            out.append("" if nothing else lines[i + 1])
    return out


def look(g, advance=0.0, log=True):
    """Advances the game (when asked), then its tree and (with `log`) the log lines since the last look. A page
    answers in one call; each command of its driver draws a frame, so a long game asks for few."""
    lines = (["advance %g" % advance] if advance else []) + ["tree"] + (["log"] if log else [])
    if isinstance(g, PageGame):
        script = "[%s].map((line) => window.ludo.driver(line))" % ", ".join(json.dumps(line) for line in lines)
        answers = [json.loads(a) for a in g.page.evaluate(script, timeout=600)]
    else:
        answers = [g.raw(line) for line in lines]
    for line, answer in zip(lines, answers):
        if not answer.get("ok"):
            raise DriverError("%r failed: %s" % (line, answer))
    tree = Node(answers[lines.index("tree")]["tree"])
    return tree, answers[-1]["lines"] if log else None


def turn_seat(tree):
    """The seat whose turn the game screen shows."""
    icon = tree.find(**{"class": "Sprite"}, predicate=lambda n: n.parent is not None
                     and n.parent["class"] == "GameLayer" and (n.get("frame") or "").startswith("game_plane_"))
    return int(icon["frame"].split("_")[2])


def offered_planes(tree):
    return tree.find_all(**{"class": "PlanePiece", "z": 19})


class Run:
    """Green by a person (the dice tapped when it waits, the first plane offered picked) against three computers,
    and what was seen: `kept`, every game stored (one stored again unchanged counts once); `rests`, the planes
    seen next after each; `rolls`, the numbers the dice showed, in order."""

    def __init__(self, g):
        self.g = g
        self.kept, self.rests, self.rolls = [], [], []
        self.face = None

    def take(self, values, tree=None):
        for value in values:
            if not self.kept or self.kept[-1] != value:
                self.kept.append(value)
                self.rests.append(planes(tree) if tree is not None else None)

    def see(self, tree, lines):
        if lines is not None:
            self.take(stores(lines), tree)
        face = dice_face(tree)
        # A roll spins between two faces, so that the same number twice is two faces seen.
        if face.startswith("dice_point_") and face != self.face:
            self.rolls.append(int(face[len("dice_point_")]))
        self.face = face

    def drain(self):
        """Takes what the log says was stored since the last look."""
        self.take(stores(self.g.log()))

    def play(self, moment=None, seconds=LIMIT, log=True):
        """Plays until `moment` comes with a game stored to offer (then returns; see LANDS), or without one
        for `seconds`. Without `log` the log is read only where it must be (a page's game goes faster)."""
        g, previous, played, step = self.g, None, 0.0, 0.0
        while played <= seconds:
            due = moment is not None and bool(self.kept) and self.kept[-1] != ""
            tree, lines = look(g, step, log or (moment is not None and not due))
            played += step
            step = STEP
            self.see(tree, lines)
            now = None
            if panel(tree) is not None:
                if panel(tree)["class"] != "HelpPanel":
                    raise DriverError("only the tutorial opens in this game, not %s" % panel(tree)["class"])
                g.back()
            elif dice_waits_for_person(tree):
                g.tap_node(tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"}))
                if due and moment == "roll":
                    g.advance(INTO)
                    return
            elif offered_planes(tree):
                if due and moment == "pick":
                    return
                g.tap_node(offered_planes(tree)[0].find(
                    predicate=lambda n: (n.get("frame") or "").startswith("game_plane_")))
                if due and moment == "move":
                    g.advance(INTO)
                    return
            elif due and turn_seat(tree) != 0:
                if moment == "computer roll" and dice_face(tree).startswith("dice_roll_"):
                    return
                now = planes(tree)
                if moment == "flight" and previous is not None and now != previous:
                    count = len(self.kept)
                    self.drain()
                    if len(self.kept) == count:
                        return  # moving, and not landed yet
                    now = None
            previous = now
        if moment is not None:
            raise DriverError("%s did not come in %.0f s of game time" % (moment, seconds))
        self.drain()


# The moments of a turn: green's dice spinning (0.3 s after the tap), green's planes offered, green's move 0.3 s
# under way, a computer's dice spinning, a computer's plane seen moving. `lands`: the game is stored where the
# move under way lands, the next stored game; else as the roll found it, the game stored last.
LANDS = {"roll": False, "pick": False, "move": True, "computer roll": False, "flight": True}


@functools.lru_cache(maxsize=None)
def reference():
    """The same seed and taps played through without a break in the desktop program."""
    data = tempfile.mkdtemp(prefix="ludo-saved-")
    try:
        # The phone's window: the board stands where the page's does.
        with Game(PROGRAM, data, "--host", "splash=0", "--seed", str(SEED), "--window", "390x844") as g:
            start_game(g, [0, 1, 1, 1])
            run = Run(g)
            run.play(seconds=REFERENCE_SECONDS)
            return run
    finally:
        shutil.rmtree(data, ignore_errors=True)


def stored_record(page):
    """The page's store as {key: value}, read from its localStorage item."""
    text = page.evaluate("localStorage.getItem(%s)" % json.dumps(STORE))
    if text is None:
        return {}
    record = base64.b64decode(text)
    header = b"ludo-vexal store 1\n"
    assert record.startswith(header), record[:40]
    values, at = {}, len(header)
    while at < len(record):
        line = record.index(b"\n", at)
        key_size, value_size = (int(n) for n in record[at:line].split(b" "))
        at = line + 1
        values[record[at:at + key_size].decode()] = record[at + key_size:at + key_size + value_size].decode()
        at += key_size + value_size
    return values


class SavedGameTest(BrowserTest):
    def setUp(self):
        super().setUp()
        self.reference = reference()

    def assertSameGame(self, run):
        """What was stored and rolled so far is what the game played through stored and rolled."""
        ref = self.reference
        self.assertLess(len(run.kept), len(ref.kept), "the game played through is long enough")
        for i, (got, want) in enumerate(zip(run.kept, ref.kept)):
            self.assertEqual(got, want, "stored game %d is not the one played through" % i)
        self.assertEqual(run.rolls, ref.rolls[:len(run.rolls)], "the rolls are not the ones played through")

    def left(self, run, moment, before, values, sure=True):
        """What leaving at `moment` stored (`values`) is the settled game that LANDS names; a roll left unplayed
        is to be made again. Not `sure` that the page heard of its end, the game stored before is right too."""
        count = len(run.kept)
        run.take(values)
        landed = len(run.kept) > count
        allowed = {LANDS[moment]} if sure else {LANDS[moment], False}
        self.assertIn(landed, allowed, "%s: stored %r after %r" % (moment, values, run.kept[count - 1]))
        if not landed and dice_face(before).startswith("dice_point_"):
            run.rolls.pop()
        run.face = None
        self.assertSameGame(run)

    def resume(self, g, run):
        """Start offers the stored game; Continue shows it as the game played through had it."""
        question = panel(open_settings_from_menu(g))
        self.assertEqual(question["class"], "ConfirmPanel", "the stored game is offered")
        g.tap_node(text_item(question, "Continue"))
        g.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")
        g.advance(0.2)
        tree = g.tree()
        self.assertIsNone(panel(tree), "the tutorial is shown once only")
        want = self.reference.rests[len(run.kept) - 1]
        self.assertTrue(same_squares(want, planes(tree)), "the resumed board:\n%s\nthe game played through:\n%s"
                        % (planes(tree), want))
        run.g = g

    def play_on(self, run):
        """The resumed game rolls and moves as the game played through did."""
        count = len(run.kept)
        run.play(seconds=AFTER, log=False)
        self.assertGreaterEqual(len(run.kept) - count, 3, "a few turns played after the last resume")
        self.assertSameGame(run)


class LeavingTest(SavedGameTest):
    """On a kept profile, so that the browser can be closed, or killed, and opened again on it."""

    @classmethod
    def setUpClass(cls):
        missing = page_missing()
        if missing:
            raise unittest.SkipTest(missing)
        cls.server = serve(PAGE_DIR)
        cls.base = "http://127.0.0.1:%d/index.html" % cls.server.server_address[1]
        cls.profile = tempfile.mkdtemp(prefix="ludo-profile-")
        cls.browser = cdp.Browser(profile=cls.profile, timeout=BROWSER_SECONDS)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def next_visit(self, query):
        g = PageGame(self.browser, self.base, query)
        self.games.append(g)
        return g

    def reload(self, g, query):
        return g.open(reload=True)

    def close_tab(self, g, query):
        target = g.page.target
        g.page.close()
        # The tab's pagehide has run once its target is gone.
        deadline = time.monotonic() + WAIT_SECONDS
        while any(t["targetId"] == target for t in self.browser.send("Target.getTargets")["targetInfos"]):
            if time.monotonic() > deadline:
                raise DriverError("the closed tab is still there after %d s" % WAIT_SECONDS)
            time.sleep(0.05)
        return self.next_visit(query)

    def restart_browser(self, g, query):
        # Closed idle a frame long, the page is likelier to hear of it than closed right after a script's call.
        g.page.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))",
                        await_promise=True)
        self.browser.restart()
        return self.next_visit(query)

    def hide_and_kill(self, g, query):
        g.page.set_hidden(True)
        item = g.page.evaluate("localStorage.getItem(%s)" % json.dumps(STORE)).encode()
        hidden_at = time.time()
        # Chromium writes localStorage to the profile some seconds after the page does; a browser killed before
        # that loses it whatever the page did, so the kill waits until the item is on disk.
        deadline = time.monotonic() + 3 * WAIT_SECONDS
        while not self.on_disk(item, hidden_at):
            if time.monotonic() > deadline:
                raise DriverError("the stored item did not reach the profile in %d s" % (3 * WAIT_SECONDS))
            time.sleep(0.1)
        os.killpg(self.browser.process.pid, signal.SIGKILL)
        self.browser.process.wait()
        self.browser.close()
        self.browser.start()
        return self.next_visit(query)

    def on_disk(self, item, since):
        """Whether the item has reached the profile: its bytes in the database's log, or a table file written since
        (a busy machine may compact the log into compressed tables before the item is looked for)."""
        for path in glob.glob(os.path.join(self.profile, "Default", "Local Storage", "leveldb", "*")):
            try:
                if path.endswith(".ldb") and os.path.getmtime(path) >= since:
                    return True
                with open(path, "rb") as f:
                    if item in f.read():
                        return True
            except OSError:
                pass
        return False

    # How the game is left in the middle of a move; the next visit's address (without the seed, the stored dice
    # alone must give the same rolls); whether the page is sure to hear of it. A closing browser may end its
    # page before the page's visibilitychange or its last write is done (a third of the time on a busy machine).
    WAYS = [
        ("a reload", "move", reload, SEEDED, True),
        ("a closed tab", "flight", close_tab, SEEDED, True),
        ("the browser closed and opened again", "move", restart_browser, UNSEEDED, False),
        ("a hidden page, then its browser killed", "flight", hide_and_kill, SEEDED, True),
    ]

    def test_a_game_left_without_home_is_offered_where_it_stood(self):
        g = self.game(SEEDED)
        start_game(g, [0, 1, 1, 1])
        run = Run(g)
        for name, moment, leave, query, sure in self.WAYS:
            resumed = False
            with self.subTest(way=name):
                run.play(moment, log=False)
                before = g.tree()
                run.drain()
                g = leave(self, g, query)
                run.g = g
                self.left(run, moment, before, [stored_record(g.page).get(GAME_KEY, "")], sure)
                self.resume(g, run)
                resumed = True
            if not resumed:
                return  # the ways after it would start from another game
        self.play_on(run)


class BackTest(SavedGameTest):
    def test_back_at_each_moment_of_a_turn_then_continue(self):
        g = self.game(SEEDED)
        start_game(g, [0, 1, 1, 1])
        run = Run(g)
        for moment in ("roll", "pick", "move", "computer roll", "flight"):
            resumed = False
            with self.subTest(moment=moment):
                run.play(moment, log=False)
                before = g.tree()
                run.drain()
                history_back(g)
                self.assertEqual(g.tree()["class"], "MenuScene", "back leaves the game for the menu")
                self.left(run, moment, before, stores(g.log()))
                self.resume(g, run)
                resumed = True
            if not resumed:
                return  # the moments after it would come in another game
        self.play_on(run)

    def test_back_on_the_question_to_continue_keeps_the_game(self):
        g = self.game(SEEDED)
        start_game(g, [0, 1, 1, 1])
        run = Run(g)
        run.play("pick", log=False)
        before = g.tree()
        run.drain()
        history_back(g)
        self.left(run, "pick", before, stores(g.log()))
        kept = stored_record(g.page)
        self.assertTrue(kept.get(GAME_KEY) and kept.get(DICE_KEY), "a game and its dice are stored")
        self.assertEqual(panel(open_settings_from_menu(g))["class"], "ConfirmPanel")
        history_back(g)
        g.advance(0.5)
        tree = g.tree()
        self.assertEqual((tree["class"], panel(tree)), ("MenuScene", None), "the question closes, nothing opens")
        after = stored_record(g.page)
        self.assertEqual((after.get(GAME_KEY), after.get(DICE_KEY)), (kept[GAME_KEY], kept[DICE_KEY]))
        self.resume(g, run)  # Start asks again


if __name__ == "__main__":
    unittest.main()
