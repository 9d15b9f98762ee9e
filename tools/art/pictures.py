"""The pictures kept as files of their own: the screen background, the panels' boxes and the age badge."""
import math

import logo
from paint import (WHITE, alpha_of, blur_alpha, circle, darker, fill_path, gloss, layer_of, lighter, linear,
                   new_surface, outlined, paste, radial, rounded_rect, shadow_surface, stroke_path, with_shadow)

SCREEN = (750, 1334)  # the design width; the height of a 16:9 phone (taller screens scale the picture up)


def _cloud(ctx, cx, cy, s, alpha):
    for dx, dy, r in ((-0.55, 0.1, 0.42), (-0.15, -0.18, 0.55), (0.35, -0.05, 0.48), (0.75, 0.15, 0.34),
                      (0.1, 0.2, 0.45)):
        fill_path(ctx, lambda c, dx=dx, dy=dy, r=r: circle(c, cx + dx * s, cy + dy * s, r * s), WHITE + (alpha,))


def game_bg(seat_colors):
    """The sky behind the menu and the game: the menu shows the game's name in it, where the game's board hides it."""
    w, h = SCREEN
    surface, ctx = new_surface(w, h)
    ctx.set_source(linear(0, 0, 0, h, [(0, (78, 184, 255)), (0.55, (150, 218, 255)), (1, (206, 240, 255))]))
    ctx.paint()
    # soft rays from the upper left
    ctx.save()
    for i in range(7):
        a0 = math.radians(8 + i * 12)
        ctx.new_path()
        ctx.move_to(-60, -60)
        ctx.line_to(-60 + 2200 * math.cos(a0), -60 + 2200 * math.sin(a0))
        ctx.line_to(-60 + 2200 * math.cos(a0 + 0.09), -60 + 2200 * math.sin(a0 + 0.09))
        ctx.close_path()
        ctx.set_source(radial(-60, -60, 0, 1500, [(0, WHITE, 0.16), (1, WHITE, 0)]))
        ctx.fill()
    ctx.restore()
    # clouds, blurred so they sit behind everything
    clouds = layer_of(w, h, lambda c, _w, _h: [
        _cloud(c, x, y, s, a) for x, y, s, a in ((120, 150, 90, 235), (620, 300, 70, 220), (60, 680, 60, 200),
                                               (660, 760, 80, 210), (170, 980, 75, 220), (600, 1150, 90, 230),
                                               (380, 60, 55, 190))])
    paste(ctx, shadow_surface(blur_alpha(alpha_of(clouds), 6), WHITE, 0.85), 0, 0)
    # gentle hills at the bottom
    for i, (base, col) in enumerate(((1190, (150, 226, 110)), (1240, (110, 206, 86)))):
        ctx.new_path()
        ctx.move_to(0, h)
        ctx.line_to(0, base)
        for x in range(0, w + 1, 10):
            ctx.line_to(x, base - 28 * math.sin((x / w) * math.pi * (1.4 + i * 0.6) + i * 1.3))
        ctx.line_to(w, h)
        ctx.close_path()
        ctx.set_source(linear(0, base - 40, 0, h, [(0, lighter(col, 0.15)), (1, col)]))
        ctx.fill()
    paste(ctx, logo.logo(seat_colors), logo.LOGO_BOX[0], logo.LOGO_BOX[1])
    surface.flush()
    return surface


def _box(w, h, top, bottom, border=7, radius=44):
    """A panel box: a soft gradient in a thick white frame with a thin darker rim, and its shadow."""
    def draw(ctx, _w, _h):
        m = 10
        shape = lambda c: rounded_rect(c, m, m, w - 2 * m, h - 2 * m - 4, radius)
        fill_path(ctx, lambda c: rounded_rect(c, m, m + 6, w - 2 * m, h - 2 * m - 4, radius), darker(bottom, 0.3))
        outlined(ctx, shape, linear(0, m, 0, h - m, [(0, top), (1, bottom)]), WHITE, border,
                 edge=darker(bottom, 0.35))
        gloss(ctx, shape, m, m + 70, 0.4)
    return with_shadow(layer_of(w, h, draw), 0, 4, 5, 0.3)


def _inset(w, h, top, bottom, radius=30, above=0):
    """An inner area, sunk into its box: a darker rim along its upper edge. `above` leaves the picture's top rows
    clear, so that what stands over the area's top edge (a title) keeps its distance."""
    def draw(ctx, _w, _h):
        ah = h - above
        shape = lambda c: rounded_rect(c, 2, above + 2, w - 4, ah - 4, radius)
        fill_path(ctx, shape, linear(0, above, 0, h, [(0, top), (1, bottom)]))
        ctx.save()
        ctx.new_path()
        shape(ctx)
        ctx.clip()
        stroke_path(ctx, lambda c: rounded_rect(c, 2, above + 5, w - 4, ah - 4, radius), darker(top, 0.35), 8,
                    alpha=0.35)
        ctx.restore()
        stroke_path(ctx, shape, WHITE, 3, alpha=0.9)
    return layer_of(w, h, draw)


# The settings and help panels: a light box whose lower strip holds the tutorial's dark tip text, and a blue inner
# area on which the white headings read.
def setting_bg():
    return _box(690, 1000, (236, 248, 255), (196, 228, 252))


# The inner area also frames the tutorial's pages (0.98 of it, the board across a page's width, the dice under it,
# the page dots at its foot). Its width sets the board's, so that the board stays under the title's descenders;
# its clear top rows keep its edge there too, and its foot lies between the settings' finish-rule text and the
# tutorial's tip text. The small corner radius keeps the last page's square dimming inside the corners.
def setting_inner_bg():
    return _inset(590, 730, (58, 142, 226), (40, 116, 204), radius=14, above=24)


# The question and game-over box: the message (dark brown) and the winner line (on its dark plate) share the inner
# area, so it takes a middle blue on which both read; so do the about box's texts (a deeper brown).
def prompt_bg():
    return _box(600, 420, (236, 248, 255), (196, 228, 252), border=6, radius=40)


def prompt_inner_bg():
    return _inset(540, 180, (100, 180, 244), (62, 144, 226), radius=26)


def game_age():
    """The age badge of the splash: a coloured block for the big age text, a white strip for the caption below.

    The block runs the badge's whole width, so that an age of two digits and a plus still fits in it."""
    w, h = 150, 180

    def draw(ctx, _w, _h):
        m = 5
        shape = lambda c: rounded_rect(c, m, m, w - 2 * m, h - 2 * m, 20)
        fill_path(ctx, shape, WHITE)
        ctx.save()
        ctx.new_path()
        shape(ctx)
        ctx.clip()
        ctx.rectangle(0, 0, w, h * 0.7)
        ctx.set_source(linear(0, m, 0, h * 0.7, [(0, (46, 158, 60)), (1, (22, 116, 38))]))
        ctx.fill()
        ctx.set_source(linear(0, m, 0, h * 0.36, [(0, WHITE, 0.35), (1, WHITE, 0)]))
        ctx.rectangle(0, 0, w, h * 0.36)
        ctx.fill()
        ctx.restore()
        stroke_path(ctx, shape, (34, 150, 52), 3.5)

    return with_shadow(layer_of(w, h, draw), 0, 3, 4, 0.3)
