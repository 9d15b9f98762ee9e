"""End to end: the saved game is always a settled one, with its dice. Left at any moment of a turn (the back key,
SIGTERM, SIGHUP, SIGINT, the driver's quit, SIGKILL), the store holds the game that turn began with, or the game its
move ends in once the move has started and the program could still write; Continue, in the same run or the next,
shows that board, and the game rolls on as the same game left alone does: the same seats roll the same numbers.

Every run starts from one stored game and one seed and plays by one rule, looking at the board every STEP of game
time: the dice is tapped when it waits for the person, the first plane offered is tapped. Runs that send the same
commands up to a moment are the same game up to it, so that a run left alone tells where each moment comes and
which board and rolls follow it, and a run that goes home at a board at rest gives the text stored for it."""

import os
import shutil
import signal
import sqlite3
import tempfile
import unittest

import ludo_driver as d
from ludo_driver import Game, frame_item, panel, text_item
from test_flows import dice_waits_for_person, planes, same_squares
from test_kill import read_texts
from test_store import GAME_KEY, press_start, write_record

PROGRAM = d.program_path()
DICE_KEY = "inCompleteGameDice"
SEED = "1"
# Red to move; green a person, red, yellow and blue computers with planes spread over the ring, so that jumps and
# knock-outs come within a few turns.
START = "1#1=0=1=0=1=0#0=0=2=9=17=-1#1=1=4=12=23=-1#2=1=3=15=26=-1#3=1=6=11=20=-1"
PERSON = 0
STEP = 0.1
ALONE_SAMPLES = 900  # the run left alone: 90 s of game time, ten rolls past the last moment's turn and more
EARLIEST_ROLL = 3    # the moments come after a few turns, so that earlier moves were stored
ROLLS = 10
ROLL_SAMPLES = 800   # at most 80 s of game time for ten rolls
SPIN_FRAMES = {"dice_roll_0.png", "dice_roll_1.png", "dice_roll_2.png"}
MOVING_Z = 99
OFFERED_Z = 19


def dice_sprite(tree):
    return tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"})


def shown_number(tree):
    frame = dice_sprite(tree).get("frame") or ""
    return int(frame[len("dice_point_"):-len(".png")]) if frame.startswith("dice_point_") else None


def plane_seat(piece):
    picture = piece.find(predicate=lambda n: (n.get("frame") or "").startswith("game_plane_"))
    return int(picture["frame"].split("_")[2])


def seat_to_move(tree):
    """The seat that the turn indicator beside the dice shows."""
    layer = tree.find(**{"class": "GameLayer"})
    icon = next(c for c in layer.children if (c.get("frame") or "").startswith("game_plane_"))
    return int(icon["frame"].split("_")[2])


def moving(tree):
    return tree.find_all(**{"class": "PlanePiece", "z": MOVING_Z})


def offered(tree):
    return tree.find_all(**{"class": "PlanePiece", "z": OFFERED_Z})


def blast(tree):
    """The knock-out's blast on the board picture."""
    board = tree.find(**{"class": "LudoBoard"}).children[0]
    return any(c["class"] == "ParticleSystem" for c in board.children)


def rolling(tree):
    """The turn under way has made no move yet and shows no number: the dice waits for the person or spins."""
    return not moving(tree) and (dice_waits_for_person(tree) or dice_sprite(tree).get("frame") in SPIN_FRAMES)


def jump_flight(tree):
    """A computer's plane in a jump's flight: the seat to move has a plane with the tail that jumps draw, and no
    knock-out's blast (whose victims draw a tail too) is on the board."""
    seat = seat_to_move(tree)
    return seat != PERSON and not blast(tree) and any(
        plane_seat(p) == seat and p.has(**{"class": "ParticleSystem"}) for p in moving(tree))


class Play:
    """One run's game played by the rule, remembering each roll as (seat, number): the number when the dice's face
    first shows it, the seat from the turn indicator then (the face stays up to the next roll's spin)."""

    def __init__(self, game):
        self.g = game
        self.rolls = []
        self.number = None
        self.samples = 0

    def look(self):
        tree = self.g.tree()
        number = shown_number(tree)
        if number is not None and self.number is None:
            self.rolls.append((seat_to_move(tree), number))
        self.number = number
        return tree

    def act(self, tree):
        if dice_waits_for_person(tree):
            self.g.tap_node(dice_sprite(tree))
        elif offered(tree):
            self.g.tap_node(offered(tree)[0].find(
                predicate=lambda n: (n.get("frame") or "").startswith("game_plane_")))

    def sample(self):
        tree = self.look()
        self.act(tree)
        self.g.advance(STEP)
        self.samples += 1
        return tree

    def to(self, sample):
        """Plays up to `sample` and returns the board there, before the rule acts on it."""
        while self.samples < sample:
            self.sample()
        return self.look()

    def rolls_from_here(self, count=ROLLS):
        start = len(self.rolls)
        for _ in range(ROLL_SAMPLES):
            if len(self.rolls) - start >= count:
                break
            self.sample()
        return self.rolls[start:start + count]


def stored(data):
    """(board text, dice state) as the store holds them; None for a key not there."""
    db = sqlite3.connect(os.path.join(data, "UserDefault.sqlite"), timeout=5)
    try:
        rows = dict(db.execute("SELECT key, value FROM entries WHERE key IN (?, ?)", (GAME_KEY, DICE_KEY)))
    finally:
        db.close()
    return rows.get(GAME_KEY), rows.get(DICE_KEY)


def continue_game(g):
    """Start, Continue: returns the text the board was set up from and the board's first look."""
    question = panel(press_start(g))
    if question is None or question["class"] != "ConfirmPanel":
        raise d.DriverError("Start does not offer to continue: %s" % question)
    g.log()
    g.tap_node(text_item(question, "Continue"))
    g.wait_for(lambda t: t["class"] == "GameScene", limit=1, what="the resumed game")
    read = read_texts(g.log())
    if not read:
        raise d.DriverError("the board read no stored text")
    return read[-1]


# Where in the run left alone each moment comes, from the looks at its samples: (the sample, what is done there
# before the game is left, what the board must show then, whether its move has started).
MOMENTS = {
    "a person's roll under way": (
        lambda s: s.waits, ("tap", 0.3), lambda t: dice_sprite(t).get("frame") in SPIN_FRAMES, False),
    "a person's roll before its pick": (
        lambda s: s.offered, None, lambda t: bool(offered(t)), False),
    "0.3 s into a person's move": (
        lambda s: s.offered, ("tap", 0.3), lambda t: any(plane_seat(p) == PERSON for p in moving(t)), True),
    "a computer's plane in a jump's flight": (
        lambda s: s.jump, None, jump_flight, True),
    # The victim is back in its park, the pause (1.5 s from the landing) not over.
    "the pause after a knock-out": (
        lambda s: s.blast, (None, 1.2), lambda t: not moving(t) and not rolling(t), True),
}


class Look:
    """What a sample of the run left alone showed."""

    def __init__(self, tree, rolls):
        self.rolls = rolls
        self.rolling = rolling(tree)
        self.waits = dice_waits_for_person(tree)
        self.offered = bool(offered(tree))
        self.jump = jump_flight(tree)
        self.blast = blast(tree)
        self.planes = planes(tree)


class SavedGameCase(unittest.TestCase):
    """The run left alone, and the boards at rest that the moments are measured against, once per class."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="ludo-saved-")
        cls.runs = 0
        with cls.run_game() as g:
            continue_game(g)
            play = Play(g)
            cls.looks = []
            for _ in range(ALONE_SAMPLES):
                cls.looks.append(Look(play.look(), len(play.rolls)))
                play.sample()
            cls.alone = play.rolls
        cls.at_rest = {}  # sample -> what the store holds after going home there

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    @classmethod
    def new_folder(cls, game=START, dice=None):
        """A data folder whose store holds `game` and, when given, its dice state."""
        cls.runs += 1
        data = os.path.join(cls.root, "run-%d" % cls.runs)
        os.makedirs(data)
        path = os.path.join(data, "UserDefault.sqlite")
        write_record(path, game)
        if dice is not None:
            with sqlite3.connect(path) as db:
                db.execute("INSERT INTO entries VALUES(?, ?)", (DICE_KEY, dice))
            db.close()
        return data

    @classmethod
    def run_game(cls, data=None):
        """A run on `data`, or on a new folder holding START."""
        return Game(PROGRAM, data or cls.new_folder(), "--host", "splash=0", "--seed", SEED)

    @staticmethod
    def data_of(g):
        return os.path.dirname(g.stderr_path)

    def moment(self, name, kept=True):
        """(sample, action, check) of a moment in the run left alone, and the sample of the board at rest that it is
        stored as: where its turn began, or, once its move has started and the program stores as it goes (`kept`),
        where the next turn begins."""
        found, action, check, move_started = MOMENTS[name]
        at = next((i for i, s in enumerate(self.looks) if s.rolls >= EARLIEST_ROLL and found(s)), None)
        self.assertIsNotNone(at, "the run left alone never shows %s" % name)
        return at, action, check, self.next_turn(at) if move_started and kept else self.turn_start(at)

    def turn_start(self, at):
        begin = at
        while not self.looks[begin].rolling:
            begin -= 1
        while begin > 0 and self.looks[begin - 1].rolling:
            begin -= 1
        return begin

    def next_turn(self, at):
        after = next((i for i in range(at + 1, len(self.looks)) if self.looks[i].rolling), None)
        self.assertIsNotNone(after, "no turn begins after sample %d of the run left alone" % at)
        return after

    def rest(self, sample):
        """What the store holds after going home at `sample`, where the board is at rest."""
        if sample not in self.at_rest:
            with self.run_game() as g:
                continue_game(g)
                Play(g).to(sample)
                g.tap_node(frame_item(g.tree(), "icon_back_fill.png"))
                self.at_rest[sample] = stored(self.data_of(g))
        return self.at_rest[sample]

    def to_moment(self, g, at, action, check):
        """Continues START, plays to the moment and does what it takes; returns the board then."""
        continue_game(g)
        play = Play(g)
        tree = play.to(at)
        if action is not None:
            tap, seconds = action
            if tap:
                play.act(tree)
            g.advance(seconds)
            tree = g.tree()
        self.assertTrue(check(tree), "the board shows the moment")
        return tree

    def assertResumes(self, g, sample, pair):
        """Continue shows the board at rest at `sample` and rolls on as the run left alone did from there."""
        self.assertEqual(continue_game(g), pair[0])
        play = Play(g)
        self.assertTrue(same_squares(self.looks[sample].planes, planes(play.look())), "the board resumed")
        begin = self.looks[sample].rolls
        expected = self.alone[begin:begin + ROLLS]
        self.assertEqual(len(expected), ROLLS, "the run left alone rolled ten more times")
        self.assertEqual(play.rolls_from_here(), expected, "the next ten rolls (seat, number)")


class ResumeAfterBackTest(SavedGameCase):
    def test_back_at_each_moment_then_continue_in_this_run_and_the_next(self):
        for name in MOMENTS:
            with self.subTest(moment=name):
                at, action, check, rest = self.moment(name)
                pair = self.rest(rest)
                self.assertIsNotNone(pair[1], "a dice state is stored with the game")
                with self.run_game() as g:
                    self.to_moment(g, at, action, check)
                    g.back()
                    self.assertEqual(stored(self.data_of(g)), pair, "the store after back")
                    self.assertResumes(g, rest, pair)
                with self.run_game() as g:
                    self.to_moment(g, at, action, check)
                    g.back()
                    g.advance(0.5)
                    self.assertEqual(g.tree()["class"], "MenuScene")
                with self.run_game(self.data_of(g)) as g:
                    self.assertResumes(g, rest, pair)

    def test_back_on_the_question_keeps_the_game(self):
        rest = self.moment("the pause after a knock-out")[3]
        pair = self.rest(rest)
        data = self.new_folder(*pair)
        with self.run_game(data) as g:
            for _ in range(2):
                self.assertEqual(panel(press_start(g))["class"], "ConfirmPanel")
                g.back()
                g.advance(0.3)
                tree = g.tree()
                self.assertEqual(tree["class"], "MenuScene")
                self.assertIsNone(panel(tree), "back closes the question")
                self.assertEqual(stored(data), pair, "and keeps the game")
            self.assertResumes(g, rest, pair)


class ResumeAfterEndTest(SavedGameCase):
    # (how the program ends, the moment). A clean end stores a started move as it ends; SIGKILL leaves what the last
    # completed turn stored. The driver's quit ends the program as a closed window does.
    ENDINGS = [(signal.SIGTERM, "0.3 s into a person's move"),
               (signal.SIGTERM, "a computer's plane in a jump's flight"),
               (signal.SIGHUP, "0.3 s into a person's move"),
               (signal.SIGHUP, "a computer's plane in a jump's flight"),
               (signal.SIGINT, "the pause after a knock-out"),
               ("quit", "a computer's plane in a jump's flight"),
               (signal.SIGKILL, "0.3 s into a person's move"),
               (signal.SIGKILL, "a computer's plane in a jump's flight"),
               (signal.SIGKILL, "the pause after a knock-out")]

    def test_the_next_run_continues_the_last_settled_game(self):
        for how, name in self.ENDINGS:
            label = how if isinstance(how, str) else signal.Signals(how).name
            with self.subTest(end=label, moment=name):
                clean = how != signal.SIGKILL
                at, action, check, rest = self.moment(name, kept=clean)
                pair = self.rest(rest)
                with self.run_game() as g:
                    self.to_moment(g, at, action, check)
                    if how == "quit":
                        g.cmd("quit")
                        status = g.end()
                    else:
                        status = g.stop(how)
                self.assertEqual(status, 0 if clean else -signal.SIGKILL)
                if clean:
                    self.assertIn("desktop: ended; the saved game is in", g.stderr())
                self.assertEqual(stored(self.data_of(g)), pair, "the store after the end")
                with self.run_game(self.data_of(g)) as g:
                    self.assertResumes(g, rest, pair)


if __name__ == "__main__":
    unittest.main()
