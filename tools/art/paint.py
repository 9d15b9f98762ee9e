"""Drawing helpers shared by every picture: surfaces, rounded shapes, gradients, outlines and soft shadows.

Coordinates are cairo's (origin top-left, y down) in pixels of the picture being drawn. Colours are (r, g, b) or
(r, g, b, a) tuples of 0..255 integers; alpha in `alpha=` arguments is 0..1.
"""
import math
import os
import sys

import cairo
import numpy as np
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

WHITE = (255, 255, 255)
INK = (38, 52, 84)  # the dark navy of pips, faces and fine lines


def new_surface(w, h):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    return surface, ctx


def rgba(color, alpha=1.0):
    """Colour as cairo's 0..1 floats; a fourth component in `color` multiplies `alpha`."""
    a = alpha * (color[3] / 255.0 if len(color) > 3 else 1.0)
    return (color[0] / 255.0, color[1] / 255.0, color[2] / 255.0, a)


def set_color(ctx, color, alpha=1.0):
    ctx.set_source_rgba(*rgba(color, alpha))


def mix(a, b, t):
    """The colour t of the way from a to b."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighter(c, t):
    return mix(c, WHITE, t)


def darker(c, t):
    return mix(c, (0, 0, 0), t)


def grey(c):
    """The colour's luminance as a grey, for the dimmed look of unselected things."""
    y = int(round(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]))
    return (y, y, y)


def linear(x0, y0, x1, y1, stops):
    """A linear gradient; stops are (offset, colour) or (offset, colour, alpha)."""
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for stop in stops:
        g.add_color_stop_rgba(stop[0], *rgba(stop[1], stop[2] if len(stop) > 2 else 1.0))
    return g


def radial(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for stop in stops:
        g.add_color_stop_rgba(stop[0], *rgba(stop[1], stop[2] if len(stop) > 2 else 1.0))
    return g


def rounded_rect(ctx, x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def circle(ctx, cx, cy, r):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.close_path()


def polygon(ctx, points):
    ctx.move_to(*points[0])
    for p in points[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def round_polygon(ctx, points, r):
    """A closed polygon with every corner rounded by radius r (clamped to half the shorter side)."""
    n = len(points)
    for i in range(n):
        p0, p1, p2 = points[i - 1], points[i], points[(i + 1) % n]
        v0 = (p0[0] - p1[0], p0[1] - p1[1])
        v2 = (p2[0] - p1[0], p2[1] - p1[1])
        l0, l2 = math.hypot(*v0), math.hypot(*v2)
        rr = min(r, l0 / 2, l2 / 2)
        a = (p1[0] + v0[0] / l0 * rr, p1[1] + v0[1] / l0 * rr)
        b = (p1[0] + v2[0] / l2 * rr, p1[1] + v2[1] / l2 * rr)
        if i == 0:
            ctx.move_to(*a)
        else:
            ctx.line_to(*a)
        ctx.curve_to(p1[0], p1[1], p1[0], p1[1], *b)
    ctx.close_path()


def fill_path(ctx, path_fn, source):
    """Fills the path that path_fn(ctx) builds with a colour tuple or a cairo pattern."""
    ctx.new_path()
    path_fn(ctx)
    if isinstance(source, cairo.Pattern):
        ctx.set_source(source)
    else:
        set_color(ctx, source)
    ctx.fill()


def stroke_path(ctx, path_fn, color, width, alpha=1.0):
    ctx.new_path()
    path_fn(ctx)
    set_color(ctx, color, alpha)
    ctx.set_line_width(width)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()


def outlined(ctx, path_fn, fill, outline=WHITE, width=3.0, edge=None):
    """The house look of a shape: a white outline straddling the edge outside it, then the fill.

    edge, when given, is a thin darker line just outside the white one, so white-outlined things still stand
    out on white."""
    if edge is not None:
        stroke_path(ctx, path_fn, edge, 2 * width + 2.0, alpha=0.35)
    stroke_path(ctx, path_fn, outline, 2 * width)
    fill_path(ctx, path_fn, fill)


def gloss(ctx, path_fn, y0, y1, alpha=0.45):
    """A white shine fading downwards from y0 to y1, clipped to the shape."""
    ctx.save()
    ctx.new_path()
    path_fn(ctx)
    ctx.clip()
    ctx.set_source(linear(0, y0, 0, y1, [(0, WHITE, alpha), (1, WHITE, 0)]))
    ctx.paint()
    ctx.restore()


# ----- soft shadows --------------------------------------------------------------------------------------------


def _pixels(surface):
    surface.flush()
    h, stride = surface.get_height(), surface.get_stride()
    return np.ndarray((h, stride // 4, 4), np.uint8, surface.get_data())[:, : surface.get_width(), :]


def _box_blur(a, r, axis):
    if r < 1:
        return a
    pad = [(0, 0), (0, 0)]
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad), axis=axis, dtype=np.float64)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(np.float32)


def blur_alpha(alpha, radius):
    """An approximate Gaussian blur (three box passes each way) of a float alpha array."""
    r = max(1, int(round(radius / 1.7)))
    for _ in range(3):
        alpha = _box_blur(alpha, r, 0)
        alpha = _box_blur(alpha, r, 1)
    return alpha


def alpha_of(surface):
    return _pixels(surface)[:, :, 3].astype(np.float32) / 255.0


def shadow_surface(alpha, color=(0, 0, 0), opacity=0.35):
    """An ARGB surface of the given float alpha map in a flat colour (premultiplied, as cairo keeps it)."""
    h, w = alpha.shape
    surface, _ = new_surface(w, h)
    px = _pixels(surface)
    a = np.clip(alpha * opacity, 0.0, 1.0)
    a8 = np.round(a * 255.0).astype(np.uint8)
    px[:, :, 3] = a8
    for i, c in ((2, color[0]), (1, color[1]), (0, color[2])):  # cairo's ARGB32 is B, G, R, A in memory
        px[:, :, i] = np.round(a * c).astype(np.uint8)
    surface.mark_dirty()
    return surface


def with_shadow(layer, dx=0.0, dy=3.0, radius=4.0, opacity=0.35, color=(0, 0, 0)):
    """The layer over a blurred, offset copy of its own silhouette."""
    w, h = layer.get_width(), layer.get_height()
    blurred = blur_alpha(alpha_of(layer), radius)
    shadow = shadow_surface(blurred, color, opacity)
    out, ctx = new_surface(w, h)
    ctx.set_source_surface(shadow, dx, dy)
    ctx.paint()
    ctx.set_source_surface(layer, 0, 0)
    ctx.paint()
    return out


def glow(layer, radius, color, opacity):
    """A soft halo of the layer's silhouette around it (no offset)."""
    return with_shadow(layer, 0, 0, radius, opacity, color)


def layer_of(w, h, draw_fn):
    """Runs draw_fn(ctx, w, h) on a fresh transparent surface and returns the surface."""
    surface, ctx = new_surface(w, h)
    draw_fn(ctx, w, h)
    surface.flush()
    return surface


def paste(ctx, surface, x, y, scale=1.0, alpha=1.0):
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(scale, scale)
    ctx.set_source_surface(surface, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_BEST)
    ctx.paint_with_alpha(alpha)
    ctx.restore()


def paste_centered(ctx, surface, cx, cy, scale=1.0, alpha=1.0, rotation=0.0):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(math.radians(rotation))
    ctx.scale(scale, scale)
    ctx.set_source_surface(surface, -surface.get_width() / 2.0, -surface.get_height() / 2.0)
    ctx.get_source().set_filter(cairo.FILTER_BEST)
    ctx.paint_with_alpha(alpha)
    ctx.restore()


def desaturate(surface, keep=0.15, lift=0.25):
    """A copy turned nearly grey and a little lighter, for the unselected look."""
    w, h = surface.get_width(), surface.get_height()
    out, ctx = new_surface(w, h)
    ctx.set_source_surface(surface, 0, 0)
    ctx.paint()
    px = _pixels(out).astype(np.float32)
    a = px[:, :, 3:4]
    y = 0.114 * px[:, :, 0:1] + 0.587 * px[:, :, 1:2] + 0.299 * px[:, :, 2:3]
    rgb = px[:, :, 0:3] * keep + y * (1 - keep)
    rgb = rgb + (a - rgb) * lift  # premultiplied: lifting towards white means towards alpha
    px[:, :, 0:3] = rgb
    _pixels(out)[:, :, :] = np.clip(np.round(px), 0, 255).astype(np.uint8)
    out.mark_dirty()
    return out


# ----- text from the game's own font ----------------------------------------------------------------------------

FONT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "resources",
                    "fonts", "redocn.ttf")
_fonts = {}


class _CairoPen(BasePen):
    """Turns a glyph's outline (font units, y up) into the context's current path at an origin and a scale."""

    def __init__(self, glyph_set, ctx, x, y, scale):
        super().__init__(glyph_set)
        self.ctx, self.x, self.y, self.scale = ctx, x, y, scale

    def _p(self, pt):
        return self.x + pt[0] * self.scale, self.y - pt[1] * self.scale

    def _moveTo(self, pt):
        self.ctx.move_to(*self._p(pt))

    def _lineTo(self, pt):
        self.ctx.line_to(*self._p(pt))

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(*self._p(p1), *self._p(p2), *self._p(p3))

    def _closePath(self):
        self.ctx.close_path()


def _font(path=FONT):
    if path not in _fonts:
        font = TTFont(path)
        _fonts[path] = (font.getGlyphSet(), font.getBestCmap(), font["head"].unitsPerEm)
    return _fonts[path]


def text_advance(text, size):
    """The width of `text` set at `size` pixels per em in the game's font."""
    glyphs, cmap, em = _font()
    return sum(glyphs[_glyph_name(cmap, ch)].width for ch in text) * size / em


def _glyph_name(cmap, ch):
    if ord(ch) not in cmap:
        sys.exit("tools/art: the game's font has no %r: add it to tools/font/extra_strings.txt" % ch)
    return cmap[ord(ch)]


def text_path(ctx, text, x, y, size):
    """Adds the outlines of `text` set at `size` pixels per em, its baseline starting at (x, y), to the path."""
    glyphs, cmap, em = _font()
    for ch in text:
        glyph = glyphs[_glyph_name(cmap, ch)]
        glyph.draw(_CairoPen(glyphs, ctx, x, y, size / em))
        x += glyph.width * size / em
