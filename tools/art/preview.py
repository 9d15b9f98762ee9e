"""The contact sheet: every frame and picture on a grid, scaled to fit its cell, with its name and size, and under
it the planes at playing size where they have to read: on every square colour, in their own park, stacked, and
landing on a stack."""
import math

import cairo

import board
import pieces
from paint import layer_of, lighter, new_surface, paste, paste_centered, set_color, with_shadow

CELL_W, CELL_H, PICTURE = 140, 168, 124
COLUMNS = 12


def _checker(ctx, x, y, w, h):
    set_color(ctx, (150, 160, 176))
    ctx.rectangle(x, y, w, h)
    ctx.fill()
    set_color(ctx, (132, 142, 160))
    step = 8
    for j in range(int(h // step)):
        for i in range(int(w // step)):
            if (i + j) % 2:
                ctx.rectangle(x + i * step, y + j * step, step, step)
    ctx.fill()


def _label(ctx, text, cx, y, size):
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    while ctx.text_extents(text).x_advance > CELL_W - 6 and size > 7:
        size -= 0.5
        ctx.set_font_size(size)
    ext = ctx.text_extents(text)
    ctx.move_to(cx - ext.x_advance / 2, y)
    set_color(ctx, (40, 48, 64))
    ctx.show_text(text)


SPOT = 50  # one square with its surroundings, at the board picture's scale (neighbours stand 43 to 49 apart)
STACK_OFFSETS = [(-5, -5), (5, 5), (5, -5), (-5, 5)]  # the board's stack offsets, y down


def _square_spot(color):
    """A ring square in `color` on the pale road, as the board draws it."""
    def draw(ctx, w, h):
        set_color(ctx, board.TRACK)
        ctx.paint()
        board.square(ctx, w / 2, h / 2, color)
    return with_shadow(layer_of(SPOT, SPOT, draw), 0, 2, 2.5, 0.3)


def _park_spot(tables, seat):
    """The seat's airport cut round its first parking place."""
    offsets = [((px - tables.airport_positions[seat][0]) * board.BOARD_SIZE,
                -(py - tables.airport_positions[seat][1]) * board.BOARD_SIZE) for px, py in tables.park_positions[seat]]
    port = pieces.airport(tables.seat_colors[seat], offsets)
    dx, dy = offsets[0]

    def draw(ctx, w, h):
        set_color(ctx, lighter(tables.seat_colors[seat], 0.65))
        ctx.paint()
        paste_centered(ctx, port, w / 2 - dx, h / 2 - dy)
    return layer_of(SPOT, SPOT, draw)


def planes_on_squares(tables, styles=4):
    """One row a style; for every seat its plane on the four square colours and in its park, home there with the
    finished mark, three of its planes stacked on a square of its colour, and the next seat's plane landing on that
    stack."""
    colors = tables.seat_colors
    check = pieces.plane_check()
    per_seat = len(colors) + 4
    gap = 10
    w = len(colors) * (per_seat * SPOT + gap) - gap
    surface, ctx = new_surface(w, styles * SPOT)
    squares = [_square_spot(c) for c in colors]
    for style in range(styles):
        planes = [pieces.plane(style, c) for c in colors]
        for seat, plane in enumerate(planes):
            x0 = seat * (per_seat * SPOT + gap)
            cells = [(sq, [(plane, 0, 0)]) for sq in squares]
            cells.append((_park_spot(tables, seat), [(plane, 0, 0)]))
            cells.append((_park_spot(tables, seat), [(plane, 0, 0), (check, 0, 0.2 * plane.get_height())]))
            stack = [(plane, dx, dy) for dx, dy in STACK_OFFSETS[:3]]
            cells.append((squares[seat], stack))
            cells.append((squares[seat], stack + [(planes[(seat + 1) % len(planes)], 0, 0)]))
            for i, (spot, shown) in enumerate(cells):
                x, y = x0 + i * SPOT, style * SPOT
                paste(ctx, spot, x, y)
                for p, dx, dy in shown:
                    paste_centered(ctx, p, x + SPOT / 2 + dx, y + SPOT / 2 + dy)
    surface.flush()
    return surface


def contact_sheet(entries, strips=()):
    """entries: list of (name, surface), in the order shown; strips: pictures shown whole, unscaled, below them."""
    rows = math.ceil(len(entries) / COLUMNS)
    width = max([COLUMNS * CELL_W] + [s.get_width() for s in strips])
    height = rows * CELL_H + sum(s.get_height() + 12 for s in strips)
    surface, ctx = new_surface(width, height)
    set_color(ctx, (255, 255, 255))
    ctx.paint()
    for i, (name, picture) in enumerate(entries):
        x0, y0 = (i % COLUMNS) * CELL_W, (i // COLUMNS) * CELL_H
        px, py = x0 + (CELL_W - PICTURE) / 2, y0 + 6
        _checker(ctx, px, py, PICTURE, PICTURE)
        w, h = picture.get_width(), picture.get_height()
        scale = min(1.0, PICTURE / w, PICTURE / h)
        paste(ctx, picture, px + (PICTURE - w * scale) / 2, py + (PICTURE - h * scale) / 2, scale)
        _label(ctx, name, x0 + CELL_W / 2, y0 + PICTURE + 22, 10.5)
        _label(ctx, "%d x %d" % (w, h), x0 + CELL_W / 2, y0 + PICTURE + 36, 9.5)
    y = rows * CELL_H
    for strip in strips:
        paste(ctx, strip, (width - strip.get_width()) / 2, y)
        y += strip.get_height() + 12
    surface.flush()
    return surface
