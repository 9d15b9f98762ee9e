"""Drives build/ludo-vexal --driver from a test: commands in, one JSON answer a line out, and helpers that find
the game's nodes in the `tree` answer and tap them where they are."""

import json
import os
import signal
import struct
import subprocess
import sys
import zlib

PANEL_TAG = 16716340


class DriverError(AssertionError):
    pass


class Node:
    """One node of a `tree` answer, with its parent, so that tests can walk up and down."""

    def __init__(self, data, parent=None):
        self.data = data
        self.parent = parent
        self.children = [Node(c, self) for c in data.get("children", [])]

    def __getitem__(self, key):
        return self.data[key]

    def get(self, key, default=None):
        return self.data.get(key, default)

    @property
    def shown(self):
        """Visible itself and through all of its ancestors."""
        node = self
        while node is not None:
            if not node["visible"]:
                return False
            node = node.parent
        return True

    @property
    def centre(self):
        return self["x"], self["y"]

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find_all(self, predicate=None, **fields):
        """Every node below (and including) this one whose fields equal `fields` and that `predicate` accepts."""
        out = []
        for node in self.walk():
            if all(node.get(k) == v for k, v in fields.items()) and (predicate is None or predicate(node)):
                out.append(node)
        return out

    def find(self, predicate=None, **fields):
        found = self.find_all(predicate, **fields)
        if not found:
            raise DriverError("no node with %s in the tree" % (fields or predicate))
        return found[0]

    def has(self, predicate=None, **fields):
        return bool(self.find_all(predicate, **fields))

    def ancestor(self, **fields):
        node = self.parent
        while node is not None:
            if all(node.get(k) == v for k, v in fields.items()):
                return node
            node = node.parent
        raise DriverError("no ancestor with %s" % fields)

    def __repr__(self):
        extra = self.get("frame") or self.get("file") or self.get("text") or ""
        return "<%s tag=%s %s at %.0f,%.0f>" % (self["class"], self["tag"], extra, self["x"], self["y"])


class Game:
    """One run of the program under the driver. Use as a context manager: the program is asked to quit on the
    way out, and must end with status 0. Its standard error goes to a file unless `stderr` says otherwise
    (subprocess.PIPE: the test reads it)."""

    def __init__(self, program, data_dir, *args, env=None, headless=True, prefix=(), timeout=120, stderr=None):
        command = list(prefix) + [program]
        if headless:
            command.append("--headless")
        command += ["--virtual-time", "--driver", "--data-dir", data_dir] + list(args)
        full_env = dict(os.environ)
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        self.stderr_path = os.path.join(data_dir, "stderr-%d.txt" % os.getpid())
        os.makedirs(data_dir, exist_ok=True)
        self._stderr = open(self.stderr_path, "ab")
        self.timeout = timeout
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self._stderr if stderr is None else stderr, env=full_env, text=True,
                                        encoding="utf-8")
        self.last = None
        self.signalled = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
                self.process.stdin.close()
            except (BrokenPipeError, ValueError):
                pass
        try:
            self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        if self.process.stderr is not None:
            self.process.stderr.close()
        self._stderr.close()
        # Every run ends cleanly: a crash, a sanitizer report or a failed shut-down fails the test that ran it.
        # Only the test's own SIGKILL is no fault of the program.
        killed = self.signalled == signal.SIGKILL and self.process.returncode == -signal.SIGKILL
        if exc[0] is None and self.process.returncode != 0 and not killed:
            raise DriverError("the program ended with status %s; its log:\n%s"
                              % (self.process.returncode, self.stderr()[-4000:]))
        return False

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def raw(self, line):
        """Sends one command line and returns its answer as a dictionary."""
        if self.process.poll() is not None:
            raise DriverError("the program has ended (status %s); its log:\n%s"
                              % (self.process.returncode, self.stderr()[-4000:]))
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            self.process.wait(timeout=self.timeout)
            raise DriverError("no answer to %r: the program ended (status %s); its log:\n%s"
                              % (line, self.process.returncode, self.stderr()[-4000:]))
        self.last = json.loads(answer)
        return self.last

    def cmd(self, line):
        """Sends a command that must succeed."""
        answer = self.raw(line)
        if not answer.get("ok"):
            raise DriverError("%r failed: %s" % (line, answer))
        return answer

    def advance(self, seconds):
        return self.cmd("advance %g" % seconds)["time"]

    def tree(self):
        answer = self.cmd("tree")
        self.size = (answer["width"], answer["height"])
        return Node(answer["tree"]) if answer["tree"] is not None else None

    def tap(self, x, y):
        return self.cmd("tap %.2f %.2f" % (x, y))

    def tap_node(self, node):
        return self.tap(*node.centre)

    def back(self):
        return self.cmd("back")

    def type(self, text):
        return self.cmd("type " + text)

    def backspace(self):
        return self.cmd("backspace")

    def log(self):
        return self.cmd("log")["lines"]

    def wait_for(self, predicate, limit=60.0, step=0.1, what="the condition"):
        """Advances `step` at a time until predicate(tree) is true; returns that tree."""
        waited = 0.0
        while True:
            tree = self.tree()
            if tree is not None and predicate(tree):
                return tree
            if waited >= limit:
                raise DriverError("%s did not come within %.1f s of game time" % (what, limit))
            self.advance(step)
            waited += step

    def stop(self, signum):
        """Sends `signum` to the program, which waits for its next command, and returns its exit status."""
        self.signalled = signum
        self.process.send_signal(signum)
        status = self.process.wait(timeout=self.timeout)
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        return status

    def end(self, timeout=None):
        """Waits for the program to end by itself and returns its exit status."""
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        return self.process.wait(timeout=timeout or self.timeout)


def scene_class(tree):
    return tree["class"] if tree is not None else None


def panel(tree):
    """The open panel (a child of the scene tagged PANEL_TAG), or None."""
    for child in tree.children:
        if child["tag"] == PANEL_TAG:
            return child
    return None


def frame_item(tree, frame):
    """The tappable menu item that shows a picture of `frame` (the item itself, not the picture)."""
    picture = tree.find(frame=frame, predicate=lambda n: n.shown)
    node = picture
    while node is not None and not node["class"].startswith("MenuItem"):
        node = node.parent
    if node is None:
        raise DriverError("the %s picture is in no menu item" % frame)
    # A toggle's sub-items are menu items too: the outermost item is the one the menu reacts to.
    while node.parent is not None and node.parent["class"].startswith("MenuItem"):
        node = node.parent
    return node


def text_item(tree, text):
    """The menu item that carries a label with `text`."""
    label = tree.find(text=text, predicate=lambda n: n.shown)
    node = label
    while node is not None and not node["class"].startswith("MenuItem"):
        node = node.parent
    if node is None:
        raise DriverError("the label %r is in no menu item" % text)
    return node


def program_path():
    path = os.environ.get("LUDO_VEXAL")
    if not path:
        sys.exit("set LUDO_VEXAL to the program (build/ludo-vexal)")
    return path


def read_png(path):
    """(width, height, rows) of an 8-bit RGB or RGBA PNG; rows are lists of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("only 8-bit RGB or RGBA PNGs are read here")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def pixel_at_design(rows, size, point):
    """The screenshot's pixel under a design point (origin bottom-left) of a visible area of `size`."""
    height, width = len(rows), len(rows[0])
    x = int(point[0] / size[0] * width)
    y = int((1 - point[1] / size[1]) * height)
    return rows[min(max(y, 0), height - 1)][min(max(x, 0), width - 1)]
