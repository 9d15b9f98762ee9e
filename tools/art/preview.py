"""The contact sheet: every frame and picture on a grid, scaled to fit its cell, with its name and size."""
import math

import cairo

from paint import new_surface, paste, set_color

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


def contact_sheet(entries):
    """entries: list of (name, surface), in the order shown."""
    rows = math.ceil(len(entries) / COLUMNS)
    surface, ctx = new_surface(COLUMNS * CELL_W, rows * CELL_H)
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
    surface.flush()
    return surface
