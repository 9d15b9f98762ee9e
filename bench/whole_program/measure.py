#!/usr/bin/python3
"""Whole-program figures of the desktop game: the time from start to the first frame shown, the peak memory of a
whole four-computer game, and the CPU the windowed program uses at 50 frames per second.

    bench/whole_program/measure.py startup [--runs 7]   first frame on the window, splash first and menu first
    bench/whole_program/measure.py memory               peak resident memory of a whole game, headless and windowed
    bench/whole_program/measure.py idle [--seconds 10]  CPU of the window idling on the menu and the game screen
    bench/whole_program/measure.py all
    bench/whole_program/measure.py hostile [--case KIND]   peak memory with oversized pictures and texts planted

The program is build/ludo-vexal unless --program names another. Windows open on an Xvfb server started here;
without a sound card SDL's dummy audio driver stands in. Standard library only."""

import argparse
import base64
import gzip
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PANEL_TAG = 16716340
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


# ---- the X server and the environment ----

class Xvfb:
    """An X server of our own for the windowed runs; DISPLAY names it."""

    def __init__(self):
        if shutil.which("Xvfb") is None:
            sys.exit("Xvfb is not installed (Debian: xvfb)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x1024x24",
                                         "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait()


def program_env(display=None):
    env = dict(os.environ)
    env["SDL_AUDIODRIVER"] = env.get("SDL_AUDIODRIVER", "dummy")
    if display is not None:
        env["SDL_VIDEODRIVER"] = "x11"
        env["DISPLAY"] = display
    else:
        env["SDL_VIDEODRIVER"] = "offscreen"
    return env


def describe_env():
    cache = os.environ.get("MESA_SHADER_CACHE_DISABLE")
    return "Mesa shader cache %s" % ("disabled" if cache in ("true", "1") else "enabled")


# ---- the driver ----

class Node:
    def __init__(self, data, parent=None):
        self.data, self.parent = data, parent
        self.children = [Node(c, self) for c in data.get("children", [])]

    def get(self, key, default=None):
        return self.data.get(key, default)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    @property
    def shown(self):
        node = self
        while node is not None:
            if not node.get("visible"):
                return False
            node = node.parent
        return True

    def find_all(self, predicate):
        return [n for n in self.walk() if predicate(n)]


class Driven:
    """The program under its driver (--driver), on the virtual clock or the real one."""

    def __init__(self, program, data_dir, args, env, prefix=(), resources=None):
        command = list(prefix) + [program, "--driver", "--data-dir", data_dir,
                                  "--resources", resources or os.path.join(ROOT, "resources")] + list(args)
        self.stderr = open(os.path.join(data_dir, "stderr.txt"), "wb")
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr,
                                        env=env, text=True)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def answer(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("the program ended (status %s)" % self.process.wait())
        reply = json.loads(line)
        if not reply.get("ok"):
            raise RuntimeError("the driver refused: %s" % reply)
        return reply

    def cmd(self, line):
        self.send(line)
        return self.answer()

    def tree(self):
        return Node(self.cmd("tree")["tree"])

    def tap(self, node):
        self.cmd("tap %.2f %.2f" % (node.get("x"), node.get("y")))

    def quit(self):
        try:
            self.send("quit")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        status = self.process.wait(timeout=120)
        self.stderr.close()
        return status


def menu_item_with(tree, predicate):
    """The outermost menu item holding a shown node that `predicate` accepts."""
    for node in tree.find_all(lambda n: predicate(n) and n.shown):
        item = node
        while item is not None and not item.get("class", "").startswith("MenuItem"):
            item = item.parent
        while item is not None and item.parent is not None and item.parent.get("class", "").startswith("MenuItem"):
            item = item.parent
        if item is not None:
            return item
    raise RuntimeError("no menu item found")


def panel_class(tree):
    for child in tree.children:
        if child.get("tag") == PANEL_TAG:
            return child.get("class")
    return None


def seat_type(toggle):
    frames = [n.get("frame") or "" for n in toggle.walk()]
    if "setting_player_cover.png" in frames:
        return 2
    return 1 if any(f.startswith("icon_ai_") for f in frames) else 0


def start_game(game, types):
    """From the menu: the settings, each seat's toggle tapped until it shows types[seat], then Start; the game
    screen comes up (the tutorial over it when this is the first game)."""
    game.tap(menu_item_with(game.tree(), lambda n: n.get("frame") == "btn_start.png"))
    game.cmd("advance 0.3")
    colours = ["green", "red", "yellow", "blue"]
    for seat, wanted in enumerate(types):
        for _ in range(3):
            toggles = [n for n in game.tree().find_all(lambda n: n.get("class") == "MenuItemToggle"
                                                       and n.get("tag") == seat)
                       if any(colours[seat] in (c.get("frame") or "") for c in n.walk())]
            if not toggles:
                raise RuntimeError("no player toggle for seat %d" % seat)
            if seat_type(toggles[0]) == wanted:
                break
            game.tap(toggles[0])
            game.cmd("advance 0.1")
    game.tap(menu_item_with(game.tree(), lambda n: n.get("text") == "Start"))
    game.cmd("advance 0.5")
    if game.tree().get("class") != "GameScene":
        raise RuntimeError("the game did not start")


def close_tutorial(game):
    if panel_class(game.tree()) == "HelpPanel":
        game.cmd("back")
        game.cmd("advance 0.3")


# ---- start-up ----

def build_shim(folder):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        sys.exit("no C compiler for the first-frame probe")
    shim = os.path.join(folder, "first_frame.so")
    subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-o", shim, os.path.join(HERE, "first_frame.c"), "-ldl"],
                   check=True)
    return shim


def startup(args):
    work = tempfile.mkdtemp(prefix="ludo-startup-")
    xvfb = Xvfb()
    try:
        shim = build_shim(work)
        print("== time from start to the first frame shown (window under Xvfb, %s)" % describe_env())
        for name, extra in (("splash first (the default)", []), ("menu first (--host splash=0)",
                                                                  ["--host", "splash=0"])):
            data = os.path.join(work, "data-" + str(len(extra)))
            out = os.path.join(work, "first-frame-%d.txt" % len(extra))
            times = []
            # The first run makes the store and fills the page cache: as a player's second start, it is not counted.
            for run in range(args.runs + 1):
                if os.path.exists(out):
                    os.remove(out)
                env = program_env(xvfb.display)
                env.update(LD_PRELOAD=shim, LUDO_FIRST_FRAME_OUT=out, LUDO_FIRST_FRAME_EXIT="1")
                env["LUDO_T0_NS"] = str(time.time_ns())
                status = subprocess.run([args.program, "--data-dir", data, "--resources",
                                         os.path.join(ROOT, "resources")] + extra, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode
                if status != 0 or not os.path.exists(out):
                    sys.exit("%s: the program ended with status %d before a frame was shown" % (name, status))
                with open(out) as f:
                    milliseconds = float(f.read().split()[0])
                if run > 0:
                    times.append(milliseconds)
            print("%-30s median %6.1f ms   runs: %s" % (name, statistics.median(times),
                                                          " ".join("%.0f" % t for t in times)))
    finally:
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


# ---- memory ----

def max_rss_kib(report):
    with open(report) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.split(":")[1])
    raise RuntimeError("no maximum resident set size in " + report)


def status_kib(pid, field):
    """A size from /proc/PID/status (VmRSS, VmHWM), in KiB; 0 when unknown."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def play_whole_game(game, pid=None):
    """Four computers from the menu to the game-over panel; the resident memory every 200 s of game time."""
    start_game(game, [1, 1, 1, 1])
    close_tutorial(game)
    samples = []
    played = 0
    while panel_class(game.tree()) != "GameOverPanel":
        if played >= 4 * 3600:
            raise RuntimeError("no winner after four hours of game time")
        game.cmd("advance 20")
        played += 20
        if pid is not None and played % 200 == 0:
            samples.append((played, status_kib(pid, "VmRSS")))
    game.cmd("advance 1")
    return played, samples


def memory(args):
    work = tempfile.mkdtemp(prefix="ludo-memory-")
    xvfb = Xvfb()
    try:
        print("== peak memory of a whole four-computer game (/usr/bin/time -v, maximum resident set size)")
        for name, headless in (("headless, virtual time (no frame drawn: only screenshots draw)", True),
                               ("window under Xvfb, virtual time, every frame drawn", False)):
            data = os.path.join(work, "headless" if headless else "window")
            os.makedirs(data)
            report = os.path.join(work, "time-%s.txt" % ("headless" if headless else "window"))
            extra = ["--virtual-time", "--host", "splash=0"] + (["--headless"] if headless else [])
            game = Driven(args.program, data, extra, program_env(None if headless else xvfb.display),
                          prefix=["/usr/bin/time", "-v", "-o", report])
            started = time.monotonic()
            pid = find_child(game.process.pid, os.path.basename(args.program))
            played, samples = play_whole_game(game, pid)
            high_water = status_kib(pid, "VmHWM") if pid is not None else 0
            status = game.quit()
            if status != 0:
                sys.exit("%s: the program ended with status %d" % (name, status))
            print("%-62s %6.1f MB peak, VmHWM %.1f MB  (%d s of game, %.1f s to run)" % (
                name, max_rss_kib(report) / 1024.0, high_water / 1024.0, played, time.monotonic() - started))
            if samples:
                print("    resident along the game (game s: MB): " +
                      ", ".join("%d: %.1f" % (t, kib / 1024.0) for t, kib in samples))
    finally:
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


def find_child(parent, name, limit=5.0):
    """The pid of the descendant of `parent` whose command is `name` (the program under /usr/bin/time)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/comm" % entry) as f:
                    comm = f.read().strip()
            except OSError:
                continue
            if int(fields[1]) == parent and name.startswith(comm):
                return int(entry)
        time.sleep(0.05)
    return None


# ---- CPU ----

def thread_ticks(pid):
    """{thread name group: utime + stime ticks} of every thread of `pid`: the main thread, Mesa's llvmpipe
    rasterizer threads, and the rest."""
    groups = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                comm = f.read().strip()
        except OSError:
            continue
        if int(tid) == pid:
            group = "main thread"
        elif comm.startswith("llvmpipe"):
            group = "llvmpipe threads"
        else:
            group = "other threads"
        groups[group] = groups.get(group, 0) + int(fields[11]) + int(fields[12])
    return groups


def process_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def measure_cpu(game, xvfb, seconds):
    """CPU of the program (per thread group) and of the X server while the program runs `seconds` of frames
    paced at 50 per second; the first second is left out."""
    game.send("advance %g" % (seconds + 1.5))
    time.sleep(1.0)
    pid = game.process.pid
    before, server_before, t0 = thread_ticks(pid), process_ticks(xvfb.process.pid), time.monotonic()
    time.sleep(seconds)
    after, server_after, t1 = thread_ticks(pid), process_ticks(xvfb.process.pid), time.monotonic()
    game.answer()
    wall = t1 - t0
    percent = {k: 100.0 * (after.get(k, 0) - before.get(k, 0)) / CLOCK_TICKS / wall for k in after}
    total = sum(percent.values())
    server = 100.0 * (server_after - server_before) / CLOCK_TICKS / wall
    return total, percent, server


def idle(args):
    work = tempfile.mkdtemp(prefix="ludo-idle-")
    xvfb = Xvfb()
    try:
        print("== CPU of the windowed program at 50 frames per second (450x800 window under Xvfb, Mesa llvmpipe; "
              "%.0f s each, %% of one core)" % args.seconds)
        scenes = (
            ("menu", None, False),
            ("tutorial over the first game", [0, 2, 1, 2], False),
            ("game screen, a person's roll awaited", [0, 2, 1, 2], True),
            ("game screen, four computers playing", [1, 1, 1, 1], True),
        )
        for index, (name, types, close) in enumerate(scenes):
            data = os.path.join(work, "data-%d" % index)
            os.makedirs(data)
            game = Driven(args.program, data, ["--host", "splash=0"], program_env(xvfb.display))
            game.cmd("advance 1")
            if types is not None:
                start_game(game, types)
                if close:
                    close_tutorial(game)
                    game.cmd("advance 1")
            total, groups, server = measure_cpu(game, xvfb, args.seconds)
            status = game.quit()
            if status != 0:
                sys.exit("%s: the program ended with status %d" % (name, status))
            detail = ", ".join("%s %.1f" % (k, v) for k, v in sorted(groups.items()))
            print("%-40s program %5.1f %%  (%s)   Xvfb %5.1f %%" % (name, total, detail, server))
    finally:
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


# ---- hostile pictures and texts ----

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_file(path, width, height, rows=None):
    """An all-zero RGBA PNG of width x height, compressed row by row (never held whole); with `rows` set, only
    that many rows of data follow a header that declares `height`."""
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        packer = zlib.compressobj(9)
        row = bytes(1 + 4 * width)
        data = b"".join(packer.compress(row) for _ in range(height if rows is None else rows)) + packer.flush()
        f.write(png_chunk(b"IDAT", data) + png_chunk(b"IEND", b""))


def embed_picture(resources, picture):
    """The picture gzipped and base64'd into every particle definition, the file it names made absent."""
    with open(picture, "rb") as f:
        embedded = base64.b64encode(gzip.compress(f.read(), 9)).decode()
    for name in ("particle_bomb", "particle_crash", "particle_gold_tail"):
        path = os.path.join(resources, "particles", name + ".plist")
        with open(path) as f:
            text = f.read()
        text = re.sub(r"(<key>textureFileName</key>\s*<string>)[^<]*", r"\1absent.png", text)
        text = re.sub(r"(<key>textureImageData</key>\s*<string>)[^<]*", lambda m: m.group(1) + embedded, text)
        with open(path, "w") as f:
            f.write(text)
    return len(embedded)


def replace_start(resources, text):
    path = os.path.join(resources, "strings", "gameinfo_en.plist")
    with open(path) as f:
        plist = f.read()
    with open(path, "w") as f:
        f.write(plist.replace("<string>Start</string>", "<string>%s</string>" % text, 1))


MENU_FIRST = ["--host", "splash=0"]
HOSTILE_CASES = (
    # name, what it plants, extra arguments, what to play
    ("PNG header declaring 60000x60000 (65 B) as game_bg.png", "header", MENU_FIRST, "game"),
    ("all-zero PNG 25000x25000 (2.4 MB) as game_bg.png", "big", MENU_FIRST, "game"),
    ("the same embedded in the three particle definitions", "embedded", MENU_FIRST, "game"),
    ("PNG 17000x4 as game_bg.png (wider than GL's textures)", "wide", MENU_FIRST, "game"),
    ("\"Start\" replaced by 1,000,000 W", "text-1m", MENU_FIRST, "menu"),
    ("\"Start\" replaced by 100,000 W", "text-100k", MENU_FIRST, "menu"),
    ("--host age= with 130,000 characters (the splash shows it)", "age", ["--host", "age=" + "W" * 130000], "splash"),
)


def plant(kind, resources, work):
    background = os.path.join(resources, "imgs", "game_bg.png")
    if kind == "header":
        png_file(background, 60000, 60000, rows=0)
    elif kind == "big":
        png_file(background, 25000, 25000)
    elif kind == "embedded":
        picture = os.path.join(work, "big.png")
        if not os.path.exists(picture):
            png_file(picture, 25000, 25000)
        embed_picture(resources, picture)
    elif kind == "wide":
        png_file(background, 17000, 4)
    elif kind == "text-1m":
        replace_start(resources, "W" * 1000000)
    elif kind == "text-100k":
        replace_start(resources, "W" * 100000)


def screenshot(game, shot):
    """Empty when the screenshot was written, else the driver's error: the program goes on either way."""
    game.send("screenshot " + shot)
    line = game.process.stdout.readline()
    if not line:
        raise RuntimeError("the program ended (status %s)" % game.process.wait())
    reply = json.loads(line)
    return "" if reply.get("ok") else "; screenshot refused: " + reply.get("error", "")[:40]


def play_hostile(game, flow, shot):
    """"splash": the splash (its age label) and on to the menu. "menu": the settings panel (its Start label).
    "game": a four-computer game with the tutorial open for a while (its particles) and five minutes of play
    (knock-outs). A screenshot at the end."""
    if flow == "splash":
        game.cmd("advance 1")
        refused = screenshot(game, shot)
        game.cmd("advance 4")
        game.cmd("log")
        return refused
    game.cmd("advance 3")
    if flow == "menu":
        game.tap(menu_item_with(game.tree(), lambda n: n.get("frame") == "btn_start.png"))
        game.cmd("advance 1")
    else:
        start_game(game, [1, 1, 1, 1])
        game.cmd("advance 5")
        close_tutorial(game)
        game.cmd("advance 300")
    refused = screenshot(game, shot)
    game.cmd("log")
    return refused


def hostile(args):
    work = tempfile.mkdtemp(prefix="ludo-hostile-")
    try:
        print("== hostile pictures and texts, headless (off-screen GL), virtual time; /usr/bin/time -v")
        for index, (name, kind, extra, flow) in enumerate(HOSTILE_CASES):
            if args.case and args.case not in kind:
                continue
            resources = os.path.join(work, "resources-%d" % index)
            shutil.copytree(os.path.join(ROOT, "resources"), resources)
            plant(kind, resources, work)
            data = os.path.join(work, "data-%d" % index)
            os.makedirs(data)
            report = os.path.join(work, "time-%d.txt" % index)
            prefix = ["/usr/bin/time", "-v", "-o", report] + (args.limit.split() if args.limit else [])
            game = Driven(args.program, data, ["--headless", "--virtual-time"] + extra,
                          program_env(None), prefix=prefix, resources=resources)
            started = time.monotonic()
            outcome = "answers"
            try:
                outcome += play_hostile(game, flow, os.path.join(work, "shot-%d.png" % index))
                status = game.quit()
                if status != 0:
                    outcome = "status %d at quit" % status
            except (RuntimeError, OSError) as e:
                outcome = str(e)
                game.process.kill()
                game.process.wait()
                game.stderr.close()
            with open(os.path.join(data, "stderr.txt"), errors="replace") as f:
                lines = [l.strip()[:160] for l in f if any(k in l for k in ("Image:", "Label:", "GLRenderer:",
                                                                               "ParticleSystem:", "TextureCache:"))]
            try:
                peak = "%8.1f MB" % (max_rss_kib(report) / 1024.0)
            except (RuntimeError, OSError):
                peak = "       ? MB"
            print("%-58s %s  %6.1f s  %s" % (name, peak, time.monotonic() - started, outcome))
            for line in lines[:4]:
                print("    " + line)
            shutil.rmtree(resources, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["startup", "memory", "idle", "hostile", "all"])
    parser.add_argument("--case", help="hostile: only the cases whose kind contains this (header, big, ...)")
    parser.add_argument("--limit", help="hostile: a command put before the program, e.g. \"prlimit --as=4000000000\"")
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "ludo-vexal"))
    parser.add_argument("--runs", type=int, default=7, help="start-up runs per variant (default 7)")
    parser.add_argument("--seconds", type=float, default=10, help="seconds of CPU measurement (default 10)")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if not os.access(args.program, os.X_OK):
        sys.exit("no program at %s: build it first, or pass --program" % args.program)
    if args.what in ("startup", "all"):
        startup(args)
    if args.what in ("memory", "all"):
        memory(args)
    if args.what in ("idle", "all"):
        idle(args)
    if args.what == "hostile":
        hostile(args)


if __name__ == "__main__":
    main()
