"""The board picture "game_board.png", drawn from the game's own tables: every square where the planes stop."""
import math

import cairo

from paint import (WHITE, circle, darker, fill_path, gloss, layer_of, lighter, linear, new_surface, outlined,
                   paste, radial, rounded_rect, set_color, stroke_path, with_shadow)

BOARD_SIZE = 720
SQUARE = 40          # side of a square; neighbours stand 43 to 49 apart
SQUARE_RADIUS = 11
CENTRE = (0.498, 0.501)
TRACK = (206, 224, 247)


def to_px(p, size=BOARD_SIZE):
    """A board fraction (y up from the lower edge) as a pixel of the picture (y down)."""
    return p[0] * size, (1.0 - p[1]) * size


INNER_CORNERS = (4, 16, 17, 29, 30, 42, 43, 55)  # where the ring turns round the inside of the cross


def _square_angle(grid):
    """Squares on the ring's inner corners stand diagonally, as the ring turns there; the rest are upright."""
    return 45.0 if grid in INNER_CORNERS else 0.0


def square(ctx, cx, cy, color, angle=0.0, side=SQUARE):
    """One square in the house look; its centre shows exactly `color` (the gradient passes through it there)."""
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(math.radians(angle))
    h = side / 2.0
    shape = lambda c: rounded_rect(c, -h, -h, side, side, SQUARE_RADIUS)
    outlined(ctx, shape, linear(0, -h, 0, h, [(0, lighter(color, 0.28)), (0.5, color), (1, darker(color, 0.1))]),
             WHITE, 2.6)
    gloss(ctx, shape, -h, -h * 0.25, 0.4)
    ctx.restore()


def _lane(ctx, a, b, color):
    """A shortcut lane from square a to square b: a dashed band in the seat's colour with an arrow at b."""
    (x0, y0), (x1, y1) = a, b
    d = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / d, (y1 - y0) / d
    sx, sy = x0 + ux * 22, y0 + uy * 22
    ex, ey = x1 - ux * 40, y1 - uy * 40
    head = [(x1 - ux * 22, y1 - uy * 22), (ex - uy * 15, ey + ux * 15), (ex + uy * 15, ey - ux * 15)]

    def band(c):
        c.move_to(sx, sy)
        c.line_to(ex, ey)

    def arrow(c):
        c.move_to(*head[0])
        for p in head[1:]:
            c.line_to(*p)
        c.close_path()

    stroke_path(ctx, band, WHITE, 16)
    ctx.new_path()
    arrow(ctx)
    set_color(ctx, WHITE)
    ctx.set_line_width(8)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()
    stroke_path(ctx, band, lighter(color, 0.55), 9)
    ctx.save()
    ctx.set_dash([14, 10], 4)
    stroke_path(ctx, band, color, 9)
    ctx.restore()
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    fill_path(ctx, arrow, color)


def _corner_zone(ctx, seat, color):
    """The pastel corner in the seat's colour where its airport stands."""
    s = BOARD_SIZE
    lo, hi = 0.014 * s, 0.266 * s
    x = lo if seat in (0, 1) else s - hi
    y = lo if seat in (1, 2) else s - hi
    zone = lambda c: rounded_rect(c, x, y, hi - lo, hi - lo, 34)
    fill_path(ctx, zone, linear(0, y, 0, y + hi - lo, [(0, lighter(color, 0.72)), (1, lighter(color, 0.58))]))
    stroke_path(ctx, zone, WHITE, 4)


def _hub(ctx, tables):
    """The centre where the four home columns meet: a disc of four wedges, each facing its seat's column."""
    cx, cy = to_px(CENTRE)
    r = 30
    facing = {0: 90, 1: 180, 2: 270, 3: 0}  # cairo angles: the side each seat's home column comes from
    fill_path(ctx, lambda c: circle(c, cx, cy + 2, r + 4), (0, 0, 0, 40))
    fill_path(ctx, lambda c: circle(c, cx, cy, r + 3.5), WHITE)
    for seat, a in facing.items():
        def wedge(c, a=a):
            c.move_to(cx, cy)
            c.arc(cx, cy, r, math.radians(a - 45), math.radians(a + 45))
            c.close_path()
        color = tables.seat_colors[seat]
        fill_path(ctx, wedge, radial(cx, cy, 2, r, [(0, lighter(color, 0.3)), (1, color)]))
    for a in (45, 135, 225, 315):
        ctx.new_path()
        ctx.move_to(cx, cy)
        ctx.line_to(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a)))
        set_color(ctx, WHITE)
        ctx.set_line_width(2.5)
        ctx.stroke()
    star = []
    for i in range(10):
        rr = 11 if i % 2 == 0 else 4.6
        t = math.radians(-90 + i * 36)
        star.append((cx + rr * math.cos(t), cy + rr * math.sin(t)))
    fill_path(ctx, lambda c: circle(c, cx, cy, 13), WHITE)
    ctx.new_path()
    ctx.move_to(*star[0])
    for p in star[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    set_color(ctx, (255, 196, 30))
    ctx.fill()


def _cross(ctx, tables):
    """The cross inside the ring, each arm faintly tinted with the seat whose home column runs along it."""
    s = BOARD_SIZE
    ring = [to_px(tables.grid_positions[g]) for g in range(4, 56)]
    ctx.save()
    ctx.new_path()
    ctx.move_to(*ring[0])
    for p in ring[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    ctx.clip()
    cx, cy = to_px(CENTRE)
    corners = {2: [(0, 0), (s, 0)], 3: [(s, 0), (s, s)], 0: [(s, s), (0, s)], 1: [(0, s), (0, 0)]}
    for seat, (a, b) in corners.items():
        color = tables.seat_colors[seat]
        ctx.new_path()
        ctx.move_to(cx, cy)
        ctx.line_to(*a)
        ctx.line_to(*b)
        ctx.close_path()
        ctx.set_source(radial(cx, cy, 20, s * 0.5, [(0, lighter(color, 0.8)), (1, lighter(color, 0.9))]))
        ctx.fill()
    ctx.restore()


def _track(ctx, tables):
    """A pale band along the ring and from each take-off square onto it, so the route reads as one road."""
    ring = [to_px(tables.grid_positions[g]) for g in range(4, 56)]
    ctx.new_path()
    ctx.move_to(*ring[0])
    for p in ring[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    for s in range(4):
        ctx.move_to(*to_px(tables.grid_positions[s]))
        ctx.line_to(*to_px(tables.grid_positions[tables.route_grid[s][1]]))
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    set_color(ctx, WHITE)
    ctx.set_line_width(30)
    ctx.stroke_preserve()
    set_color(ctx, TRACK)
    ctx.set_line_width(22)
    ctx.stroke()
    for s in range(4):  # each home column as a band in its seat's pastel, from its entry square to the hub
        col = [to_px(tables.grid_positions[g]) for g in tables.route_grid[s][50:57]] + [to_px(CENTRE)]
        color = tables.seat_colors[s]
        band = lambda c, col=col: (c.move_to(*col[0]), [c.line_to(*p) for p in col[1:]])
        stroke_path(ctx, band, WHITE, 34)
        stroke_path(ctx, band, lighter(color, 0.6), 26)


def draw_board(tables):
    s = BOARD_SIZE
    surface, ctx = new_surface(s, s)
    base = lambda c: rounded_rect(c, 3, 3, s - 6, s - 6, 40)
    fill_path(ctx, base, linear(0, 0, 0, s, [(0, (250, 253, 255)), (1, (232, 242, 252))]))
    stroke_path(ctx, lambda c: rounded_rect(c, 5, 5, s - 10, s - 10, 38), (150, 200, 240), 5)
    stroke_path(ctx, lambda c: rounded_rect(c, 10, 10, s - 20, s - 20, 33), WHITE, 3)
    for seat in range(4):
        _corner_zone(ctx, seat, tables.seat_colors[seat])
    _cross(ctx, tables)
    _track(ctx, tables)
    for seat in range(4):
        a, b = tables.shortcut(seat)
        _lane(ctx, to_px(tables.grid_positions[a]), to_px(tables.grid_positions[b]), tables.seat_colors[seat])
    _hub(ctx, tables)

    def squares(c, w, h):
        for g in range(80):
            cx, cy = to_px(tables.grid_positions[g])
            angle = _square_angle(g)
            side = SQUARE - 4 if angle else SQUARE  # a diagonal square reaches further along the ring
            square(c, cx, cy, tables.seat_colors[tables.ring_color_seat(g)], angle, side)

    layer = with_shadow(layer_of(s, s, squares), 0, 2, 2.5, 0.3)
    paste(ctx, layer, 0, 0)
    surface.flush()
    return surface
