"""Games played the same way through either driver (the desktop program's or the page's): the desktop tests' flow
helpers, and a person's game by taps that records what the board showed at every step."""

import page_driver  # noqa: F401  (sets up the paths and LUDO_VEXAL before the desktop helpers load)
from ludo_driver import DriverError, panel, frame_item, text_item  # noqa: F401
from test_flows import (dice_waits_for_person, open_settings_from_menu, planes, play_to_game_over,  # noqa: F401
                        player_type, same_squares, seat_toggle, set_players)

STEP = 0.25


def dice_face(tree):
    """The frame the dice shows: a face, the unrolled dice or a frame of the roll's animation."""
    return tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"}).get("frame")


def blasts(tree):
    """The knock-out blasts burning on the board (particle systems on the board's picture itself)."""
    board = tree.find(frame="game_board.png")
    return [c for c in board.children if c["class"] == "ParticleSystem"]


def board_text(tree):
    """The board as text: the dice's face and every plane's picture and place."""
    return "%s | %s" % (dice_face(tree), " ".join("%s@%.0f,%.0f" % p for p in planes(tree)))


def start_game(g, players, texts_start="Start"):
    """From the menu: the settings (past the question to continue a game left before, answered "New Game"), the
    seats as `players`, Start; returns the game's first tree."""
    tree = open_settings_from_menu(g)
    if panel(tree)["class"] == "ConfirmPanel":
        g.tap_node(text_item(tree, "New Game"))
        g.wait_for(lambda t: panel(t) is not None and panel(t)["class"] == "SettingPanel", limit=2,
                   what="the settings")
        g.advance(0.2)
    set_players(g, players)
    g.tap_node(text_item(g.tree(), texts_start))
    return g.wait_for(lambda t: t["class"] == "GameScene", limit=2, what="the game")


def play_person(g, seconds, until=None):
    """Green by a person: taps the dice whenever it waits for green and the first plane offered, closes the
    tutorial, every STEP of game time for `seconds` (or until `until(seen)` holds). Returns what was seen: the
    board text of every step, the person's rolls and picks, the sixes the person rolled (a plane offered with
    the dice at six), and the knock-outs (a blast on the board)."""
    seen = {"boards": [], "rolls": 0, "picks": 0, "sixes": 0, "knockouts": 0}
    blasting = False
    played = 0.0
    while played < seconds and not (until and until(seen)):
        tree = g.tree()
        shown = panel(tree)
        if shown is not None:
            if shown["class"] != "HelpPanel":
                raise DriverError("only the tutorial opens in this game, not %s" % shown["class"])
            g.back()
        elif dice_waits_for_person(tree):
            g.tap_node(tree.find(**{"class": "RandomDice"}).find(**{"class": "Sprite"}))
            seen["rolls"] += 1
        else:
            offered = tree.find_all(**{"class": "PlanePiece", "z": 19})
            if offered:
                if not all(p.has(frame="game_plane_0_0.png") for p in offered):
                    raise DriverError("a plane not green's was offered to the person: %s" % offered)
                if dice_face(tree) == "dice_point_6.png":
                    seen["sixes"] += 1
                g.tap_node(offered[0].find(predicate=lambda n: (n.get("frame") or "").startswith("game_plane_")))
                seen["picks"] += 1
        now = bool(blasts(tree))
        if now and not blasting:
            seen["knockouts"] += 1
        blasting = now
        seen["boards"].append(board_text(tree))
        g.advance(STEP)
        played += STEP
    return seen
