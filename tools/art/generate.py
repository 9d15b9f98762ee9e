#!/usr/bin/python3
"""Draws every picture of the game and writes them under resources/: the sprite sheets res/ludo.plist and
res/game.plist with their textures, the pictures imgs/*.png and res/game_age.png, and the contact sheet preview.png.

The board is drawn from the game's own tables (see tables.py). Same tables, same bytes: nothing here depends on the
clock or on randomness."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import board  # noqa: E402
import pictures  # noqa: E402
import pieces  # noqa: E402
import preview  # noqa: E402
import sheet  # noqa: E402
import tables as board_tables  # noqa: E402
import ui  # noqa: E402

SEAT_NAMES = ["green", "red", "yellow", "blue"]
SHEET_WIDTH = 1024


def _park_offsets(t, seat, size=board.BOARD_SIZE):
    ax, ay = t.airport_positions[seat]
    return [((px - ax) * size, -(py - ay) * size) for px, py in t.park_positions[seat]]


def _entry_direction(t, seat):
    """Cairo degrees (clockwise from pointing right) from the seat's take-off square to its first ring square."""
    x0, y0 = board.to_px(t.grid_positions[t.route_grid[seat][0]])
    x1, y1 = board.to_px(t.grid_positions[t.route_grid[seat][1]])
    return math.degrees(math.atan2(y1 - y0, x1 - x0))


def game_frames(t):
    """The board, its markers, planes and dice, and the tutorial's frames."""
    f = {"game_board.png": board.draw_board(t)}
    for s in range(4):
        color = t.seat_colors[s]
        f["airport_%d.png" % s] = pieces.airport(color, _park_offsets(t, s))
        f["start_%d.png" % s] = pieces.start_marker(color, _entry_direction(t, s))
        for style in range(4):
            f["game_plane_%d_%d.png" % (s, style)] = pieces.plane(style, color)
    f["chess_point.png"] = pieces.chess_point()
    f["airport_select.png"] = pieces.airport_select()
    f["icon_plane_check.png"] = pieces.plane_check()
    f["dice_roll.png"] = pieces.dice_ready()
    for i in range(3):
        f["dice_roll_%d.png" % i] = pieces.dice_tumble(i)
    for n in range(1, 7):
        f["dice_point_%d.png" % n] = pieces.dice_face(n)
    f["help_hand.png"] = ui.help_hand()
    f["dot.png"] = ui.tap_dot()
    f["arrow_left.png"] = ui.arrow(-1)
    f["arrow_right.png"] = ui.arrow(1)
    return f


def ludo_frames(t):
    """Buttons, icons, the title plane, the settings panel's frames and the plate under texts."""
    f = {}
    for kind in ("btn_green", "btn_start", "btn_purple", "btn_prompt", "btn_close"):
        face, light = ui.button_pair(kind)
        f[kind + ".png"] = face
        f[kind + "_light.png"] = light
    for name in ui.ICONS:
        f[name] = ui.icon(name)
    f["plane2.png"] = ui.title_plane()
    for s, seat in enumerate(SEAT_NAMES):
        color = t.seat_colors[s]
        f["setting_player_%s.png" % seat] = ui.player_card(color)
        f["icon_ai_%s.png" % seat] = ui.ai_card(color)
        f["icon_x_%s.png" % seat] = ui.x_mark(color)
    f["setting_player_cover.png"] = ui.player_cover()
    f["numbg_nor.png"] = ui.number_bg(True)
    f["numbg_dis.png"] = ui.number_bg(False)
    for style in range(4):
        f["plane_%d.png" % style] = ui.style_card(style, t.seat_colors, True)
        f["plane_dis_%d.png" % style] = ui.style_card(style, t.seat_colors, False)
    f["switch_bg.png"] = ui.switch_track()
    f["switch_point.png"] = ui.switch_knob()
    f["text_plate.png"] = ui.text_plate()
    return f


def files(t):
    return {
        "imgs/game_bg.png": pictures.game_bg(t.seat_colors),
        "imgs/setting_bg.png": pictures.setting_bg(),
        "imgs/setting_inner_bg.png": pictures.setting_inner_bg(),
        "imgs/prompt_bg.png": pictures.prompt_bg(),
        "imgs/prompt_inner_bg.png": pictures.prompt_inner_bg(),
        "res/game_age.png": pictures.game_age(),
    }


def main():
    out = os.path.join(board_tables.ROOT, "resources")
    for sub in ("res", "imgs"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    t = board_tables.load()
    sheets = [("game", game_frames(t)), ("ludo", ludo_frames(t))]
    shown = []
    for stem, frames in sheets:
        sheet.write(frames, SHEET_WIDTH, os.path.join(out, "res", stem + ".plist"),
                    os.path.join(out, "res", stem + ".png"), stem + ".png")
        shown += sorted(frames.items())
    pics = files(t)
    for rel, surface in pics.items():
        surface.write_to_png(os.path.join(out, rel))
    shown += sorted(pics.items())
    preview.contact_sheet(shown, [preview.planes_on_squares(t)]).write_to_png(os.path.join(out, "preview.png"))


if __name__ == "__main__":
    main()
