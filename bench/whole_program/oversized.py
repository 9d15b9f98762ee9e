#!/usr/bin/python3
"""Peak memory and time of the headless program given oversized inputs: a 6 GiB resource file of each kind (sparse,
so it costs no disk) in a copy of the resources, and a 300 MB line on the driver's input.

    bench/whole_program/oversized.py [--program build/ludo-vexal]

Each run starts on the menu, taps the start button and backs out of the panel ten times (every tap plays the
button's sound), and reports the program's peak resident memory (VmHWM), the slowest tap, and the log line that
names the refused file. Standard library only."""

import argparse
import json
import os
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SPARSE = 6 << 30
FILES = ["sounds/effect_button.wav", "strings/gameinfo_en.plist", "fonts/redocn.ttf", "imgs/game_bg.png",
         "res/ludo.plist", "particles/particle_bomb.plist"]


class Driven:
    def __init__(self, program, resources, data):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        self.stderr = open(os.path.join(data, "stderr.txt"), "wb")
        self.process = subprocess.Popen([program, "--headless", "--virtual-time", "--driver", "--host", "splash=0",
                                         "--data-dir", data, "--resources", resources],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr, env=env,
                                        text=True)

    def cmd(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise RuntimeError("the program ended (status %s)" % self.process.wait())
        return json.loads(answer)

    def peak_mb(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def quit(self):
        self.cmd("quit")
        self.process.stdin.close()
        status = self.process.wait(timeout=120)
        self.stderr.close()
        return status


def slowest_tap(game):
    """Taps the menu's start button and backs out, ten times; the slowest of those taps, in seconds."""
    tree = game.cmd("tree")["tree"]
    # Without its sheet the button has no frame name: then its place on the menu (0.5 W, 0.46 H).
    start = next((n for n in walk(tree) if n.get("frame") == "btn_start.png"), {"x": 375, "y": 0.46 * 1334})
    slowest = 0.0
    for _ in range(10):
        began = time.monotonic()
        game.cmd("tap %.1f %.1f" % (start["x"], start["y"]))
        slowest = max(slowest, time.monotonic() - began)
        game.cmd("advance 0.3")
        game.cmd("back")
        game.cmd("advance 0.3")
    return slowest


def walk(node):
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def file_case(program, name, work):
    resources = os.path.join(work, "resources")
    shutil.rmtree(resources, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "resources"), resources, symlinks=False)
    os.truncate(os.path.join(resources, name), SPARSE)
    data = tempfile.mkdtemp(dir=work)
    began = time.monotonic()
    game = Driven(program, resources, data)
    game.cmd("advance 1")
    started = time.monotonic() - began
    tap = slowest_tap(game)
    peak = game.peak_mb()
    status = game.quit()
    with open(os.path.join(data, "ludo-vexal.log"), encoding="utf-8", errors="replace") as f:
        named = [line.strip() for line in f if os.path.basename(name) in line]
    print("%-32s %6.1f MB peak, %5.2f s to the menu, slowest tap %.3f s, status %d" % (
        name, peak, started, tap, status))
    print("    %s" % (named[0] if named else "(no log line names it)"))


def line_case(program, work):
    data = tempfile.mkdtemp(dir=work)
    game = Driven(program, os.path.join(ROOT, "resources"), data)
    game.cmd("advance 1")
    piece = "W" * (1 << 20)
    began = time.monotonic()
    for _ in range(300):
        game.process.stdin.write(piece)
    answer = game.cmd("")  # the newline ends the 300 MiB line
    took = time.monotonic() - began
    peak = game.peak_mb()
    alive = game.cmd("advance 1").get("ok")
    status = game.quit()
    print("%-32s %6.1f MB peak, %5.2f s to write and answer, still answering: %s, status %d" % (
        "a 300 MiB driver line", peak, took, alive, status))
    print("    %s" % json.dumps(answer))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "ludo-vexal"))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="ludo-oversized-")
    try:
        print("== a 6 GiB sparse file of each kind in place of a resource")
        for name in FILES:
            file_case(args.program, name, work)
        print("== the driver's input")
        line_case(args.program, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
