#!/usr/bin/python3
"""Lays the generated resources out as the screens place them, to check sizes and looks by eye.

Reads resources/ as generate.py wrote it and writes PNGs into the folder given (default /tmp/ludo-mockups):
the game screen and the menu at 750 x 1334 and 750 x 1000, the settings, question, game-over and help panels.
Texts are stand-ins in a system font; positions follow the screens' layout rules (design units, y up)."""
import math
import os
import plistlib
import re
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tables as board_tables  # noqa: E402

RES = os.path.join(board_tables.ROOT, "resources")
W = 750
SEATS = [(10, 201, 42), (255, 69, 87), (255, 215, 0), (0, 235, 255)]


class Frames:
    def __init__(self):
        self.frames = {}
        for stem in ("game", "ludo"):
            doc = plistlib.load(open(os.path.join(RES, "res", stem + ".plist"), "rb"))
            texture = cairo.ImageSurface.create_from_png(os.path.join(RES, "res", doc["metadata"]["textureFileName"]))
            for name, f in doc["frames"].items():
                x, y, w, h = map(int, re.findall(r"-?\d+", f["frame"]))
                sub, ctx = _surface(w, h)
                ctx.set_source_surface(texture, -x, -y)
                ctx.paint()
                self.frames[name] = sub

    def __getitem__(self, name):
        if name.startswith("imgs/") or name.startswith("res/"):
            return cairo.ImageSurface.create_from_png(os.path.join(RES, name))
        return self.frames[name]


def _surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    return s, cairo.Context(s)


class Screen:
    """A canvas in design units with y up, like the engine's: put(picture, x, y) centres it there."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.surface, self.ctx = _surface(w, h)

    def put(self, pic, x, y, scale=1.0, anchor=(0.5, 0.5), rotation=0.0, alpha=1.0):
        c = self.ctx
        c.save()
        c.translate(x, self.h - y)
        c.rotate(math.radians(rotation))
        c.scale(scale, scale)
        c.set_source_surface(pic, -anchor[0] * pic.get_width(), -(1 - anchor[1]) * pic.get_height())
        c.get_source().set_filter(cairo.FILTER_BEST)
        c.paint_with_alpha(alpha)
        c.restore()

    def text(self, s, x, y, size, color, outline=0, outline_color=(255, 255, 255), anchor=(0.5, 0.5),
             max_width=None):
        c = self.ctx
        c.select_font_face("Noto Sans CJK SC", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        c.set_font_size(size)
        lines = _wrap(c, s, max_width) if max_width else s.split("\n")
        line_h = size * 1.25
        width = max(c.text_extents(l).x_advance for l in lines)
        height = line_h * len(lines)
        left = x - anchor[0] * width
        top = self.h - y - (1 - anchor[1]) * height
        for i, line in enumerate(lines):
            c.new_path()
            c.move_to(left, top + i * line_h + size * 0.95)
            c.text_path(line)
            if outline:
                c.set_source_rgb(*[v / 255 for v in outline_color])
                c.set_line_width(2 * outline)
                c.set_line_join(cairo.LINE_JOIN_ROUND)
                c.stroke_preserve()
            c.set_source_rgb(*[v / 255 for v in color])
            c.fill()
        return width, height

    def shade(self, alpha):
        self.ctx.set_source_rgba(0, 0, 0, alpha)
        self.ctx.paint()

    def save(self, path):
        self.surface.write_to_png(path)


def _wrap(c, s, max_width):
    out, line = [], ""
    for word in s.split(" "):
        trial = (line + " " + word).strip()
        if c.text_extents(trial).x_advance > max_width and line:
            out.append(line)
            line = word
        else:
            line = trial
    return out + [line]


def background(sc, f):
    bg = f["imgs/game_bg.png"]
    scale = sc.h / bg.get_height() if sc.h / bg.get_height() > sc.w / bg.get_width() else 1.0
    sc.put(bg, sc.w / 2, sc.h / 2, scale)


def icon_button(sc, f, bg, icon, x, y, caption=None):
    b = f[bg]
    sc.put(b, x, y)
    ic = f[icon]
    sc.put(ic, x, y, 0.5 * b.get_height() / ic.get_height())
    if caption:
        sc.text(caption, x, y - 0.5 * b.get_height() - 0.1 * b.get_height(), 0.25 * b.get_height(), (255, 255, 255),
                2, (87, 163, 5))


def game_screen(f, t, h, path):
    sc = Screen(W, h)
    background(sc, f)
    board = f["game_board.png"]
    B = board.get_height()
    cy = 0.54 * h
    top_y = max(h - 0.1 * W, cy + 0.56 * B)
    bottom_y = (cy - 0.5 * B) / 2
    bx, by = W / 2 - board.get_width() / 2, cy - B / 2  # board's lower-left corner

    def at(p, scale=1.0):
        return bx + p[0] * board.get_width(), by + p[1] * B

    sc.put(board, W / 2, cy)
    sc.put(f["airport_select.png"], *at(t.airport_positions[0]), 0.95)
    for s in range(4):
        sc.put(f["start_%d.png" % s], *at(t.grid_positions[s]))
        sc.put(f["airport_%d.png" % s], *at(t.airport_positions[s]))
        sc.put(f["chess_point.png"], *at(t.grid_positions[s]))
    placed = {(0, 0): 5, (0, 1): 18, (1, 0): 0, (1, 2): 30, (2, 0): 12, (2, 3): 53, (3, 1): 40, (0, 2): 56}
    for s in range(4):
        for p in range(4):
            style = (s + p) % 4
            r = placed.get((s, p))
            if r is None:
                sc.put(f["game_plane_%d_%d.png" % (s, style)], *at(t.park_positions[s][p]))
            else:
                sc.put(f["game_plane_%d_%d.png" % (s, style)], *at(t.grid_positions[t.route_grid[s][r]]))
    sc.put(f["game_plane_3_0.png"], *at(t.park_positions[3][3]))
    ck = f["icon_plane_check.png"]
    px, py = at(t.park_positions[3][3])
    sc.put(ck, px, py - 0.2 * 46)
    dice = f["dice_roll.png"]
    sc.put(dice, W / 2, bottom_y)
    sc.text("Roll", W / 2 + 0.02 * dice.get_width(), bottom_y - 0.02 * dice.get_height(), 0.25 * dice.get_width(),
            SEATS[0], 2)
    icon_button(sc, f, "btn_green.png", "icon_back_fill.png", 0.12 * W, top_y)
    icon_button(sc, f, "btn_green.png", "sound_on_fill.png", 0.88 * W, top_y)
    icon_button(sc, f, "btn_green.png", "icon_reset_fill.png", 0.88 * W, bottom_y)
    sc.put(f["game_plane_0_0.png"], 0.08 * W, bottom_y)
    sc.text("Green", 0.14 * W, bottom_y, 0.045 * W, SEATS[0], 4, anchor=(0, 0.5))
    sc.save(path)


def menu_screen(f, h, path):
    sc = Screen(W, h)
    background(sc, f)
    sc.put(f["plane2.png"], 0.7 * W, 0.7 * h)
    sc.put(f["plane2.png"], 0.75 * W, 0.2 * W, 0.3)
    icon_button(sc, f, "btn_start.png", "icon_start.png", 0.5 * W, 0.46 * h)
    items = [("sound_on_fill.png", "Sound"), ("icon_rate_fill.png", "Rate"), ("icon_help_fill.png", "Help"),
             ("icon_info_fill.png", "About"), ("icon_more_fill.png", "More")]
    b = f["btn_green.png"]
    bw, bh = b.get_width(), b.get_height()
    n = len(items)
    p = (W - n * bw) / (n + 1)
    for i, (icon, cap) in enumerate(items):
        icon_button(sc, f, "btn_green.png", icon, p + bw / 2 + i * (bw + p), 0.8 * bh, cap)
    sc.save(path)


def panel_body(sc, f, name):
    body = f[name]
    sc.put(body, sc.w / 2, sc.h / 2)
    bw, bh = body.get_width(), body.get_height()
    x0, y0 = sc.w / 2 - bw / 2, sc.h / 2 - bh / 2
    return bw, bh, lambda fx, fy: (x0 + fx * bw, y0 + fy * bh)


def label_button(sc, f, frame, text, x, y, outline):
    b = f[frame]
    sc.put(b, x, y)
    sc.text(text, x, y, 0.4 * b.get_height(), (255, 255, 255), 2, outline)


def settings_panel(f, h, path):
    sc = Screen(W, h)
    background(sc, f)
    sc.shade(180 / 255)
    bw, bh, at = panel_body(sc, f, "imgs/setting_bg.png")
    sc.put(f["imgs/setting_inner_bg.png"], *at(0.5, 0.525))
    sc.text("New game", *at(0.5, 0.915), 0.09 * bw, (255, 255, 255), 4, (0, 192, 255))
    sc.put(f["btn_close.png"], *at(0.93, 0.95))
    label_button(sc, f, "btn_purple.png", "OK", *at(0.5, 0.1), (250, 76, 126))
    heading = 0.05 * bw
    sc.text("Players", *at(0.12, 0.82), heading, (255, 255, 255), anchor=(0, 0.5))
    names = ["green", "red", "yellow", "blue"]
    ai_outline = [(0, 167, 46), (255, 23, 41), (255, 126, 0), (0, 150, 255)]
    for s in range(4):
        x, y = at(0.2 + 0.2 * s, 0.725)
        if s == 1:
            card = f["icon_ai_%s.png" % names[s]]
            sc.put(card, x, y)
            sc.text("AI", x, y - 0.4 * card.get_height(), 0.3 * card.get_width(), (255, 255, 255), 4, ai_outline[s])
        else:
            sc.put(f["setting_player_%s.png" % names[s]], x, y)
            if s == 3:
                sc.put(f["setting_player_cover.png"], x, y)
                sc.put(f["icon_x_%s.png" % names[s]], x, y)
    sc.text("Take-off numbers", *at(0.12, 0.61), heading, (255, 255, 255), anchor=(0, 0.5))
    for n in range(1, 7):
        x, y = at(0.175 + 0.13 * (n - 1), 0.54)
        on = n in (1, 3, 5)
        sc.put(f["numbg_nor.png" if on else "numbg_dis.png"], x, y)
        sc.text(str(n), x, y, 42, (255, 255, 255), 3, (40, 117, 0) if on else (167, 167, 167))
    sc.text("Planes", *at(0.12, 0.45), heading, (255, 255, 255), anchor=(0, 0.5))
    for k in range(4):
        x, y = at(0.2 + 0.2 * k, 0.36)
        sc.put(f["plane_dis_%d.png" % k], x, y)
        if k == 1:
            sc.put(f["plane_%d.png" % k], x, y)
    tw, th = sc.text("Finish only with the exact number of steps", *at(0.12, 0.28), 0.75 * heading,
                     (255, 255, 255), anchor=(0, 1), max_width=0.5 * bw)
    sx, sy = at(0.8, 0.28)
    track = f["switch_bg.png"]
    sc.put(track, 0.8 * bw + at(0, 0)[0], sy - th / 2)
    sc.put(f["switch_point.png"], 0.8 * bw + at(0, 0)[0] - 0.22 * track.get_width(), sy - th / 2)
    sc.save(path)


def prompt_panel(f, h, path, game_over):
    sc = Screen(W, h)
    background(sc, f)
    sc.shade(180 / 255)
    bw, bh, at = panel_body(sc, f, "imgs/prompt_bg.png")
    sc.put(f["imgs/prompt_inner_bg.png"], *at(0.5, 0.6))
    button = f["btn_prompt.png"]
    gap = 0.08 * bw
    row = 2 * button.get_width() + gap
    x0 = bw / 2 - row / 2 + button.get_width() / 2
    captions = ("Restart", "Home") if game_over else ("Continue", "New game")
    for i, cap in enumerate(captions):
        x, y = at((x0 + i * (button.get_width() + gap)) / bw, 0.25 if not game_over else 0.23)
        label_button(sc, f, "btn_prompt.png", cap, x, y, (138, 204, 0))
    if game_over:
        sc.text("Game over", *at(0.5, 1.0), 0.1 * bw, (255, 255, 255), 4, (0, 178, 255))
        x, y = at(0.5, 0.6)
        sc.text("Well done!  Green", x - 70, y, 0.06 * bw, (255, 255, 255))
        sc.put(f["game_plane_0_2.png"], x + 110, y)
        sc.text("wins", x + 175, y, 0.06 * bw, (255, 255, 255))
    else:
        sc.text("You have an unfinished game. Continue it?", *at(0.5, 0.6), 0.06 * bw, (93, 62, 50),
                max_width=0.8 * bw)
    sc.save(path)


def help_panel(f, h, path):
    sc = Screen(W, h)
    background(sc, f)
    sc.shade(180 / 255)
    bw, bh, at = panel_body(sc, f, "imgs/setting_bg.png")
    inner = f["imgs/setting_inner_bg.png"]
    sc.put(inner, *at(0.5, 0.525))
    sc.text("How to play", *at(0.5, 0.915), 0.09 * bw, (255, 255, 255), 4, (0, 192, 255))
    sc.put(f["btn_close.png"], *at(0.93, 0.95))
    sc.put(f["arrow_left.png"], *at(0.02, 0.5))
    sc.put(f["arrow_right.png"], *at(0.98, 0.5))
    pw, ph = inner.get_width() * 0.98, inner.get_height() * 0.98
    cx, cy = at(0.5, 0.525)
    px0, py0 = cx - pw / 2, cy - ph / 2
    board = f["game_board.png"]
    k = pw / board.get_width()
    bx, by = px0 + 0.5 * pw, py0 + 0.56 * ph
    sc.put(board, bx, by, k)
    lx, ly = bx - k * board.get_width() / 2, by - k * board.get_height() / 2
    bwk = k * board.get_width()
    t = board_tables.load()
    for s in range(4):
        sc.put(f["start_%d.png" % s], lx + t.grid_positions[s][0] * bwk, ly + t.grid_positions[s][1] * bwk, k)
        sc.put(f["airport_%d.png" % s], lx + t.airport_positions[s][0] * bwk, ly + t.airport_positions[s][1] * bwk,
               k)
        sc.put(f["chess_point.png"], lx + t.grid_positions[s][0] * bwk, ly + t.grid_positions[s][1] * bwk, k)
    dice = f["dice_roll.png"]
    dx, dy = lx + 0.5 * bwk, ly - 0.05 * bwk
    sc.put(dice, dx, dy, k)
    sc.text("Roll", dx, dy, 0.25 * dice.get_width() * k, (0, 186, 255), 2)
    hand = f["help_hand.png"]
    sc.put(hand, dx + 10, dy - 4, k, anchor=(0.1, 0.9))
    sc.text("Tap the dice to roll. A six gives you another roll.", *at(0.12, 0.1), 0.04 * bw, (0, 0, 0),
            anchor=(0, 0.5), max_width=0.8 * bw)
    sc.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/ludo-mockups"
    os.makedirs(out, exist_ok=True)
    f = Frames()
    t = board_tables.load()
    for h in (1334, 1000):
        game_screen(f, t, h, os.path.join(out, "game_%d.png" % h))
        menu_screen(f, h, os.path.join(out, "menu_%d.png" % h))
    settings_panel(f, 1000, os.path.join(out, "settings_1000.png"))
    prompt_panel(f, 1000, os.path.join(out, "confirm_1000.png"), False)
    prompt_panel(f, 1000, os.path.join(out, "gameover_1000.png"), True)
    help_panel(f, 1334, os.path.join(out, "help_1334.png"))


if __name__ == "__main__":
    main()
