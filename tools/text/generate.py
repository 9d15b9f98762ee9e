#!/usr/bin/python3
"""Writes resources/strings/gameinfo_en.plist and gameinfo_zh.plist from the table in texts.py.

Refuses (exit 1) a table with a missing key, a character the font lacks, mixed-up punctuation or a text too wide
for its place; the widths come from the font the game ships (its source face, since the subset is made after).
Run with --table to print the texts as a Markdown table for review.
"""
import plistlib
import re
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

sys.path.insert(0, str(Path(__file__).resolve().parent))
import texts  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
OUT_DIR = ROOT / "resources" / "strings"
FONT_PATH = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FONT_INDEX = 2  # Noto Sans CJK SC inside the collection
LANGUAGES = {"en": 2, "zh": 3}  # language -> column of texts.TEXTS

CJK = "\u2e80-\u9fff\u3000-\u303f\uff00-\uffef"
OPENING = "（「『“‘《【"
CLOSING = "，。！？；：、）」』”’》】…"
TOKEN = re.compile(rf"\s+|[{CJK}]|[^\s{CJK}]+")


class Font:
    def __init__(self, path, index):
        face = TTFont(path, fontNumber=index, lazy=True)
        self.cmap = face.getBestCmap()
        self.hmtx = face["hmtx"]
        self.em = face["head"].unitsPerEm

    def has(self, ch):
        return ord(ch) in self.cmap

    def width(self, s):
        return sum(self.hmtx[self.cmap[ord(c)]][0] for c in s) / self.em


def display(text):
    """The text as the game shows it (the text manager's conversions)."""
    return text.replace("\\", "\n").replace("#", "\t")


def tokens(paragraph):
    """Break units: Latin words, single Chinese characters, with punctuation kept on the right side of a break."""
    out = []
    for t in TOKEN.findall(paragraph):
        if out and t in CLOSING:
            out[-1] += t
        elif out and out[-1] and out[-1][-1] in OPENING and not out[-1].isspace():
            out[-1] += t
        else:
            out.append(t)
    return out


def layout(text, wrap, font):
    """Line widths (em) of the displayed text, wrapped greedily at `wrap` em (None: no wrapping)."""
    widths = []
    for paragraph in display(text).split("\n"):
        line, space = 0.0, 0.0
        for t in tokens(paragraph):
            w = font.width(t)
            if t.isspace():
                space += w
                continue
            if wrap is not None and line > 0 and line + space + w > wrap:
                widths.append(line)
                line = w
            else:
                line += space + w
            space = 0.0
        widths.append(line)
    return widths


def check(font):
    errors = []
    keys = [row[0] for row in texts.TEXTS]
    for key in sorted({k for k in keys if keys.count(k) > 1}):
        errors.append(f"{key}: listed twice")
    for pattern, numbers in texts.PATTERN_KEYS.items():
        for n in numbers:
            if pattern % n not in keys:
                errors.append(f"{pattern % n}: missing (the game forms it from {pattern!r})")

    for key, place, *by_language in texts.TEXTS:
        if place not in texts.PLACES:
            errors.append(f"{key}: unknown place {place!r}")
            continue
        wrap, max_lines, max_width = texts.PLACES[place]
        for lang, text in zip(LANGUAGES, by_language):
            where = f"{key} [{lang}] {text!r}"
            if not text.strip():
                errors.append(f"{where}: empty")
            if "#" in text:
                errors.append(f"{where}: '#' would show as a tab")
            if text != text.strip() and place != "winner":
                errors.append(f"{where}: leading or trailing space")
            missing = sorted({c for c in display(text) if c not in "\n\t" and not font.has(c)})
            if missing:
                errors.append(f"{where}: the font has no {''.join(missing)!r}")
                continue
            if lang == "zh" and re.search(r"[,.!?;:()]", text):
                errors.append(f"{where}: Chinese text with Latin punctuation")
            if lang == "en" and re.search(f"[{CJK}]", text):
                errors.append(f"{where}: English text with Chinese characters or punctuation")
            widths = layout(text, wrap and wrap * texts.WRAP_MARGIN, font)
            if len(widths) > max_lines:
                errors.append(f"{where}: {len(widths)} lines, room for {max_lines}")
            if max_width is not None and max(widths) > max_width:
                errors.append(f"{where}: {max(widths):.2f} em wide, room for {max_width}")

    table = {row[0]: row for row in texts.TEXTS}
    for lang, column in LANGUAGES.items():
        for seat in texts.PATTERN_KEYS["str_seat_%d"]:
            parts = [table.get(k, (None,) * 4)[column] for k in
                     ("str_congratulate", f"str_seat_{seat}", "result_win")]
            if None in parts or any(not font.has(c) for c in "".join(parts)):
                continue
            w = font.width("".join(parts))
            if w > texts.WINNER_LINE_EM:
                errors.append(f"winner line [{lang}] {''.join(parts)!r}: {w:.2f} em, room for "
                              f"{texts.WINNER_LINE_EM}")
    return errors


def keys_used_in_source():
    """Text keys passed as literals to the text lookups in src/ (a warning aid only)."""
    calls = re.compile(r'(?:getStringByName|showToastWithPlist)\(\s*"([^"]+)"|ConfirmPanel::create\(\s*"([^"]+)"'
                       r'\s*,\s*"([^"]+)"')
    found = set()
    for path in (ROOT / "src").rglob("*"):
        if path.suffix in (".cpp", ".h") and path.is_file():
            for match in calls.finditer(path.read_text(encoding="utf-8", errors="replace")):
                found.update(k for k in match.groups() if k)
    return found


def write(lang, column):
    values = {row[0]: row[column] for row in texts.TEXTS}
    data = plistlib.dumps(values, fmt=plistlib.FMT_XML, sort_keys=True)
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    (OUT_DIR / f"gameinfo_{lang}.plist").write_bytes(data)


def print_table():
    print("| key | English | Chinese |")
    print("|---|---|---|")
    for key, place, en, zh in sorted(texts.TEXTS):
        print(f"| {key} | {en!r} | {zh!r} |".replace("\\\\", "\\"))


def main():
    font = Font(FONT_PATH, FONT_INDEX)
    errors = check(font)
    if errors:
        print("tools/text: the texts do not fit the game:", *errors, sep="\n  ", file=sys.stderr)
        return 1
    unknown = sorted(keys_used_in_source() - {row[0] for row in texts.TEXTS})
    if unknown:
        print("tools/text: warning: src/ looks up keys without a text:", ", ".join(unknown), file=sys.stderr)
    for lang, column in LANGUAGES.items():
        write(lang, column)
    if "--table" in sys.argv[1:]:
        print_table()
    return 0


if __name__ == "__main__":
    sys.exit(main())
