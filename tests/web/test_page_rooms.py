"""Four friends on four phones (four browser profiles, phone size, touch) play one room on two room servers that
share a three-node NATS JetStream cluster, everything on 127.0.0.1: the first creates the room from the menu, the
second joins by typing its code, the third through the invite link, the fourth by code on the other server. Every
roll and pick is a tap on the device whose seat it is; whenever a device is to roll, every device shows the same
board. Mid-game one page reloads and rejoins, one goes offline for 20 s and catches up, and the server most pages
are on is killed: the game goes on, to the game-over panel on every device, each saying that every roll was
verified against the seed the server revealed. The same room on one server with its embedded store, serving the
page itself, is the home network's case."""

import json
import shutil
import tempfile
import time
import unittest

import cdp
from page_driver import BROWSER_SECONDS, PAGE_DIR, WAIT_SECONDS, PageGame, RoomServer, page_missing
from ludo_driver import DriverError, Node, panel  # (on the path page_driver sets)
from room_servers import NatsCluster, nats_server_program
from test_flows import dice_waits_for_person, planes, same_squares
from test_saved_game import moving, offered

QUERY = "driver&virtual-time&host=splash:0"
STEP = 0.5
MAX_ROUNDS = 20_000  # each a step of every page: several times a game's length
SEAT_COLOURS = ["green", "red", "yellow", "blue"]
ONE_ADDRESS = ["--max-connections-per-address", "64", "--join-rate", "10"]


class Phone:
    """One device: a page in a browser profile of its own, with the game's taps."""

    def __init__(self, browser, base, query, name):
        self.name = name
        context = browser.new_context()
        # A phone's size and touch at one device pixel per CSS pixel: four pages drawn at three times that on the
        # CPU would spend the test's minutes in SwiftShader.
        self.game = PageGame(browser, base, None, context=context, deviceScaleFactor=1)
        self.page = self.game.page
        self.game.open(query)

    def tree(self):
        return self.game.tree()

    def tap(self, node):
        self.game.tap_node(node)

    def advance(self, seconds=STEP):
        self.game.advance(seconds)

    def step(self, seconds=STEP):
        """Advances, and answers the scene after, in one call into the page (four pages for a whole game: the
        calls are most of the test's time)."""
        script = ("(() => { const moved = JSON.parse(window.ludo.driver(%s));"
                  " return moved.ok ? window.ludo.driver('tree') : JSON.stringify(moved); })()"
                  % json.dumps("advance %g" % seconds))
        answer = json.loads(self.page.evaluate(script, timeout=600))
        if not answer.get("ok"):
            raise DriverError("a step of %s failed: %s" % (self.name, answer))
        return Node(answer["tree"])

    def wait_for(self, check, what, limit=20):
        """Steps until check(scene) holds; that scene. What comes over the network takes real time, which the
        page's clock does not wait for: past `limit` seconds of the page's clock, the steps go on at the real
        clock's pace until WAIT_SECONDS have passed."""
        tree, waited, deadline = self.tree(), 0.0, time.monotonic() + WAIT_SECONDS
        while not check(tree):
            if waited >= limit:
                if time.monotonic() > deadline:
                    texts = [n.get("text") for n in tree.find_all(predicate=lambda n: n.get("text") and n.shown)]
                    raise DriverError("%s did not come on %s within %.1f s of game time; it shows %s %s" % (
                        what, self.name, waited, tree["class"], texts))
                time.sleep(0.05)
            tree = self.step()
            waited += STEP
        return tree

    def close(self):
        try:
            self.page.close()
        except cdp.CDPError:
            pass


def named(tree, name):
    node = tree.find(name=name)
    assert node is not None, "no node named %s" % name
    return node


def plane_picture(plane):
    """A plane's picture, centred on the plane's place as its touch area is (the plane's own box starts there)."""
    return next(c for c in plane.children if c["class"] == "Sprite")


def seat_toggle(tree, seat):
    colour = SEAT_COLOURS[seat]
    for node in tree.find_all(**{"class": "MenuItemToggle", "tag": seat}):
        if node.has(predicate=lambda n: colour in (n.get("frame") or "")):
            return node
    raise AssertionError("no seat toggle for seat %d" % seat)


def shows_friend(toggle):
    return toggle.has(predicate=lambda n: n.get("text") == "Friend")


class RoomGame:
    """The phones of one room and the play of its game by taps."""

    def __init__(self, test, phones):
        self.test = test
        self.phones = phones

    def from_friends(self, phone, button, opens):
        """The menu's Friends, then the friends panel's `button`, until the panel of class `opens` shows."""
        tree = phone.wait_for(lambda t: t["class"] == "MenuScene", "the menu")
        phone.tap(named(tree, "friends"))
        phone.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "FriendsPanel", "the friends panel")
        phone.advance(0.2)
        phone.tap(named(panel(phone.tree()), button))
        phone.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == opens, "the %s" % opens)

    def create(self, creator):
        """Menu, Friends, Create a room, every other seat a friend, Create: the room's code."""
        self.from_friends(creator, "create", "SettingPanel")
        creator.advance(0.2)
        for seat in (1, 2, 3):
            for _ in range(4):
                if shows_friend(seat_toggle(creator.tree(), seat)):
                    break
                creator.tap(seat_toggle(creator.tree(), seat))
                creator.advance(0.1)
            self.test.assertTrue(shows_friend(seat_toggle(creator.tree(), seat)), "seat %d a friend's" % seat)
        creator.tap(named(panel(creator.tree()), "ok"))
        tree = creator.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "RoomPanel", "the lobby")
        code = creator.wait_for(lambda t: len(named(t, "code").get("text") or "") == 6, "the room's code")
        return named(code, "code")["text"]

    def join_by_code(self, phone, code):
        self.from_friends(phone, "join", "JoinPanel")
        # The page's own input has the focus, and the phone's keyboard types into it: its input events, then Go.
        # (The DevTools protocol's typing reaches only the browser's focused tab, and four tabs share a browser.)
        # Typed again until the game shows the code: on a loaded machine the input was now and then found empty
        # again after the first events (not yet understood; noted).
        typed = lambda t: "".join(n.get("text") or "" for n in t.find_all(name="slot")) == code.upper()
        deadline = time.monotonic() + WAIT_SECONDS
        tree = phone.tree()
        while not typed(tree):
            self.test.assertLess(time.monotonic(), deadline, "the code typed on %s never showed" % phone.name)
            phone.page.evaluate("(() => { const input = document.getElementById('room-code');"
                                " if (!input) return; input.focus(); input.value = %s;"
                                " input.dispatchEvent(new InputEvent('input', {bubbles: true})); })()"
                                % json.dumps(code.lower()))
            tree = phone.step()
            time.sleep(0.05)
        phone.page.evaluate("document.getElementById('room-code').dispatchEvent(new KeyboardEvent('keydown',"
                            " {key: 'Enter', code: 'Enter', bubbles: true}))")
        self.in_lobby(phone)

    def in_lobby(self, phone):
        phone.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "RoomPanel", "the lobby", limit=30)

    def seat_to_move(self, tree):
        """The seat the turn indicator shows, from its plane picture."""
        icons = tree.find_all(predicate=lambda n: n["class"] == "Sprite" and (n.get("frame") or "").startswith(
            "game_plane_") and n.parent is not None and n.parent["class"] == "GameLayer")
        return int(icons[0]["frame"].split("_")[2]) if icons else -1

    def at_rest(self, tree):
        return tree["class"] == "GameScene" and not moving(tree)

    def play(self, events=None):
        """Each round every phone steps; a phone whose seat decides taps the dice or the first plane offered.
        Before each roll tapped, every phone must show the board the roller shows. `events` maps a count of rolls
        to a fault to bring about then. Returns the rolls tapped once the game is over on every phone."""
        rolls = 0
        events = dict(events or {})
        trees = [phone.tree() for phone in self.phones]
        for _ in range(MAX_ROUNDS):
            if all(panel(t) is not None and panel(t)["class"] == "GameOverPanel" for t in trees):
                self.test.assertEqual(events, {}, "faults left for a longer game")
                return rolls
            for phone, tree in zip(self.phones, trees):
                if tree["class"] != "GameScene" or panel(tree) is not None:
                    continue
                if dice_waits_for_person(tree):
                    self.same_everywhere(phone)
                    phone.tap(tree.find(**{"class": "RandomDice"}))
                    rolls += 1
                    if rolls in events:
                        events.pop(rolls)()
                elif offered(tree) and not moving(tree):
                    phone.tap(plane_picture(offered(tree)[0]))
            trees = [phone.step() for phone in self.phones]
        raise AssertionError("the game did not end in %d rounds" % MAX_ROUNDS)

    def same_everywhere(self, roller):
        """Every other phone, stepped until it rests at the roller's turn, shows the roller's planes."""
        mine = roller.tree()
        seat = self.seat_to_move(mine)
        for phone in self.phones:
            if phone is not roller:
                phone.wait_for(lambda t: self.at_rest(t) and self.seat_to_move(t) == seat and
                               same_squares(planes(mine), planes(t)), "%s's board" % roller.name, limit=60)

    def start(self, creator):
        """The creator taps Start until the game begins (a tap before its lobby has heard of every friend says
        who is missing), and every phone goes to the game."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            tree = creator.tree()
            if tree["class"] == "GameScene":
                break
            if panel(tree) is not None and panel(tree)["class"] == "RoomPanel":
                creator.tap(named(panel(tree), "start"))
            for phone in self.phones:
                phone.advance(0.5)
            time.sleep(0.05)
        for phone in self.phones:
            phone.wait_for(lambda t: t["class"] == "GameScene", "the game", limit=60)

    def all_verified(self):
        for phone in self.phones:
            tree = phone.wait_for(lambda t: t.has(text="Every roll was verified"), "the dice verified", limit=30)
            self.test.assertEqual(panel(tree)["class"], "GameOverPanel", phone.name)


class RoomTest(unittest.TestCase):
    """A browser with a profile for each phone."""

    @classmethod
    def setUpClass(cls):
        missing = page_missing()
        if missing:
            raise unittest.SkipTest(missing)
        cls.root = tempfile.mkdtemp(prefix="ludo-rooms-")
        cls.browser = cdp.Browser(timeout=BROWSER_SECONDS)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def phone(self, name, origin, query=""):
        phone = Phone(self.browser, origin + "/index.html", QUERY + query, name)
        self.addCleanup(phone.close)
        return phone


@unittest.skipIf(nats_server_program() is None, "nats-server is not installed")
class FourPhonesTest(RoomTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cluster = NatsCluster(cls.root).start()
        # B serves every page; A takes B's pages as another origin, so that a page on B may play on A. Every
        # phone here comes from one address, where real ones come from four: the per-address limits are raised.
        shared = ["--nats", cls.cluster.urls()] + ONE_ADDRESS
        cls.b = RoomServer(PAGE_DIR, shared)
        cls.a = RoomServer(PAGE_DIR, shared + ["--origin", cls.b.origin])

    @classmethod
    def tearDownClass(cls):
        for server in (cls.a, cls.b):
            server.stop()
        cls.cluster.stop()
        super().tearDownClass()

    def on(self, name, servers, extra=""):
        """A phone whose page comes from B and whose rooms are on `servers`, tried in that order."""
        urls = ",".join("ws://127.0.0.1:%d/ws" % s.port for s in servers)
        return self.phone(name, self.b.origin, "&server=" + urls + extra)

    def test_four_phones_play_one_room_through_a_reload_an_offline_phone_and_a_dead_server(self):
        first = self.on("first", [self.a, self.b])
        second = self.on("second", [self.a, self.b])
        room = RoomGame(self, [first, second])
        code = room.create(first)
        room.join_by_code(second, code)
        third = self.on("third", [self.a, self.b], "&room=" + code)
        room.in_lobby(third)
        fourth = self.on("fourth", [self.b, self.a])
        room.join_by_code(fourth, code)
        room.phones = [first, second, third, fourth]
        room.start(first)

        def reload_third():
            third.game.open(reload=True)
            third.wait_for(lambda t: t["class"] in ("MenuScene", "GameScene"), "the page again", limit=60)

        def offline_second():
            second.page.send("Network.enable")
            second.page.send("Network.emulateNetworkConditions", {"offline": True, "latency": 0,
                                                                 "downloadThroughput": -1, "uploadThroughput": -1})
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                for phone in (first, third, fourth):
                    phone.advance(STEP)
                time.sleep(0.05)
            second.page.send("Network.emulateNetworkConditions", {"offline": False, "latency": 0,
                                                                 "downloadThroughput": -1, "uploadThroughput": -1})

        room.play({12: reload_third, 30: offline_second, 50: self.a.process.kill})
        room.all_verified()


class HomeNetworkTest(RoomTest):
    """One `ludo-vexal-server --page`, its rooms in its own SQLite file: the page's own origin is its server."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = RoomServer(PAGE_DIR, ONE_ADDRESS)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        super().tearDownClass()

    def test_four_phones_play_one_room_on_one_server_with_its_embedded_store(self):
        origin = self.server.origin
        first = self.phone("first", origin)
        room = RoomGame(self, [first])
        code = room.create(first)
        second = self.phone("second", origin)
        room.join_by_code(second, code)
        third = self.phone("third", origin, "&room=" + code)
        room.in_lobby(third)
        fourth = self.phone("fourth", origin)
        room.join_by_code(fourth, code)
        room.phones = [first, second, third, fourth]
        room.start(first)
        room.play()
        room.all_verified()


if __name__ == "__main__":
    unittest.main()
