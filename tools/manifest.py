#!/usr/bin/python3
"""Writes resources/MANIFEST.txt: every file under resources/ (but the manifest itself) with its size in bytes, one
"path size" line per file, paths relative to resources/ with forward slashes, in byte order of the path."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.join(ROOT, "resources")
MANIFEST = "MANIFEST.txt"


def entries():
    out = []
    for folder, dirs, names in os.walk(RESOURCES):
        dirs.sort()
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, RESOURCES).replace(os.sep, "/")
            if rel != MANIFEST:
                out.append((rel, os.path.getsize(path)))
    return sorted(out, key=lambda e: e[0].encode("utf-8"))


def main():
    lines = ["%s %d\n" % e for e in entries()]
    with open(os.path.join(RESOURCES, MANIFEST), "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
