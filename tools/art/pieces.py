"""The game pieces: the four plane designs, the finished mark, airports, take-off markers and the dice."""
import math

import cairo

from paint import (INK, WHITE, circle, darker, fill_path, gloss, layer_of, lighter, linear, outlined, radial,
                   round_polygon, rounded_rect, set_color, stroke_path, with_shadow)

PLANE_SIZE = 46  # about one ring square: squares stand some 45 units apart on the 720 board
GLASS = (60, 90, 150)


def _ellipse(ctx, cx, cy, rx, ry):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(rx, ry)
    ctx.new_sub_path()
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.close_path()
    ctx.restore()


# Each design in a 100 x 100 box, nose up: the parts that make its silhouette, then its details.

def _airliner(ctx, color, detail):
    body = lambda c: rounded_rect(c, 41, 3, 18, 92, 9)
    wings = lambda c: round_polygon(c, [(44, 34), (56, 34), (97, 57), (97, 67), (56, 57), (44, 57), (3, 67),
                                        (3, 57)], 3)
    tail = lambda c: round_polygon(c, [(45, 77), (55, 77), (74, 89), (74, 96), (55, 93), (45, 93), (26, 96),
                                       (26, 89)], 2.5)
    parts = [wings, tail, body]
    if not detail:
        return parts
    ctx.save()
    _parts_fill(ctx, [wings, tail], linear(0, 0, 100, 0, [(0, lighter(color, 0.2)), (0.5, color),
                                                          (1, darker(color, 0.12))]))
    for x in (24, 76):  # engines
        fill_path(ctx, lambda c, x=x: rounded_rect(c, x - 4.5, 44, 9, 15, 4), darker(color, 0.3))
        fill_path(ctx, lambda c, x=x: rounded_rect(c, x - 3, 45, 6, 4, 2), lighter(color, 0.4))
    fill_path(ctx, body, linear(41, 0, 59, 0, [(0, lighter(color, 0.55)), (0.45, lighter(color, 0.15)),
                                                (1, darker(color, 0.08))]))
    fill_path(ctx, lambda c: rounded_rect(c, 43.5, 9, 13, 12, 5.5), GLASS)
    fill_path(ctx, lambda c: rounded_rect(c, 45.5, 10.5, 4.5, 4, 2), lighter(GLASS, 0.6))
    ctx.restore()
    return parts


def _fighter(ctx, color, detail):
    body = lambda c: round_polygon(c, [(50, 1), (58, 22), (59, 72), (56, 94), (44, 94), (41, 72), (42, 22)], 3)
    wings = lambda c: round_polygon(c, [(50, 30), (96, 74), (95, 83), (56, 76), (44, 76), (5, 83), (4, 74)], 3)
    fins = lambda c: round_polygon(c, [(45, 78), (55, 78), (73, 95), (27, 95)], 3)
    parts = [wings, fins, body]
    if not detail:
        return parts
    _parts_fill(ctx, [wings, fins], linear(0, 30, 0, 95, [(0, lighter(color, 0.25)), (1, darker(color, 0.15))]))
    stripe = lambda c: round_polygon(c, [(50, 40), (86, 74), (82, 76), (50, 48), (18, 76), (14, 74)], 1.5)
    fill_path(ctx, stripe, lighter(color, 0.55))
    fill_path(ctx, body, linear(41, 0, 59, 0, [(0, lighter(color, 0.5)), (0.5, lighter(color, 0.1)),
                                                (1, darker(color, 0.15))]))
    fill_path(ctx, lambda c: _ellipse(c, 50, 30, 5, 11), GLASS)
    fill_path(ctx, lambda c: _ellipse(c, 48.5, 26, 1.8, 4.5), lighter(GLASS, 0.65))
    return parts


def _propeller(ctx, color, detail):
    body = lambda c: rounded_rect(c, 39, 13, 22, 81, 11)
    wings = lambda c: rounded_rect(c, 3, 32, 94, 22, 10)
    tail = lambda c: rounded_rect(c, 24, 80, 52, 14, 7)
    blades = lambda c: _ellipse(c, 50, 11, 22, 4)
    parts = [blades, wings, tail, body]
    if not detail:
        return parts
    fill_path(ctx, blades, (176, 188, 206))
    fill_path(ctx, lambda c: _ellipse(c, 50, 11, 22, 1.3), (120, 132, 152))
    _parts_fill(ctx, [wings, tail], linear(0, 32, 0, 94, [(0, lighter(color, 0.2)), (1, darker(color, 0.1))]))
    for x in (16, 84):  # wing-tip roundels
        fill_path(ctx, lambda c, x=x: circle(c, x, 43, 6), WHITE)
        fill_path(ctx, lambda c, x=x: circle(c, x, 43, 3), darker(color, 0.25))
    fill_path(ctx, body, linear(39, 0, 61, 0, [(0, lighter(color, 0.55)), (0.5, lighter(color, 0.15)),
                                                (1, darker(color, 0.1))]))
    fill_path(ctx, lambda c: circle(c, 50, 44, 8), GLASS)
    fill_path(ctx, lambda c: circle(c, 47.5, 41.5, 2.6), lighter(GLASS, 0.65))
    fill_path(ctx, lambda c: circle(c, 50, 14, 5.5), (120, 130, 150))
    return parts


def _chubby(ctx, color, detail):
    body = lambda c: _ellipse(c, 50, 50, 22, 44)
    wings = lambda c: round_polygon(c, [(32, 38), (68, 38), (97, 55), (95, 66), (68, 62), (32, 62), (5, 66),
                                        (3, 55)], 9)
    tail = lambda c: round_polygon(c, [(40, 78), (60, 78), (77, 95), (23, 95)], 6)
    parts = [wings, tail, body]
    if not detail:
        return parts
    _parts_fill(ctx, [wings, tail], linear(0, 38, 0, 95, [(0, lighter(color, 0.3)), (1, darker(color, 0.1))]))
    fill_path(ctx, lambda c: rounded_rect(c, 8, 55, 18, 5, 2.5), lighter(color, 0.6))
    fill_path(ctx, lambda c: rounded_rect(c, 74, 55, 18, 5, 2.5), lighter(color, 0.6))
    fill_path(ctx, body, radial(44, 40, 2, 48, [(0, lighter(color, 0.6)), (0.6, color),
                                                (1, darker(color, 0.12))]))
    fill_path(ctx, lambda c: _ellipse(c, 50, 30, 12, 13), GLASS)
    fill_path(ctx, lambda c: _ellipse(c, 46, 26, 4, 5), lighter(GLASS, 0.7))
    fill_path(ctx, lambda c: rounded_rect(c, 44, 62, 12, 5, 2.5), lighter(color, 0.55))
    return parts


DESIGNS = [_airliner, _fighter, _propeller, _chubby]


def _parts_fill(ctx, parts, source):
    for p in parts:
        fill_path(ctx, p, source)


# The layers round a plane's silhouette, in pixels of the picture, so that it reads on every square and in every
# park whatever its colour: its own colour darkened at the edge, a white rim, a dark hairline and a soft shadow.
EDGE_PX = 0.8
RIM_PX = 2.0
HAIRLINE_PX = 1.0
SHADOW_DY_PX, SHADOW_BLUR_PX, SHADOW_OPACITY = 1.4, 1.6, 0.55
MARGIN_PX = 4.7  # from the picture's edge to the silhouette: room for the rim, the hairline and the shadow
HAIRLINE = (24, 34, 58)


def draw_plane(ctx, style, color, size):
    """A plane of the design `style` in `color`, nose up, with its rim, in a size x size box from (0, 0)."""
    ctx.save()
    ctx.translate(MARGIN_PX, MARGIN_PX - 0.8)  # the shadow falls downwards: a little more room below
    unit = (size - 2 * MARGIN_PX) / 100.0
    ctx.scale(unit, unit)
    parts = DESIGNS[style](ctx, color, False)
    # Each part's strokes first, then its fills, so the rings follow the silhouette of all parts together.
    for width, paint_color, alpha in ((EDGE_PX + RIM_PX + HAIRLINE_PX, HAIRLINE, 0.9),
                                      (EDGE_PX + RIM_PX, WHITE, 1.0),
                                      (EDGE_PX, darker(color, 0.45), 1.0)):
        for p in parts:
            stroke_path(ctx, p, paint_color, 2 * width / unit, alpha=alpha)
    for p in parts:
        fill_path(ctx, p, color)
    DESIGNS[style](ctx, color, True)
    ctx.restore()


def plane(style, color, size=PLANE_SIZE):
    layer = layer_of(size, size, lambda ctx, w, h: draw_plane(ctx, style, color, size))
    return with_shadow(layer, 0, SHADOW_DY_PX, SHADOW_BLUR_PX, SHADOW_OPACITY)


def plane_check():
    """The finished mark: a white disc with a green tick, hung on the lower half of a plane."""
    s = 26

    def draw(ctx, w, h):
        outlined(ctx, lambda c: circle(c, 13, 13, 10.5), linear(0, 2, 0, 24, [(0, (120, 225, 60)),
                                                                             (1, (40, 160, 20))]), WHITE, 1.8,
                 edge=HAIRLINE)
        ctx.new_path()
        ctx.move_to(7.6, 13.4)
        ctx.line_to(11.6, 17.2)
        ctx.line_to(18.6, 9.2)
        set_color(ctx, WHITE)
        ctx.set_line_width(3.2)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.stroke()

    return with_shadow(layer_of(s, s, draw), 0, 1, 1.2, 0.5)


# ----- airports and take-off markers ---------------------------------------------------------------------------

AIRPORT_SIZE = 140


def airport(color, park_offsets):
    """A seat's airport: a rounded pad in the seat's colour with a parking spot under every park place.

    park_offsets are the park places relative to the airport's centre, in pixels, y down."""
    s = AIRPORT_SIZE

    def draw(ctx, w, h):
        pad = lambda c: rounded_rect(c, 5, 5, s - 10, s - 10, 30)
        outlined(ctx, pad, linear(0, 5, 0, s - 5, [(0, lighter(color, 0.25)), (1, darker(color, 0.08))]),
                 WHITE, 4, edge=darker(color, 0.4))
        stroke_path(ctx, lambda c: rounded_rect(c, 14, 14, s - 28, s - 28, 22), WHITE, 2, alpha=0.45)
        # runway cross between the spots
        set_color(ctx, WHITE, 0.35)
        ctx.set_line_width(5)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.move_to(s / 2, 22)
        ctx.line_to(s / 2, s - 22)
        ctx.move_to(22, s / 2)
        ctx.line_to(s - 22, s / 2)
        ctx.stroke()
        for dx, dy in park_offsets:
            cx, cy = s / 2 + dx, s / 2 + dy
            fill_path(ctx, lambda c: circle(c, cx, cy + 1.5, 24), darker(color, 0.3) + (90,))
            outlined(ctx, lambda c: circle(c, cx, cy, 23), radial(cx, cy, 4, 23, [(0, lighter(color, 0.85)),
                                                                                 (1, lighter(color, 0.55))]),
                     WHITE, 2.5)
            stroke_path(ctx, lambda c: circle(c, cx, cy, 15), lighter(color, 0.3), 2, alpha=0.6)
        gloss(ctx, pad, 5, s * 0.45, 0.3)

    return with_shadow(layer_of(s, s, draw), 0, 3, 4, 0.3)


def airport_select():
    """The pulsing glow behind the current seat's airport: it shows round the airport's edge."""
    s = 180

    def draw(ctx, w, h):
        ring = lambda c: rounded_rect(c, 14, 14, s - 28, s - 28, 44)
        stroke_path(ctx, ring, (255, 230, 90), 12, alpha=0.9)
        stroke_path(ctx, ring, WHITE, 4)

    layer = layer_of(s, s, draw)
    return with_shadow(layer, 0, 0, 7, 1.0, (255, 200, 40))


def start_marker(color, direction):
    """A seat's take-off square: a pad in its colour with an arrow towards its first ring square.

    direction: degrees clockwise from pointing right (0 right, 90 down, 180 left, 270 up)."""
    s = 46

    def draw(ctx, w, h):
        pad = lambda c: rounded_rect(c, 4, 4, s - 8, s - 8, 11)
        outlined(ctx, pad, linear(0, 4, 0, s - 4, [(0, lighter(color, 0.2)), (1, darker(color, 0.1))]), WHITE,
                 3, edge=darker(color, 0.4))
        ctx.save()
        ctx.translate(s / 2, s / 2)
        ctx.rotate(math.radians(direction))
        set_color(ctx, WHITE, 0.95)
        ctx.set_line_width(3.4)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.move_to(10.5, -6)
        ctx.line_to(16.5, 0)
        ctx.line_to(10.5, 6)
        ctx.stroke()
        ctx.restore()
        gloss(ctx, pad, 4, s * 0.5, 0.35)

    return with_shadow(layer_of(s, s, draw), 0, 1.5, 2, 0.3)


def chess_point():
    """The spot on a take-off square where a plane waits to enter the ring."""
    s = 30

    def draw(ctx, w, h):
        stroke_path(ctx, lambda c: circle(c, 15, 15, 10.5), WHITE, 3.2)
        fill_path(ctx, lambda c: circle(c, 15, 15, 3.4), WHITE)

    return with_shadow(layer_of(s, s, draw), 0, 1, 1.5, 0.45)


# ----- dice ----------------------------------------------------------------------------------------------------

DICE_SIZE = 120
PIP_RED = (232, 40, 60)
PIPS = {
    1: [(0, 0)],
    2: [(-1, -1), (1, 1)],
    3: [(-1, -1), (0, 0), (1, 1)],
    4: [(-1, -1), (1, -1), (-1, 1), (1, 1)],
    5: [(-1, -1), (1, -1), (0, 0), (-1, 1), (1, 1)],
    6: [(-1, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (1, 1)],
}


# A die's face (its radial stops) and bevel: white, or navy for the ready die, on which the roll label in any
# seat's colour, white outline and all, reads.
DIE_WHITE = ([(0, WHITE), (0.7, (246, 248, 252)), (1, (222, 228, 240))], (178, 190, 214))
DIE_NAVY = ([(0, (40, 52, 86)), (1, (26, 34, 58))], (16, 22, 38))


def _die_body(ctx, x, y, side, look=DIE_WHITE):
    """A rounded die seen from the front, with the darker bevel of its lower edge."""
    face, bevel = look
    r = side * 0.22
    fill_path(ctx, lambda c: rounded_rect(c, x, y + side * 0.06, side, side, r), bevel)
    outlined(ctx, lambda c: rounded_rect(c, x, y, side, side, r),
             radial(x + side * 0.35, y + side * 0.3, side * 0.05, side * 0.85, face), WHITE, 2.5)
    stroke_path(ctx, lambda c: rounded_rect(c, x, y, side, side, r), (160, 172, 198), 1.2, alpha=0.8)


def _pips(ctx, x, y, side, n):
    step = side * 0.27
    cx, cy = x + side / 2, y + side / 2
    rad = side * (0.15 if n == 1 else 0.09)
    base = PIP_RED if n in (1, 4) else INK
    for px, py in PIPS[n]:
        px, py = cx + px * step, cy + py * step
        fill_path(ctx, lambda c: circle(c, px, py, rad), base)
        fill_path(ctx, lambda c: circle(c, px - rad * 0.25, py - rad * 0.3, rad * 0.4), lighter(base, 0.45))


# The die's face in its picture: as wide as the bevel and the shadow leave room for, so that the roll label
# (a quarter of the picture's width a letter, three letters in Chinese) stays inside it.
DIE_X, DIE_Y, DIE_SIDE = 8, 5, 104


def dice_face(n):
    s = DICE_SIZE

    def draw(ctx, w, h):
        _die_body(ctx, DIE_X, DIE_Y, DIE_SIDE)
        _pips(ctx, DIE_X, DIE_Y, DIE_SIDE, n)

    return with_shadow(layer_of(s, s, draw), 0, 2.5, 3, 0.35)


def dice_ready():
    """The dice waiting for a roll: a blank navy face without pips, its middle left to the roll label, the gloss
    above it."""
    s = DICE_SIZE

    def draw(ctx, w, h):
        _die_body(ctx, DIE_X, DIE_Y, DIE_SIDE, DIE_NAVY)
        gloss(ctx, lambda c: rounded_rect(c, DIE_X, DIE_Y, DIE_SIDE, DIE_SIDE, DIE_SIDE * 0.22), DIE_Y,
              DIE_Y + 26, 0.35)

    return with_shadow(layer_of(s, s, draw), 0, 2.5, 3, 0.35)


def dice_tumble(frame):
    """One of the three frames of a roll: the die turned a different way each frame, with speed marks."""
    s = DICE_SIZE
    angle, face = [(20, 3), (45, 2), (70, 5)][frame]

    def draw(ctx, w, h):
        for i, (r, a0) in enumerate(((54, 200), (54, 20))):  # speed arcs round the die
            ctx.new_path()
            ctx.arc(60, 60, r, math.radians(a0 + frame * 40), math.radians(a0 + 60 + frame * 40))
            set_color(ctx, (110, 185, 255), 0.75)
            ctx.set_line_width(5)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            ctx.stroke()
        ctx.save()
        ctx.translate(60, 58)
        ctx.rotate(math.radians(angle))
        side = 72
        _die_body(ctx, -side / 2, -side / 2, side)
        _pips(ctx, -side / 2, -side / 2, side, face)
        ctx.restore()

    return with_shadow(layer_of(s, s, draw), 0, 4, 5, 0.3)
