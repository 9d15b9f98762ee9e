"""Packs frames into one texture and writes it with its property list, in the format-2 layout that sprite-sheet
packers export: no rotation, no trimming, PADDING pixels between frames so that neighbours never bleed."""
import plistlib

from paint import new_surface, paste

PADDING = 2


def _skyline_pack(sizes, width):
    """Places rectangles bottom-left on a skyline: each goes where its top edge ends highest up (then leftmost).

    sizes: list of (name, w, h) in placement order. Returns {name: (x, y)} and the height used."""
    # Segments (x, w, y): the free space above x..x+w starts at y. A frame's padding may hang over the right edge.
    skyline = [(0, width + PADDING, 0)]
    places = {}
    for name, w, h in sizes:
        w2, h2 = w + PADDING, h + PADDING
        best = None
        for i in range(len(skyline)):
            x = skyline[i][0]
            if x + w2 > width + PADDING:
                break
            y, reach, j = 0, 0, i
            while reach < w2:
                y = max(y, skyline[j][2])
                reach += skyline[j][1]
                j += 1
            if best is None or (y + h2, x) < (best[1] + h2, best[0]):
                best = (x, y)
        if best is None:
            raise ValueError("frame %s (%d x %d) is wider than the sheet" % (name, w, h))
        x, y = best
        places[name] = (x, y)
        skyline = _raise(skyline, x, w2, y + h2)
    return places, max(places[n][1] + h for n, _, h in sizes)


def _raise(skyline, x, w, top):
    out = []
    for sx, sw, sy in skyline:
        end = sx + sw
        if end <= x or sx >= x + w:
            out.append((sx, sw, sy))
            continue
        if sx < x:
            out.append((sx, x - sx, sy))
        if end > x + w:
            out.append((x + w, end - x - w, sy))
    out.append((x, w, top))
    out.sort()
    merged = []
    for seg in out:
        if merged and merged[-1][2] == seg[2] and merged[-1][0] + merged[-1][1] == seg[0]:
            merged[-1] = (merged[-1][0], merged[-1][1] + seg[1], seg[2])
        else:
            merged.append(seg)
    return merged


def pack(frames, width):
    """frames: {name: cairo surface}. Returns (texture surface, {name: (x, y, w, h)})."""
    order = sorted(frames, key=lambda n: (-frames[n].get_height(), -frames[n].get_width(), n))
    sizes = [(n, frames[n].get_width(), frames[n].get_height()) for n in order]
    places, height = _skyline_pack(sizes, width)
    height = (height + 3) // 4 * 4
    texture, ctx = new_surface(width, height)
    rects = {}
    for name, w, h in sizes:
        x, y = places[name]
        paste(ctx, frames[name], x, y)
        rects[name] = (x, y, w, h)
    texture.flush()
    return texture, rects


def plist_bytes(rects, texture_name, texture_size):
    frames = {}
    for name, (x, y, w, h) in rects.items():
        frames[name] = {
            "frame": "{{%d,%d},{%d,%d}}" % (x, y, w, h),
            "offset": "{0,0}",
            "rotated": False,
            "sourceColorRect": "{{0,0},{%d,%d}}" % (w, h),
            "sourceSize": "{%d,%d}" % (w, h),
        }
    doc = {
        "frames": frames,
        "metadata": {
            "format": 2,
            "realTextureFileName": texture_name,
            "size": "{%d,%d}" % texture_size,
            "textureFileName": texture_name,
        },
    }
    return plistlib.dumps(doc, fmt=plistlib.FMT_XML, sort_keys=True)


def write(frames, width, plist_path, png_path, texture_name):
    texture, rects = pack(frames, width)
    texture.write_to_png(png_path)
    with open(plist_path, "wb") as f:
        f.write(plist_bytes(rects, texture_name, (texture.get_width(), texture.get_height())))
    return texture, rects
