"""The game's name, drawn into the sky of the menu's background from the game's own font."""
import math

from paint import (INK, WHITE, darker, fill_path, gloss, layer_of, lighter, linear, outlined, round_polygon,
                   rounded_rect, stroke_path, text_advance, text_path, with_shadow)

# Where the game's name stands on the background, in its pixels (x, y, w, h; y down). Both screens show the picture
# centred, unscaled up to 16:9 and scaled to the height beyond, so from 3:4 to 9:20 this box stays on screen left of
# the menu's title plane, above its start button and the small plane's path; on the game screen the board covers it.
LOGO_BOX = (90, 346, 240, 278)


def _lettering(ctx, text, cx, baseline, size, edge, weight, edge_width):
    """White text centred on cx, thickened by `weight` (the font has one light weight), in an edge of colour `edge`."""
    x = cx - text_advance(text, size) / 2
    letters = lambda c: text_path(c, text, x, baseline, size)
    stroke_path(ctx, letters, edge, weight + 2 * edge_width)
    stroke_path(ctx, letters, WHITE, weight)
    fill_path(ctx, letters, WHITE)


def logo(seat_colors):
    """The game's name as an emblem: "LUDO" on four tiles in the seats' colours, laid out as the board's corners
    (red top left, yellow top right, green bottom left, blue bottom right), on a ribbon reading 飞行棋."""
    _x, _y, w, h = LOGO_BOX
    green, red, yellow, blue = seat_colors

    def draw(ctx, _w, _h):
        tile, gap, top = 94, 8, 10
        left = (w - 2 * tile - gap) / 2
        for i, (ch, color) in enumerate((("L", red), ("U", yellow), ("D", green), ("O", blue))):
            tx, ty = left + (i % 2) * (tile + gap), top + (i // 2) * (tile + gap)
            ctx.save()
            ctx.translate(tx + tile / 2, ty + tile / 2)
            ctx.rotate(math.radians((-4, 3, 3, -4)[i]))
            pad = lambda c: rounded_rect(c, -tile / 2, -tile / 2, tile, tile, 24)
            outlined(ctx, pad, linear(0, -tile / 2, 0, tile / 2, [(0, lighter(color, 0.25)), (1, darker(color, 0.1))]),
                     WHITE, 4.5, edge=INK)
            gloss(ctx, pad, -tile / 2, 0, 0.35)
            _lettering(ctx, ch, 0, 28 if i < 2 else 25, 82, darker(color, 0.45), 6, 4.5)
            ctx.restore()
        # a ribbon under the tiles, its swallow-tailed ends tucked behind it
        orange = (255, 132, 16)
        ribbon_y, ribbon_h = top + 2 * tile + gap - 12, 52
        for side in (-1, 1):
            inner, outer = w / 2 + side * 80, w / 2 + side * 111
            y0, y1 = ribbon_y + 14, ribbon_y + ribbon_h + 14
            end = lambda c, inner=inner, outer=outer, y0=y0, y1=y1, side=side: round_polygon(
                c, [(inner, y0), (outer, y0), (outer - side * 12, (y0 + y1) / 2), (outer, y1), (inner, y1)], 3)
            outlined(ctx, end, darker(orange, 0.22), WHITE, 3, edge=INK)
            fold = lambda c, inner=inner, y1=y1, side=side: round_polygon(
                c, [(inner - side * 16, y1 - 14), (inner, y1 - 14), (inner, y1)], 1)
            fill_path(ctx, fold, darker(orange, 0.5))
        band = lambda c: rounded_rect(c, w / 2 - 96, ribbon_y, 192, ribbon_h, 12)
        outlined(ctx, band, linear(0, ribbon_y, 0, ribbon_y + ribbon_h, [(0, lighter(orange, 0.25)),
                                                                        (1, darker(orange, 0.08))]), WHITE, 4,
                 edge=INK)
        gloss(ctx, band, ribbon_y, ribbon_y + ribbon_h * 0.5, 0.3)
        _lettering(ctx, "飞行棋", w / 2, ribbon_y + ribbon_h / 2 + 40 * 0.36, 40, darker(orange, 0.45), 2.2, 2.9)

    return with_shadow(layer_of(w, h, draw), 0, 5, 5, 0.35, (20, 60, 120))
