#!/usr/bin/python3
"""Writes resources/fonts/redocn.ttf, a renamed subset of Noto Sans CJK SC, and its licence beside it.

The subset holds printable ASCII, every character of the text files resources/strings/gameinfo_*.plist (run
tools/text first) and every character of extra_strings.txt; it fails (exit 1) when one of them is missing from the
source face or from the written file.
"""
import plistlib
import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
STRINGS_DIR = ROOT / "resources" / "strings"
OUT_DIR = ROOT / "resources" / "fonts"
OUT_FONT = OUT_DIR / "redocn.ttf"
OUT_LICENSE = OUT_DIR / "LICENSE-redocn.txt"

SOURCE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
SOURCE_INDEX = 2  # Noto Sans CJK SC inside the collection
SOURCE_COPYRIGHT = "/usr/share/doc/fonts-noto-cjk/copyright"

FAMILY = "Redocn"
STYLE = "Regular"
POSTSCRIPT = "Redocn-Regular"

ALWAYS = [chr(c) for c in range(0x20, 0x7F)] + ["\u00a0"]  # printable ASCII and the no-break space


def text_characters():
    files = sorted(STRINGS_DIR.glob("gameinfo_*.plist"))
    if not files:
        sys.exit(f"tools/font: no text files in {STRINGS_DIR}; run tools/text/generate.py first")
    chars = set()
    for path in files:
        for value in plistlib.loads(path.read_bytes()).values():
            # the markup characters become a line break and a tab, which are not drawn
            chars.update(value.replace("\\", "").replace("#", ""))
    return chars


def extra_characters():
    chars = set()
    for line in (HERE / "extra_strings.txt").read_text(encoding="utf-8").splitlines():
        if not line.startswith("#"):
            chars.update(line)
    return chars


def wanted_characters():
    chars = text_characters() | extra_characters() | set(ALWAYS)
    return sorted(c for c in chars if c.isprintable() or c == "\u00a0")


def rename(font):
    """A modified version of a font under the OFL carries its own name."""
    name = font["name"]
    source_family = name.getDebugName(1)
    version = name.getDebugName(5)
    for record in list(name.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17, 18, 21, 22, 25):
            name.removeNames(nameID=record.nameID)
    for name_id, value in {
        1: FAMILY,
        2: STYLE,
        3: f"{FAMILY} {STYLE}; subset of {source_family} {version}",
        4: f"{FAMILY} {STYLE}",
        6: POSTSCRIPT,
        10: f"A subset of {source_family} for ludo-vexal.",
    }.items():
        name.setName(value, name_id, 3, 1, 0x409)  # Windows, Unicode BMP, English (US)
        name.setName(value, name_id, 1, 0, 0)  # Macintosh, Roman, English
    cff = font["CFF "].cff
    cff.fontNames = [POSTSCRIPT]
    top = cff.topDictIndex[0]
    top.FullName = f"{FAMILY} {STYLE}"
    top.FamilyName = FAMILY
    if hasattr(top, "FDArray"):
        for fd in top.FDArray:
            if hasattr(fd, "FontName"):
                fd.FontName = fd.FontName.replace(fd.FontName.split("-")[0], FAMILY, 1)


def make_font(chars):
    source = TTFont(SOURCE, fontNumber=SOURCE_INDEX, recalcTimestamp=False)
    cmap = source.getBestCmap()
    absent = [c for c in chars if ord(c) not in cmap]
    if absent:
        sys.exit(f"tools/font: {SOURCE} has no glyph for {''.join(absent)!r}")
    options = subset.Options()
    options.layout_features = ["kern", "liga", "ccmp", "locl", "mark", "mkmk"]
    options.drop_tables += ["vhea", "vmtx", "VORG", "BASE"]  # the labels lay text out horizontally only
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in chars])
    subsetter.subset(source)
    rename(source)
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    source.save(OUT_FONT, reorderTables=True)
    return source["name"].getDebugName(0)


def verify(chars):
    written = TTFont(OUT_FONT)
    cmap = written.getBestCmap()
    missing = [c for c in chars if ord(c) not in cmap]
    if missing:
        sys.exit(f"tools/font: {OUT_FONT} lacks {''.join(missing)!r}")
    if written["name"].getDebugName(1) != FAMILY:
        sys.exit(f"tools/font: {OUT_FONT} is not named {FAMILY}")


def ofl_text():
    """The SIL Open Font License as Debian records it for fonts-noto-cjk, without the copyright file's indent."""
    lines = Path(SOURCE_COPYRIGHT).read_text(encoding="utf-8").splitlines()
    # the stand-alone licence paragraph, not the "Files:" paragraph that names it
    starts = [i + 1 for i, line in enumerate(lines[:-1]) if line == "License: SIL-1.1" and lines[i + 1][:1] == " "]
    if not starts:
        sys.exit(f"tools/font: no SIL-1.1 licence paragraph in {SOURCE_COPYRIGHT}")
    start = starts[0]
    body = []
    for line in lines[start:]:
        if not line.startswith(" "):
            break
        body.append("" if line == " ." else line[1:])
    text = "\n".join(body).strip("\n")
    if "SIL OPEN FONT LICENSE Version 1.1" not in text or "DISCLAIMER" not in text:
        sys.exit(f"tools/font: no complete OFL text in {SOURCE_COPYRIGHT}")
    return text


def write_license(copyright_notice):
    notice = (
        "redocn.ttf is a subset of Noto Sans CJK SC Regular (the glyphs this game shows), renamed \"Redocn\".\n"
        "It is a Modified Version of the Font Software under the SIL Open Font License 1.1 below.\n"
        f"{copyright_notice}\n"
        "Noto Sans CJK: https://github.com/googlefonts/noto-cjk\n"
    )
    OUT_LICENSE.write_text(notice + "\n" + ofl_text() + "\n", encoding="utf-8")


def main():
    chars = wanted_characters()
    copyright_notice = make_font(chars)
    verify(chars)
    write_license(copyright_notice)
    han = sum(1 for c in chars if re.match(r"[\u4e00-\u9fff]", c))
    print(f"tools/font: {OUT_FONT.relative_to(ROOT)}: {len(chars)} characters ({han} Chinese), "
          f"{OUT_FONT.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
