"""The browser the web tests drive: headless Chromium at a phone's size draws WebGL 2 on the CPU, takes touches
and keys, goes back through history, hides and shows a page, tells what the page logged, and keeps a profile's
storage across a restart. Run: /usr/bin/python3 -m unittest -v test_harness (in tests/web)."""

import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading
import unittest

import cdp

PAGE = """<!doctype html>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { margin: 0; height: 100%; overflow: hidden } canvas { display: block; width: 100vw; height: 100vh; touch-action: none }</style>
<canvas id="c"></canvas>
<script>
const canvas = document.getElementById("c");
canvas.width = innerWidth * devicePixelRatio;
canvas.height = innerHeight * devicePixelRatio;
const gl = canvas.getContext("webgl2");
window.gl2 = null;
if (gl) {
  // The GLSL ES 3.00 path the game's renderer takes: a shader fills the top-left quarter, the rest is cleared.
  const shader = (kind, text) => {
    const s = gl.createShader(kind);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return s;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
    in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }`));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
    precision mediump float; uniform vec4 colour; out vec4 o; void main() { o = colour; }`));
  gl.linkProgram(program);
  const linked = gl.getProgramParameter(program, gl.LINK_STATUS);
  gl.clearColor(0.2, 0.4, 0.8, 1.0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.uniform4f(gl.getUniformLocation(program, "colour"), 1.0, 0.5, 0.0, 1.0);
  gl.enable(gl.SCISSOR_TEST);
  gl.scissor(0, canvas.height / 2, canvas.width / 2, canvas.height / 2);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  window.gl2 = {version: gl.getParameter(gl.VERSION), linked: linked, error: gl.getError(),
                renderer: gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER)};
}
window.seen = [];
const finger = t => [Math.round(t.clientX), Math.round(t.clientY)];
for (const kind of ["touchstart", "touchmove", "touchend"])
  addEventListener(kind, e => seen.push([e.type, e.touches.length].concat(
      e.changedTouches.length ? finger(e.changedTouches[0]) : [])), {passive: false});
addEventListener("keydown", e => seen.push(["keydown", e.key]));
addEventListener("popstate", e => seen.push(["popstate", history.state]));
document.addEventListener("visibilitychange", () => seen.push(["visibility", document.visibilityState]));
console.log("page up", innerWidth, innerHeight, devicePixelRatio, window.before || "");
window.ready = true;
</script>
"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """A server of `folder` on a free port of 127.0.0.1, in a thread; returns (server, base URL)."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_port


class HarnessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="ludo-web-page-")
        with open(os.path.join(cls.folder, "index.html"), "w", encoding="utf-8") as f:
            f.write(PAGE)
        cls.server, cls.url = serve(cls.folder)
        cls.browser = cdp.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.page = self.browser.new_page(self.url)
        self.page.wait_for("window.ready === true")

    def tearDown(self):
        self.page.close()

    def seen(self):
        return self.page.evaluate("seen")

    def test_the_page_sees_a_phone(self):
        self.assertEqual(self.page.evaluate("[innerWidth, innerHeight, devicePixelRatio]"), [390, 844, 3])
        self.assertTrue(self.page.evaluate("'ontouchstart' in window && navigator.maxTouchPoints > 0"))
        self.assertTrue(self.page.evaluate("matchMedia('(pointer: coarse)').matches"))

    def test_webgl2_draws_on_the_cpu_and_the_screenshot_shows_it(self):
        gl2 = self.page.evaluate("gl2")
        self.assertIsNotNone(gl2, "no WebGL 2 context in headless Chromium; page said: "
                             + self.page.diagnostics())
        print("\nWebGL 2 in headless Chromium: %s, %s" % (gl2["version"], gl2["renderer"]), file=sys.stderr)
        self.assertTrue(gl2["version"].startswith("WebGL 2.0"), gl2)
        self.assertTrue(gl2["linked"], "a GLSL ES 3.00 program links")
        self.assertEqual(gl2["error"], 0)
        # Shader colour in the top-left quarter, clear colour elsewhere; one CSS pixel is 3x3 device pixels.
        for (x, y), colour in (((20, 20), (255, 128, 0)), ((370, 820), (51, 102, 204)),
                               ((370, 20), (51, 102, 204))):
            with self.subTest(at=(x, y)):
                width, height, rows = cdp.png_pixels(self.page.screenshot(clip=(x, y, 2, 2)))
                self.assertEqual((width, height), (6, 6), "device pixels")
                for channel, want in zip(rows[0][0][:3], colour):
                    self.assertAlmostEqual(channel, want, delta=2)
        path = os.path.join(self.folder, "shot.png")
        data = self.page.screenshot(path)
        self.assertEqual(cdp.png_size(data), (1170, 2532), "390x844 CSS pixels at ratio 3")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)

    def test_touches_and_keys_reach_the_page(self):
        self.page.tap(100, 200)
        self.page.swipe(50, 600, 300, 600, steps=2)
        self.page.key("Escape")
        self.page.key("Backspace")
        self.assertEqual(self.seen(), [
            ["touchstart", 1, 100, 200], ["touchend", 0, 100, 200],
            ["touchstart", 1, 50, 600], ["touchmove", 1, 175, 600], ["touchmove", 1, 300, 600],
            ["touchend", 0, 300, 600],
            ["keydown", "Escape"], ["keydown", "Backspace"]])

    def test_back_pops_the_pushed_history_entry(self):
        self.page.evaluate("history.pushState({pushed: 1}, '')")
        self.page.back()
        self.page.wait_for("seen.length > 0")
        self.assertEqual(self.seen(), [["popstate", None]])
        self.assertEqual(self.page.evaluate("location.href"), self.url, "still the page: only the entry popped")

    def test_hidden_and_shown_again(self):
        self.page.set_hidden(True)
        self.page.set_hidden(False)
        self.assertEqual(self.seen(), [["visibility", "hidden"], ["visibility", "visible"]])

    def test_a_script_runs_before_the_page_s_own_on_every_load(self):
        self.page.add_init_script("window.before = 'first'; HTMLCanvasElement.prototype.getContext = () => null")
        for load in (self.page.reload, lambda: self.page.navigate(self.url + "?again")):
            load()
            self.page.wait_for("window.ready === true")
            self.assertIsNone(self.page.evaluate("gl2"), "the page ran after the script and found no WebGL")
        self.assertEqual([text for kind, text in self.page.console() if kind == "log"],
                         ["page up 390 844 3 ", "page up 390 844 3 first", "page up 390 844 3 first"])

    def test_console_and_exceptions_are_collected(self):
        self.page.evaluate("console.warn('careful', 42); setTimeout(() => { throw new Error('late failure') })")
        self.page.evaluate("new Promise(r => setTimeout(r, 50))", await_promise=True)
        console = self.page.console()
        self.assertIn(("log", "page up 390 844 3 "), console)
        self.assertIn(("warning", "careful 42"), console)
        self.assertTrue(any("late failure" in text for text in self.page.exceptions()), console)
        with self.assertRaisesRegex(cdp.CDPError, "at once"):
            self.page.evaluate("throw new Error('at once')")
        self.assertEqual(self.page.evaluate("new Promise(r => setTimeout(() => r({a: [1, 'b']}), 10))",
                                            await_promise=True), {"a": [1, "b"]})
        self.assertIsNone(self.page.evaluate("undefined"))


class ProfileTest(unittest.TestCase):
    """What a player gets after closing and reopening the browser: the page's stores, on the same origin."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ludo-web-page-")
        with open(os.path.join(self.folder, "index.html"), "w", encoding="utf-8") as f:
            f.write("<!doctype html><title>store</title>")
        self.server, self.url = serve(self.folder)
        self.profile = tempfile.mkdtemp(prefix="ludo-web-profile-")

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.profile, ignore_errors=True)

    def test_local_storage_and_indexed_db_survive_a_restart(self):
        write = """new Promise((resolve, reject) => {
          localStorage.setItem("k", "v1");
          const open = indexedDB.open("db", 1);
          open.onupgradeneeded = () => open.result.createObjectStore("files");
          open.onsuccess = () => {
            const tx = open.result.transaction("files", "readwrite");
            tx.objectStore("files").put("saved game", "/data/game");
            tx.oncomplete = () => resolve(true);
            tx.onerror = () => reject(tx.error);
          };
          open.onerror = () => reject(open.error);
        })"""
        read = """new Promise((resolve, reject) => {
          const open = indexedDB.open("db", 1);
          open.onupgradeneeded = () => open.result.createObjectStore("files");
          open.onsuccess = () => {
            const get = open.result.transaction("files").objectStore("files").get("/data/game");
            get.onsuccess = () => resolve([localStorage.getItem("k"), get.result === undefined ? null : get.result]);
          };
          open.onerror = () => reject(open.error);
        })"""
        browser = cdp.Browser(profile=self.profile)
        try:
            self.assertEqual(browser.new_page(self.url).evaluate(read, await_promise=True), [None, None])
            browser.new_page(self.url).evaluate(write, await_promise=True)
            browser.restart()
            self.assertEqual(browser.new_page(self.url).evaluate(read, await_promise=True), ["v1", "saved game"])
        finally:
            browser.quit()
        self.assertTrue(os.path.isdir(self.profile), "a profile the caller gave is kept")


if __name__ == "__main__":
    unittest.main()
