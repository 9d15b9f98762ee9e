"""Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe: the browser reads
NUL-separated JSON commands on its fd 3 and writes answers and events on its fd 4). Standard library only.

    with Browser() as browser:          # a temporary profile, or Browser(profile=dir) to keep one
        page = browser.new_page()       # phone emulation: 390x844 CSS pixels, ratio 3, touch
        page.navigate(url)
        page.wait_for("window.ready === true")
        page.tap(195, 422)
        png = page.screenshot("shot.png")
        browser.restart()               # closed cleanly and started again on the same profile
"""

import base64
import fcntl
import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import zlib

PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}

# A headless browser that draws WebGL 2 on the CPU and talks to nothing but the pages it is sent to.
FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-extensions", "--metrics-recording-only", "--password-store=basic",
    "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--remote-debugging-pipe",
]

# key name -> (code, Windows virtual key code, text)
KEYS = {
    "Escape": ("Escape", 27, ""), "Backspace": ("Backspace", 8, ""), "Enter": ("Enter", 13, "\r"),
    "Tab": ("Tab", 9, ""), " ": ("Space", 32, " "), "ArrowLeft": ("ArrowLeft", 37, ""),
    "ArrowUp": ("ArrowUp", 38, ""), "ArrowRight": ("ArrowRight", 39, ""), "ArrowDown": ("ArrowDown", 40, ""),
}


class CDPError(AssertionError):
    """The browser refused a command, a wait ran out, or the page threw."""


def _above(fd, lowest):
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, lowest)
    os.close(fd)
    return moved


def find_chromium():
    path = os.environ.get("LUDO_CHROMIUM") or shutil.which("chromium")
    if not path:
        raise CDPError("no chromium on PATH and LUDO_CHROMIUM is not set (apt-get install chromium)")
    return path


class Browser:
    """One Chromium process. `profile` keeps its user data across restarts (and is left on disk); without it a
    temporary profile lives as long as this object."""

    def __init__(self, profile=None, chromium=None, args=(), timeout=30):
        self.chromium = chromium or find_chromium()
        self.args = list(args)
        self.timeout = timeout
        self._own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="ludo-chromium-")
        self.process = None
        self.pages = []
        self.start()

    # --- process

    def start(self):
        """Starts the browser on the profile; pages opened before a restart are gone."""
        flags = FLAGS + ["--user-data-dir=" + self.profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # The browser's ends go above 3 and 4, so that moving them there cannot close one another.
        to_browser_r, from_browser_w = (_above(fd, 10) for fd in (to_browser_r, from_browser_w))
        self._log_path = os.path.join(tempfile.gettempdir(), "ludo-chromium-%d-%d.log" % (os.getpid(), id(self)))
        log = open(self._log_path, "wb")
        # The protocol's pipe must sit on the browser's fds 3 and 4: bash moves them there and execs it.
        move = 'exec "$0" "$@" 3<&%d 4>&%d %d<&- %d>&-' % (to_browser_r, from_browser_w, to_browser_r,
                                                          from_browser_w)
        self.process = subprocess.Popen(
            ["/bin/bash", "-c", move, self.chromium] + flags + self.args + ["about:blank"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(to_browser_r, from_browser_w),
            start_new_session=True)  # its own process group, so that a hung browser goes with all its helpers
        log.close()
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._lock = threading.Condition()
        self._write_lock = threading.Lock()
        self._next_id = 0
        self._answers = {}
        self._events = []  # (session id or None, method, params), in arrival order
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.pages = []
        try:
            self.version = self.send("Browser.getVersion")
        except CDPError as e:
            raise CDPError("%s did not start: %s\n%s" % (self.chromium, e, self.log()[-2000:])) from None

    def close(self):
        """Closes the browser as a person would (its profile is written out), killing it only if it hangs."""
        if self.process is None:
            return
        if self.process.poll() is None:
            try:
                self.send("Browser.close", timeout=10)
            except CDPError:
                pass
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self._closed = True
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self._reader.join(timeout=5)
        self.process = None

    def restart(self):
        """Closed and started again on the same profile: what a player closing and reopening the browser does."""
        self.close()
        self.start()

    def quit(self):
        self.close()
        if self._own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)
        try:
            os.remove(self._log_path)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.quit()

    def log(self):
        """The browser's own stderr, for diagnostics."""
        try:
            with open(self._log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # --- protocol

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buffer += chunk
            *messages, buffer = buffer.split(b"\0")
            for raw in messages:
                message = json.loads(raw)
                with self._lock:
                    if "id" in message:
                        self._answers[message["id"]] = message
                    else:
                        self._events.append((message.get("sessionId"), message["method"],
                                             message.get("params", {})))
                    self._lock.notify_all()
                if message.get("method") == "Page.javascriptDialogOpening":
                    # Nobody can click a blocking dialog in a headless browser: accept it, as its default does.
                    self._post("Page.handleJavaScriptDialog", {"accept": True}, message.get("sessionId"))
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def _post(self, method, params, session):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        try:
            with self._write_lock:  # the reader thread answers dialogs while a test sends
                while data:
                    data = data[os.write(self._to_browser, data):]
        except OSError as e:
            raise CDPError("%s: the browser is gone (%s)" % (method, e)) from None
        return ident

    def send(self, method, params=None, session=None, timeout=None):
        """Sends one command and returns its result; a refusal raises CDPError."""
        ident = self._post(method, params, session)
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._lock:
            while ident not in self._answers:
                left = deadline - time.monotonic()
                if self._closed:
                    raise CDPError("%s: the browser closed the pipe" % method)
                if left <= 0:
                    raise CDPError("%s: no answer in %s s" % (method, timeout or self.timeout))
                self._lock.wait(left)
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise CDPError("%s: %s" % (method, answer["error"].get("message", answer["error"])))
        return answer.get("result", {})

    def mark(self):
        """A position in the event stream: wait_event(..., since=mark) sees only what arrived after it."""
        with self._lock:
            return len(self._events)

    def wait_event(self, method, session=None, since=0, predicate=None, timeout=None):
        """The params of the first event `method` (of `session`) after `since` that `predicate` accepts."""
        deadline = time.monotonic() + (timeout or self.timeout)
        index = since
        with self._lock:
            while True:
                while index < len(self._events):
                    sid, name, params = self._events[index]
                    index += 1
                    if name == method and (session is None or sid == session) and (
                            predicate is None or predicate(params)):
                        return params
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise CDPError("no %s event in %s s" % (method, timeout or self.timeout))
                self._lock.wait(left)

    def events(self, session=None, since=0):
        with self._lock:
            return [(m, p) for s, m, p in self._events[since:] if session is None or s == session]

    # --- pages

    def new_context(self):
        """A browser context of its own: a profile with storage, cache and service workers no other context sees."""
        return self.send("Target.createBrowserContext", {"disposeOnDetach": True})["browserContextId"]

    def new_page(self, url="about:blank", phone=True, context=None, **metrics):
        """A new tab attached on its own session, in `context` when given; with `phone` at the phone's size, ratio
        and touch (`metrics` overrides PHONE's fields)."""
        params = {"url": "about:blank"}
        if context is not None:
            params["browserContextId"] = context
        target = self.send("Target.createTarget", params)["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        if phone:
            page.emulate(**dict(PHONE, **metrics))
        if url != "about:blank":
            page.navigate(url)
        self.pages.append(page)
        return page


class Page:
    """One tab, through its flattened session."""

    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self._since = browser.mark()
        for domain in ("Page", "Runtime", "Log"):
            self.send(domain + ".enable")
        self.send("Page.setLifecycleEventsEnabled", {"enabled": True})

    def send(self, method, params=None, timeout=None):
        return self.browser.send(method, params, self.session, timeout)

    def wait_event(self, method, since=None, predicate=None, timeout=None):
        return self.browser.wait_event(method, self.session, self._since if since is None else since,
                                       predicate, timeout)

    def mark(self):
        return self.browser.mark()

    # --- set-up

    def emulate(self, width, height, deviceScaleFactor, mobile, touch=True):
        self.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": deviceScaleFactor,
                                                         "mobile": mobile})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
        if touch:
            self.send("Emulation.setEmitTouchEventsForMouse", {"enabled": False})

    def add_init_script(self, source):
        """Runs `source` in every document this page loads from now on, before the page's own scripts (to take
        away WebGL 2 or storage, say)."""
        return self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})["identifier"]

    def metrics(self):
        """The page's performance counters by name (JSHeapUsedSize, Nodes, TaskDuration, ...)."""
        self.send("Performance.enable")
        return {m["name"]: m["value"] for m in self.send("Performance.getMetrics")["metrics"]}

    # --- navigation

    def navigate(self, url, timeout=None):
        """Loads `url` and returns once its load event has fired."""
        since = self.mark()
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise CDPError("navigate %s: %s" % (url, result["errorText"]))
        self.wait_event("Page.loadEventFired", since=since, timeout=timeout)
        return result

    def reload(self, ignore_cache=False, timeout=None):
        since = self.mark()
        self.send("Page.reload", {"ignoreCache": ignore_cache})
        self.wait_event("Page.loadEventFired", since=since, timeout=timeout)

    def history(self):
        """(index of the current entry, [(id, url), ...])"""
        h = self.send("Page.getNavigationHistory")
        return h["currentIndex"], [(e["id"], e["url"]) for e in h["entries"]]

    def back(self):
        """The browser's back button (a phone's back gesture): one step back in the tab's history."""
        current, entries = self.history()
        if current == 0:
            raise CDPError("back: no earlier history entry")
        self.send("Page.navigateToHistoryEntry", {"entryId": entries[current - 1][0]})

    def set_hidden(self, hidden):
        """Hides the page as another app or the phone's home screen does (its window minimised: the document
        turns "hidden"), or shows it again."""
        window = self.browser.send("Browser.getWindowForTarget", {"targetId": self.target})["windowId"]
        self.browser.send("Browser.setWindowBounds", {"windowId": window, "bounds": {
            "windowState": "minimized" if hidden else "normal"}})
        want = "hidden" if hidden else "visible"
        self.wait_for("document.visibilityState === %s" % json.dumps(want), timeout=10)

    # --- script

    def evaluate(self, expression, await_promise=False, timeout=None, user_gesture=False):
        """The value of `expression` in the page (JSON-able values come back as Python ones); a throw raises."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": await_promise, "userGesture": user_gesture},
                           timeout)
        if "exceptionDetails" in result:
            raise CDPError("evaluate %r: %s" % (expression[:200], describe_exception(result["exceptionDetails"])))
        value = result.get("result", {})
        return value.get("value", None if value.get("type") == "undefined" else value.get("description"))

    def wait_for(self, condition, timeout=30, interval=0.05):
        """Polls the expression `condition` until it is truthy and returns its value (a start-up wait, not a
        measurement)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(condition)
            except CDPError as e:
                # A page that navigates (a back that leaves it, a reload) drops the evaluation under way: ask again.
                if "navigated or closed" not in str(e) and "context was destroyed" not in str(e):
                    raise
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise CDPError("wait_for %r: still %r after %s s; page said: %s"
                               % (condition, value, timeout, self.diagnostics()))
            time.sleep(interval)

    # --- input (CSS pixels of the viewport)

    def touch(self, kind, points):
        """One touch event: kind is "touchStart", "touchMove", "touchEnd" or "touchCancel"; points are (x, y)
        or (x, y, id), the fingers that are down after it."""
        touch_points = [{"x": p[0], "y": p[1], "id": p[2] if len(p) > 2 else i} for i, p in enumerate(points)]
        self.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": touch_points})

    def tap(self, x, y):
        self.touch("touchStart", [(x, y)])
        self.touch("touchEnd", [])

    def swipe(self, x0, y0, x1, y1, steps=8):
        self.touch("touchStart", [(x0, y0)])
        for i in range(1, steps + 1):
            self.touch("touchMove", [(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)])
        self.touch("touchEnd", [])

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 0 if kind == "mouseMoved" else 1})

    def key(self, key):
        """Presses and releases one key by its DOM name ("Escape", "Backspace", "a", ...)."""
        code, vk, text = KEYS.get(key, ("Key" + key.upper() if len(key) == 1 else key,
                                        ord(key.upper()) if len(key) == 1 else 0, key if len(key) == 1 else ""))
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk}
        if text:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk})

    # --- pictures

    def screenshot(self, path=None, clip=None):
        """The page as the browser drew it, a PNG at the device's pixel ratio; `clip` = (x, y, w, h) in CSS
        pixels takes only that part. Written to `path` when given; the bytes are returned."""
        params = {"format": "png"}
        if clip:
            params["clip"] = {"x": clip[0], "y": clip[1], "width": clip[2], "height": clip[3], "scale": 1}
        data = base64.b64decode(self.send("Page.captureScreenshot", params)["data"])
        if path:
            with open(path, "wb") as f:
                f.write(data)
        return data

    # --- what the page said

    def console(self):
        """[(type, text)] of console calls, thrown exceptions ("exception") and browser log entries, in order."""
        out = []
        for method, p in self.browser.events(self.session, self._since):
            if method == "Runtime.consoleAPICalled":
                out.append((p["type"], " ".join(describe_value(a) for a in p.get("args", []))))
            elif method == "Runtime.exceptionThrown":
                out.append(("exception", describe_exception(p["exceptionDetails"])))
            elif method == "Log.entryAdded":
                entry = p["entry"]
                out.append(("log." + entry["level"], entry.get("text", "") + (
                    " " + entry["url"] if entry.get("url") else "")))
        return out

    def exceptions(self):
        return [text for kind, text in self.console() if kind == "exception"]

    def diagnostics(self):
        lines = ["%s: %s" % item for item in self.console()[-20:]]
        return "\n  ".join([""] + lines) if lines else "(nothing)"

    def close(self):
        """Closes the tab and waits until it is gone: its unload handlers (a game stored as the page hides) have
        run by then, so the next tab of its origin finds what they wrote."""
        self.browser.send("Target.closeTarget", {"targetId": self.target})
        if self in self.browser.pages:
            self.browser.pages.remove(self)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            targets = self.browser.send("Target.getTargets")["targetInfos"]
            if all(t["targetId"] != self.target for t in targets):
                return
            time.sleep(0.05)


def describe_value(remote):
    if "value" in remote:
        return str(remote["value"])
    return remote.get("description", remote.get("type", ""))


def describe_exception(details):
    exception = details.get("exception")
    if exception and exception.get("description"):
        return exception["description"]
    return details.get("text", "exception")


def png_size(data):
    """(width, height) of PNG bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def png_pixels(data):
    """(width, height, rows) of 8-bit RGB or RGBA PNG bytes; rows are lists of (r, g, b, a) tuples. Plain
    Python: meant for small clips."""
    width, height = png_size(data)
    depth, colour = data[24], data[25]
    if depth != 8 or colour not in (2, 6):
        raise ValueError("only 8-bit RGB or RGBA PNGs are read here")
    channels = 3 if colour == 2 else 4
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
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
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else (up if pb <= pc else corner))) & 255
        pixels = [tuple(line[x * channels:(x + 1) * channels]) for x in range(width)]
        rows.append([p if channels == 4 else p + (255,) for p in pixels])
        previous = line
    return width, height, rows
