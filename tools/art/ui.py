"""Buttons, their light overlays, icons, the settings panel's frames, the tutorial's frames and the title plane."""
import math

import cairo

from paint import (WHITE, circle, darker, desaturate, fill_path, gloss, layer_of, lighter, linear, outlined, paste,
                   paste_centered, radial, round_polygon, rounded_rect, set_color, stroke_path, with_shadow)
import pieces

ROUND_BUTTON = 100
GREEN_TOP, GREEN_BOTTOM = (134, 222, 62), (62, 168, 22)

# ----- buttons -------------------------------------------------------------------------------------------------


def _button(w, h, radius, top, bottom, outline=5.0, depth=5.0, round_face=False, face_size=None, shine=0.42):
    """A glossy button face with a darker lip under it. The face is centred in w x h, where the game centres
    the icon or caption; the lip and the shadow use the margin below it. A round face may be drawn smaller
    (`face_size` across) than the picture allows. The gloss covers the top `shine` of the face: a captioned
    button keeps it above its white caption, which then stands at 3 : 1 or more on the face."""
    m = 5.0
    face_h = face_size or h - 2 * (m + depth)
    face_w = face_h if round_face else w - 2 * m
    fx, fy = (w - face_w) / 2, (h - face_h) / 2
    face = lambda c: rounded_rect(c, fx, fy, face_w, face_h, radius)
    lip = lambda c: rounded_rect(c, fx, fy + depth, face_w, face_h, radius)

    def draw(ctx, _w, _h):
        outlined(ctx, lip, darker(bottom, 0.25), WHITE, outline)
        outlined(ctx, face, linear(0, fy, 0, fy + face_h, [(0, top), (1, bottom)]), WHITE, outline)
        fill_path(ctx, lip, darker(bottom, 0.22))
        fill_path(ctx, face, linear(0, fy, 0, fy + face_h, [(0, top), (1, bottom)]))
        ctx.save()
        ctx.new_path()
        face(ctx)
        ctx.clip()
        r2 = min(radius, face_h * 0.3)
        fill_path(ctx, lambda c: rounded_rect(c, fx + 6, fy + 3, face_w - 12, face_h * shine, r2),
                  linear(0, fy, 0, fy + face_h * (shine + 0.03), [(0, WHITE, 0.55), (1, WHITE, 0.08)]))
        ctx.restore()

    return with_shadow(layer_of(w, h, draw), 0, 2, 2.5, 0.3), face


def _light(w, h, face):
    """The pressed look: the button's face in translucent white, brightest in the middle."""
    def draw(ctx, _w, _h):
        fill_path(ctx, face, radial(w / 2, h * 0.45, 2, max(w, h) * 0.6, [(0, WHITE, 0.5), (1, WHITE, 0.22)]))
    return layer_of(w, h, draw)


# The round buttons' captions hang from 0.1 of the picture's height under its lower edge, in letters a quarter of
# its height tall, so their tops reach about 0.03 of the height into the picture: the disc, its lip and its white
# outline end above that.
ROUND_FACE = 68


def round_button(top=GREEN_TOP, bottom=GREEN_BOTTOM):
    s = ROUND_BUTTON
    return _button(s, s, ROUND_FACE / 2, top, bottom, outline=4.0, depth=3.0, round_face=True, face_size=ROUND_FACE)


def button_pair(kind):
    """A button and its light overlay, by the frame names' stem."""
    if kind == "btn_green":
        face, shape = round_button()
        return face, _light(ROUND_BUTTON, ROUND_BUTTON, shape)
    if kind == "btn_start":
        w, h = 320, 130
        face, shape = _button(w, h, 50, (255, 204, 52), (255, 128, 18), outline=6, depth=7)
    elif kind == "btn_purple":
        w, h = 260, 92
        face, shape = _button(w, h, 38, (214, 92, 184), (166, 36, 134), outline=5, depth=6, shine=0.26)
    elif kind == "btn_prompt":
        w, h = 220, 86
        face, shape = _button(w, h, 36, (88, 164, 18), (42, 116, 0), outline=5, depth=6, shine=0.26)
    elif kind == "btn_close":
        w, h = 76, 76
        base, shape = _button(w, h, 38, (255, 120, 110), (226, 44, 56), outline=4, depth=3.5, round_face=True)

        def cross(ctx, _w, _h):
            paste(ctx, base, 0, 0)
            cx, cy = w / 2, h / 2
            for sx in (-1, 1):
                ctx.new_path()
                ctx.move_to(cx - 13, cy - 13 * sx)
                ctx.line_to(cx + 13, cy + 13 * sx)
                set_color(ctx, darker((226, 44, 56), 0.3), 0.5)
                ctx.set_line_width(9)
                ctx.set_line_cap(cairo.LINE_CAP_ROUND)
                ctx.stroke()
            for sx in (-1, 1):
                ctx.new_path()
                ctx.move_to(cx - 12, cy - 12 * sx - 1)
                ctx.line_to(cx + 12, cy + 12 * sx - 1)
                set_color(ctx, WHITE)
                ctx.set_line_width(7.5)
                ctx.set_line_cap(cairo.LINE_CAP_ROUND)
                ctx.stroke()

        return layer_of(w, h, cross), _light(w, h, shape)
    else:
        raise KeyError(kind)
    return face, _light(w, h, shape)


# ----- the plate under texts ----------------------------------------------------------------------------------


def text_plate():
    """The plate under a text: a white pill that the game tints and stretches between its round ends (as wide
    as it is high), so a text keeps its colours and outline over any picture."""
    w, h = 96, 48

    def draw(ctx, _w, _h):
        fill_path(ctx, lambda c: rounded_rect(c, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2), WHITE)

    return layer_of(w, h, draw)


# ----- icons: white pictograms that sit on the buttons (scaled there to half the button's height) -------------

ICON = 64


ICON_INK = 0.88  # the pictograms drawn a little inside their square, to sit on the round buttons' smaller discs


def _icon(draw):
    def drawn(ctx, _w, _h):
        ctx.translate(ICON / 2, ICON / 2)
        ctx.scale(ICON_INK, ICON_INK)
        ctx.translate(-ICON / 2, -ICON / 2)
        draw(ctx)

    layer = layer_of(ICON, ICON, drawn)
    return with_shadow(layer, 0, 2, 1.5, 0.3, (20, 80, 0))


def _white(ctx):
    set_color(ctx, WHITE)


def icon_home(ctx):
    round_polygon(ctx, [(32, 8), (58, 32), (51, 32), (51, 56), (13, 56), (13, 32), (6, 32)], 4)
    _white(ctx)
    ctx.fill()
    fill_path(ctx, lambda c: rounded_rect(c, 26, 38, 12, 18, 3), (88, 176, 40))


def icon_reset(ctx):
    ctx.new_path()
    ctx.arc(32, 33, 19, math.radians(-60), math.radians(230))
    _white(ctx)
    ctx.set_line_width(8)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()
    a = math.radians(-60)
    tip = (32 + 19 * math.cos(a), 33 + 19 * math.sin(a))
    round_polygon(ctx, [(tip[0] + 12, tip[1] - 3), (tip[0] - 6, tip[1] - 12), (tip[0] - 2, tip[1] + 10)], 2)
    ctx.fill()


def _speaker(ctx):
    round_polygon(ctx, [(8, 24), (20, 24), (34, 11), (34, 53), (20, 40), (8, 40)], 3)
    _white(ctx)
    ctx.fill()


def icon_sound_on(ctx):
    _speaker(ctx)
    ctx.set_line_width(5)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for r in (10, 19):
        ctx.new_path()
        ctx.arc(34, 32, r, math.radians(-50), math.radians(50))
        ctx.stroke()


def icon_sound_off(ctx):
    _speaker(ctx)
    ctx.set_line_width(6)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.move_to(41, 23)
    ctx.line_to(57, 41)
    ctx.move_to(57, 23)
    ctx.line_to(41, 41)
    ctx.stroke()


def icon_star(ctx):
    pts = []
    for i in range(10):
        r = 27 if i % 2 == 0 else 12
        t = math.radians(-90 + i * 36)
        pts.append((32 + r * math.cos(t), 34 + r * math.sin(t)))
    round_polygon(ctx, pts, 3)
    _white(ctx)
    ctx.fill()


def icon_help(ctx):
    ctx.new_path()
    ctx.arc(32, 24, 12, math.radians(180), math.radians(40))
    ctx.curve_to(40, 36, 32, 36, 32, 43)
    _white(ctx)
    ctx.set_line_width(8)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()
    circle(ctx, 32, 54, 5)
    ctx.fill()


def icon_info(ctx):
    circle(ctx, 32, 13, 6)
    _white(ctx)
    ctx.fill()
    rounded_rect(ctx, 26, 24, 12, 32, 5)
    ctx.fill()
    rounded_rect(ctx, 20, 24, 14, 8, 3)
    ctx.fill()
    rounded_rect(ctx, 20, 49, 24, 8, 3)
    ctx.fill()


def icon_more(ctx):
    _white(ctx)
    for x in (11, 35):
        for y in (11, 35):
            rounded_rect(ctx, x, y, 19, 19, 6)
            ctx.fill()


def icon_play(ctx):
    round_polygon(ctx, [(18, 8), (56, 32), (18, 56)], 7)
    _white(ctx)
    ctx.fill()


def _person(ctx, cx, top, scale):
    circle(ctx, cx, top + 9 * scale, 9 * scale)
    ctx.fill()
    ctx.new_path()
    ctx.arc(cx, top + 38 * scale, 17 * scale, math.radians(180), math.radians(360))
    ctx.line_to(cx + 17 * scale, top + 40 * scale)
    ctx.line_to(cx - 17 * scale, top + 40 * scale)
    ctx.close_path()
    ctx.fill()


def icon_friends(ctx):
    """Two players side by side, the one behind a little smaller, for playing in a room with friends."""
    _white(ctx)
    _person(ctx, 42, 10, 0.85)
    # The one in front is cut free of the one behind by a ring of the button's green.
    set_color(ctx, (88, 176, 40))
    circle(ctx, 24, 21, 12.5)
    ctx.fill()
    rounded_rect(ctx, 2, 37, 44, 22, 10)
    ctx.fill()
    _white(ctx)
    _person(ctx, 24, 12, 1.0)


ICONS = {
    "icon_back_fill.png": icon_home,
    "icon_reset_fill.png": icon_reset,
    "sound_on_fill.png": icon_sound_on,
    "sound_off_fill.png": icon_sound_off,
    "icon_rate_fill.png": icon_star,
    "icon_help_fill.png": icon_help,
    "icon_info_fill.png": icon_info,
    "icon_more_fill.png": icon_more,
    "icon_start.png": icon_play,
    "icon_friends_fill.png": icon_friends,
}


def icon(name):
    if name == "icon_start.png":  # on the orange start button: a warmer shadow
        layer = layer_of(ICON, ICON, lambda ctx, w, h: icon_play(ctx))
        return with_shadow(layer, 0, 2.5, 2, 0.35, (150, 60, 0))
    return _icon(ICONS[name])


# ----- the menu's title plane ----------------------------------------------------------------------------------


def title_plane():
    """A cartoon airliner seen from the side, climbing to the left (the way the menu's small copy flies)."""
    w, h = 380, 300

    def draw(ctx, _w, _h):
        ctx.translate(w / 2 - 4, h / 2 + 4)
        ctx.rotate(math.radians(28))  # nose (on the left) up
        ctx.scale(0.9, 0.9)
        body = lambda c: round_polygon(c, [(-168, 4), (-150, -26), (-100, -38), (110, -36), (162, -60), (176, -56),
                                           (150, 12), (120, 30), (-120, 30), (-158, 22)], 14)
        tail = lambda c: round_polygon(c, [(96, -34), (138, -110), (170, -112), (160, -46)], 10)
        wing_far = lambda c: round_polygon(c, [(-10, -30), (40, -30), (94, -96), (74, -100)], 8)
        wing = lambda c: round_polygon(c, [(-40, 8), (30, 8), (110, 92), (80, 98)], 10)
        stab = lambda c: round_polygon(c, [(118, -6), (150, -8), (186, 26), (166, 30)], 6)
        red, blue, yellow, green = (255, 69, 87), (0, 176, 255), (255, 205, 0), (10, 190, 42)
        for p, col in ((wing_far, darker(yellow, 0.12)), (tail, red)):
            outlined(ctx, p, col, WHITE, 6, edge=darker(col, 0.5))
        outlined(ctx, body, linear(0, -40, 0, 32, [(0, WHITE), (0.7, (226, 236, 248)), (1, (188, 204, 228))]),
                 WHITE, 6, edge=(90, 110, 150))
        fill_path(ctx, lambda c: round_polygon(c, [(-150, 8), (150, 8), (138, 22), (-130, 22)], 6), blue)
        for i in range(9):  # windows
            fill_path(ctx, lambda c, i=i: rounded_rect(c, -96 + i * 22, -20, 12, 15, 5), (60, 110, 190))
        fill_path(ctx, lambda c: round_polygon(c, [(-160, -2), (-146, -22), (-120, -28), (-126, -4)], 4),
                  (60, 110, 190))
        fill_path(ctx, lambda c: rounded_rect(c, -138, -22, 8, 6, 3), WHITE)
        fill_path(ctx, lambda c: round_polygon(c, [(130, -72), (150, -98), (160, -96), (152, -66)], 3),
                  lighter(red, 0.45))
        for p, col in ((stab, red), (wing, yellow)):
            outlined(ctx, p, linear(0, 0, 0, 100, [(0, lighter(col, 0.25)), (1, col)]), WHITE, 6,
                     edge=darker(col, 0.5))
        engine = lambda c: rounded_rect(c, 10, 30, 62, 26, 13)
        outlined(ctx, engine, linear(0, 30, 0, 56, [(0, lighter(green, 0.3)), (1, green)]), WHITE, 5,
                 edge=darker(green, 0.5))
        fill_path(ctx, lambda c: rounded_rect(c, 8, 33, 12, 20, 6), darker(green, 0.45))
        gloss(ctx, body, -40, -5, 0.5)

    return with_shadow(layer_of(w, h, draw), 0, 6, 6, 0.25, (20, 60, 120))


# ----- settings panel ------------------------------------------------------------------------------------------

PLAYER_CARD = 112


def _card(ctx, s, top, bottom, outline=4.0):
    shape = lambda c: rounded_rect(c, 5, 5, s - 10, s - 10, 26)
    outlined(ctx, shape, linear(0, 5, 0, s - 5, [(0, top), (1, bottom)]), WHITE, outline)
    gloss(ctx, shape, 5, s * 0.45, 0.35)
    return shape


def player_card(color):
    """A person plays this seat: a card in the seat's colour with a player's head and shoulders."""
    s = PLAYER_CARD

    def draw(ctx, w, h):
        _card(ctx, s, lighter(color, 0.2), darker(color, 0.08))
        shade = darker(color, 0.35) + (110,)
        fill_path(ctx, lambda c: circle(c, s / 2, 45, 18), shade)
        fill_path(ctx, lambda c: circle(c, s / 2, 43, 18), WHITE)
        body = lambda c: (c.move_to(s / 2 - 32, 92), c.curve_to(s / 2 - 32, 62, s / 2 + 32, 62, s / 2 + 32, 92),
                          c.close_path())
        fill_path(ctx, body, WHITE)

    return with_shadow(layer_of(s, s, draw), 0, 3, 3, 0.3)


def ai_card(color):
    """The computer plays this seat: a robot's head, the lower part left to the caption."""
    s = PLAYER_CARD

    def draw(ctx, w, h):
        _card(ctx, s, lighter(color, 0.2), darker(color, 0.08))
        cx = s / 2
        stroke_path(ctx, lambda c: (c.move_to(cx, 26), c.line_to(cx, 16)), WHITE, 4)
        fill_path(ctx, lambda c: circle(c, cx, 15, 5.5), WHITE)
        head = lambda c: rounded_rect(c, cx - 30, 26, 60, 44, 14)
        fill_path(ctx, head, WHITE)
        fill_path(ctx, lambda c: rounded_rect(c, cx - 38, 38, 8, 18, 4), WHITE)
        fill_path(ctx, lambda c: rounded_rect(c, cx + 30, 38, 8, 18, 4), WHITE)
        eye = darker(color, 0.3)
        for dx in (-13, 13):
            fill_path(ctx, lambda c, dx=dx: circle(c, cx + dx, 45, 7), eye)
            fill_path(ctx, lambda c, dx=dx: circle(c, cx + dx - 2, 43, 2.4), WHITE)
        fill_path(ctx, lambda c: rounded_rect(c, cx - 12, 57, 24, 5, 2.5), eye)

    return with_shadow(layer_of(s, s, draw), 0, 3, 3, 0.3)


def player_cover():
    """Laid over a player card to grey it out when the seat is empty."""
    s = PLAYER_CARD

    def draw(ctx, w, h):
        fill_path(ctx, lambda c: rounded_rect(c, 3, 3, s - 6, s - 6, 28), (70, 80, 96, 170))

    return layer_of(s, s, draw)


def x_mark(color):
    s = 70

    def draw(ctx, w, h):
        bars = lambda c: (c.move_to(17, 17), c.line_to(53, 53), c.move_to(53, 17), c.line_to(17, 53))
        stroke_path(ctx, bars, darker(color, 0.5), 21, alpha=0.4)
        stroke_path(ctx, bars, WHITE, 19)
        stroke_path(ctx, bars, color, 11)

    return with_shadow(layer_of(s, s, draw), 0, 2, 2, 0.3)


def number_bg(enabled):
    s = 78

    def draw(ctx, w, h):
        if enabled:
            _card_small(ctx, s, (84, 164, 34), (40, 116, 8))
        else:
            _card_small(ctx, s, (146, 150, 158), (112, 116, 124))

    return with_shadow(layer_of(s, s, draw), 0, 2.5, 2.5, 0.3)


def _card_small(ctx, s, top, bottom):
    """A number's card: the gloss stays above the white digit."""
    shape = lambda c: rounded_rect(c, 5, 5, s - 10, s - 10, 18)
    outlined(ctx, shape, linear(0, 5, 0, s - 5, [(0, top), (1, bottom)]), WHITE, 3.5)
    gloss(ctx, shape, 5, s * 0.28, 0.4)


STYLE_CARD = (128, 112)


def style_card(style, seat_colors, selected):
    """A plane style to pick: its design in the four seats' colours at playing size, on a card.

    The selected card is drawn over the unselected one, so it covers it whole."""
    w, h = STYLE_CARD

    def draw(ctx, _w, _h):
        shape = lambda c: rounded_rect(c, 5, 5, w - 10, h - 10, 20)
        if selected:
            stroke_path(ctx, shape, (255, 190, 20), 14)
            outlined(ctx, shape, linear(0, 5, 0, h - 5, [(0, WHITE), (1, (236, 246, 255))]), WHITE, 3)
        else:
            outlined(ctx, shape, linear(0, 5, 0, h - 5, [(0, (226, 234, 244)), (1, (200, 212, 228))]), WHITE, 3)
        for i, color in enumerate(seat_colors):
            p = pieces.plane(style, color, 46)
            if not selected:
                p = desaturate(p)
            x = w / 2 + (-24 if i % 2 == 0 else 24)
            y = h / 2 + (-23 if i < 2 else 23)
            paste_centered(ctx, p, x, y)
        if selected:  # a tick badge in the corner
            fill_path(ctx, lambda c: circle(c, w - 14, 14, 12), WHITE)
            fill_path(ctx, lambda c: circle(c, w - 14, 14, 9.5), (64, 176, 22))
            stroke_path(ctx, lambda c: (c.move_to(w - 19, 14), c.line_to(w - 15, 18), c.line_to(w - 9, 10)),
                        WHITE, 2.8)

    layer = layer_of(w, h, draw)
    return with_shadow(layer, 0, 2.5, 3, 0.3) if selected else with_shadow(layer, 0, 2, 2, 0.2)


def switch_track():
    """The on/off switch's track, near white so that the tint the game gives it (grey or green) shows."""
    w, h = 112, 58

    def draw(ctx, _w, _h):
        shape = lambda c: rounded_rect(c, 4, 4, w - 8, h - 8, (h - 8) / 2)
        outlined(ctx, shape, linear(0, 4, 0, h - 4, [(0, (214, 214, 214)), (1, (250, 250, 250))]), WHITE, 3)
        ctx.save()
        ctx.new_path()
        shape(ctx)
        ctx.clip()
        ctx.set_source(linear(0, 4, 0, 18, [(0, (0, 0, 0), 0.18), (1, (0, 0, 0), 0)]))
        ctx.paint()
        ctx.restore()

    return with_shadow(layer_of(w, h, draw), 0, 1.5, 2, 0.25)


def switch_knob():
    s = 50

    def draw(ctx, _w, _h):
        outlined(ctx, lambda c: circle(c, 25, 24, 20),
                 radial(21, 18, 2, 24, [(0, WHITE), (0.8, (240, 242, 246)), (1, (212, 216, 224))]),
                 (190, 196, 206), 1)

    return with_shadow(layer_of(s, s, draw), 0, 2, 2.5, 0.35)


# ----- tutorial ------------------------------------------------------------------------------------------------


def help_hand():
    """A white cartoon glove pointing up and to the left; the fingertip is at (0.1, 0.9) of the picture."""
    w, h = 100, 112
    tip = (0.1 * w, 0.1 * h)  # in pixels from the top-left

    def draw(ctx, _w, _h):
        ctx.translate(*tip)
        ctx.rotate(math.radians(-32))
        # drawn pointing straight up with the fingertip at the origin
        finger = lambda c: rounded_rect(c, -9, -2, 18, 50, 9)
        palm = lambda c: round_polygon(c, [(-12, 30), (40, 30), (42, 74), (30, 92), (-6, 92), (-16, 70)], 14)
        knuckles = [lambda c, x=x, y=y: rounded_rect(c, x, y, 16, 30, 8)
                    for x, y in ((8, 26), (22, 30), (34, 36))]
        thumb = lambda c: round_polygon(c, [(-12, 48), (-30, 40), (-36, 48), (-16, 76)], 8)
        cuff = lambda c: rounded_rect(c, -8, 86, 42, 18, 6)
        parts = [cuff, thumb, palm] + knuckles + [finger]
        ink = (70, 90, 130)
        for p in parts:
            stroke_path(ctx, p, ink, 5.5)
        for p in parts:
            fill_path(ctx, p, linear(-20, 0, 40, 0, [(0, WHITE), (1, (226, 232, 242))]))
        fill_path(ctx, cuff, (255, 200, 40))
        stroke_path(ctx, cuff, ink, 2.5)
        for x in (22, 34):
            stroke_path(ctx, lambda c, x=x: (c.move_to(x + 1, 50), c.line_to(x + 1, 62)), (170, 180, 200), 2)

    return with_shadow(layer_of(w, h, draw), 2, 3, 3, 0.3)


def tap_dot():
    """The tap mark under the hand (tinted and faded in by the tutorial): a white disc with a ring round it."""
    s = 64

    def draw(ctx, _w, _h):
        fill_path(ctx, lambda c: circle(c, 32, 32, 30), radial(32, 32, 10, 30, [(0, WHITE, 1), (0.7, WHITE, 0.9),
                                                                               (1, WHITE, 0)]))
        stroke_path(ctx, lambda c: circle(c, 32, 32, 22), WHITE, 3)
        fill_path(ctx, lambda c: circle(c, 32, 32, 15), WHITE)

    return layer_of(s, s, draw)


def arrow(direction):
    """A page arrow of the tutorial: a chunky chevron, pointing left (-1) or right (+1)."""
    w, h = 66, 100

    def draw(ctx, _w, _h):
        ctx.translate(w / 2, h / 2)
        ctx.scale(direction, 1)
        shape = lambda c: round_polygon(c, [(-18, -38), (2, -38), (26, 0), (2, 38), (-18, 38), (6, 0)], 7)
        outlined(ctx, shape, linear(0, -38, 0, 38, [(0, (120, 220, 255)), (1, (0, 150, 240))]), WHITE, 4.5,
                 edge=(0, 90, 170))

    return with_shadow(layer_of(w, h, draw), 0, 2.5, 2.5, 0.3)
