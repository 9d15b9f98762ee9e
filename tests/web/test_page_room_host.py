"""The page's room host as the module sees it, against the real room server (build/ludo-vexal-server, which serves
the page and its /ws on one origin): the browser's WebSocket through web/page.js into the module's listener and
back, Web Crypto's SHA-256, the address's servers and invite, the invite link, the share's clipboard fallback, and
the room code's own input over the canvas. Driven through the page's self-check window.ludo.room (?driver,
web/room_probe.h), which calls the module's RoomHost and records what its callbacks tell."""

import hashlib
import json
import os
import socket
import time
import unittest

import cdp
from page_driver import (BROWSER_SECONDS, PAGE_DIR, SERVER, WAIT_SECONDS, PageGame, RoomServer, page_missing)

QUERY = "driver&virtual-time&host=splash:0"
HELLO = json.dumps({"type": "hello", "version": 1})


def closed_port():
    """A port of 127.0.0.1 where nothing listens (taken from the kernel, then let go)."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class RoomPage:
    """One tab on the page, with the self-check's calls."""

    def __init__(self, test, query, base=None):
        self.game = PageGame(test.browser, base or test.base, None)
        test.addCleanup(self.close)
        self.page = self.game.page
        self.game.open(query)

    def close(self):
        try:
            self.page.close()
        except cdp.CDPError:
            pass

    def ask(self, op, **fields):
        answer = json.loads(self.page.evaluate("window.ludo.room(%s)" % json.dumps(json.dumps(dict(op=op,
                                                                                                  **fields)))))
        assert answer.get("ok") is True, (op, fields, answer)
        return answer

    def together(self, *requests):
        """The answers to `requests`, asked in one task of the page's: no event of the browser's comes between."""
        lines = ", ".join("JSON.parse(window.ludo.room(%s))" % json.dumps(json.dumps(r)) for r in requests)
        answers = json.loads(self.page.evaluate("JSON.stringify([%s])" % lines))
        assert all(a.get("ok") is True for a in answers), (requests, answers)
        return answers

    def open_then(self, url, then):
        """Opens a socket and asks `then` ({"op": ..., with the socket's id added}) in the same task of the page's,
        so that no event of the browser's can come between: (the socket's id, the answer to `then`)."""
        answers = json.loads(self.page.evaluate("""(() => {
            const opened = JSON.parse(window.ludo.room(JSON.stringify({op: 'open', url: %s})));
            const then = window.ludo.room(JSON.stringify(Object.assign(%s, {id: opened.id})));
            return JSON.stringify([opened, JSON.parse(then)]); })()""" % (json.dumps(url), json.dumps(then))))
        assert all(a.get("ok") is True for a in answers), (url, then, answers)
        return answers[0]["id"], answers[1]

    def events(self, what=None, id=None):
        return [e for e in self.ask("events")["events"]
                if (what is None or e["what"] == what) and (id is None or e.get("id") == id)]

    def wait_event(self, what, id=None, count=1):
        """The first `count` events of that kind (of that socket or call), once they have come."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            found = self.events(what, id)
            if len(found) >= count:
                return found[:count]
            if time.monotonic() > deadline:
                raise AssertionError("no %s event (id %s) after %d s; events: %s; page said: %s" % (
                    what, id, WAIT_SECONDS, self.events(), self.page.diagnostics()))
            time.sleep(0.05)

    def open_socket(self, url):
        return self.ask("open", url=url)["id"]

    def round_trip(self, url):
        """hello -> welcome on a new socket to `url`; the socket's id."""
        sid = self.open_socket(url)
        self.wait_event("opened", sid)
        self.assertSent(sid, HELLO)
        welcome = json.loads(self.wait_event("text", sid)[0]["text"])
        assert welcome == {"type": "welcome", "version": 1}, welcome
        return sid

    def assertSent(self, sid, text):
        assert self.ask("send", id=sid, text=text)["sent"] is True, (sid, self.events())

    def none_inside(self):
        """Whether every callback came from the browser's event loop, none inside a call of the module's."""
        return [e for e in self.events() if e["inside"]] == []


class RoomServerTest(unittest.TestCase):
    """One room server serving the page, one browser."""

    browser_args = ()
    server_args = ()

    @classmethod
    def setUpClass(cls):
        missing = page_missing()
        if missing:
            raise unittest.SkipTest(missing)
        if not os.access(SERVER, os.X_OK):
            raise unittest.SkipTest("no room server at %s (build it first)" % SERVER)
        cls.server = RoomServer(PAGE_DIR, cls.server_args)
        cls.base = cls.server.origin + "/index.html"
        cls.ws = "ws://127.0.0.1:%d/ws" % cls.server.port
        try:
            cls.browser = cdp.Browser(args=cls.browser_args, timeout=BROWSER_SECONDS)
        except Exception:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.stop()


class TransportTest(RoomServerTest):
    def test_hello_and_welcome_go_through_the_module_on_sockets_of_their_own(self):
        r = RoomPage(self, QUERY)
        self.assertEqual(r.ask("servers")["servers"], [self.ws], "the page's own origin")
        first, second = r.open_socket(self.ws), r.open_socket(self.ws)
        _, early = r.open_then(self.ws, {"op": "send", "text": HELLO})
        self.assertIs(early["sent"], False, "nothing is sent before it opens")
        r.wait_event("opened", first)
        r.wait_event("opened", second)
        r.assertSent(second, HELLO)
        self.assertEqual(json.loads(r.wait_event("text", second)[0]["text"]), {"type": "welcome", "version": 1})
        r.assertSent(first, HELLO)
        self.assertEqual(json.loads(r.wait_event("text", first)[0]["text"]), {"type": "welcome", "version": 1})
        # What the server says on one socket is heard on that one only.
        r.assertSent(first, json.dumps({"type": "join", "code": "22222Z"}))
        refused = json.loads(r.wait_event("text", first, count=2)[1]["text"])
        self.assertEqual((refused["type"], refused["code"]), ("error", "NO_ROOM"))
        self.assertEqual(len(r.events("text", second)), 1)
        # Closed by the module: nothing more, though the server's answer to the last frame is on its way (sent and
        # closed in one task of the page's, so that the answer cannot come between).
        sent, _ = r.together({"op": "send", "id": second, "text": json.dumps({"type": "join", "code": "33333Z"})},
                             {"op": "close", "id": second})
        self.assertIs(sent["sent"], True)
        self.assertIs(r.ask("send", id=second, text=HELLO)["sent"], False)
        r.round_trip(self.ws)
        r.assertSent(first, json.dumps({"type": "join", "code": "44444Z"}))
        r.wait_event("text", first, count=3)
        self.assertEqual([e["what"] for e in r.events(id=second)], ["opened", "text"])
        self.assertTrue(r.none_inside(), r.events())

    def test_a_socket_that_cannot_open_is_closed_1006_later(self):
        r = RoomPage(self, QUERY)
        unreachable = r.open_socket("ws://127.0.0.1:%d/ws" % closed_port())
        # (A relative address is one the browser resolves against the page's; these it refuses outright.)
        malformed = r.open_socket("ftp://127.0.0.1/ws")
        for sid in (unreachable, malformed):
            closed = r.wait_event("closed", sid)[0]
            self.assertEqual(closed["code"], 1006, closed)
            self.assertTrue(closed["reason"], "the log hears why")
            self.assertEqual([e["what"] for e in r.events(id=sid)], ["closed"])
        # Closed by the module before it ever opened (in the same task, so that no event can come first): no
        # event at all.
        quiet = [r.open_then(url, {"op": "close"})[0] for url in ("ws://[no address/ws", self.ws)]
        r.round_trip(self.ws)
        self.assertEqual([e for sid in quiet for e in r.events(id=sid)], [])
        self.assertTrue(r.none_inside(), r.events())

    def test_the_offline_worker_leaves_the_socket_alone(self):
        r = RoomPage(self, QUERY)
        r.page.wait_for("navigator.serviceWorker.controller !== null", timeout=WAIT_SECONDS * 2)
        r.round_trip(self.ws)
        # Through the worker, the socket's address is still the server's, not a cached file's.
        status = r.page.evaluate("fetch('/ws').then((r) => r.status)", await_promise=True)
        self.assertNotEqual(status, 200)


class CloseCodeTest(RoomServerTest):
    """A server that waits one second for hello."""

    server_args = ("--hello-timeout", "1")

    def test_the_servers_close_codes_come_through(self):
        r = RoomPage(self, QUERY)
        silent = r.open_socket(self.ws)
        self.assertEqual(r.wait_event("closed", silent)[0]["code"], 1008, "no hello in time")
        other = r.open_socket(self.ws)
        r.wait_event("opened", other)
        r.assertSent(other, json.dumps({"type": "hello", "version": 2}))
        self.assertEqual(json.loads(r.wait_event("text", other)[0]["text"])["code"], "VERSION")
        self.assertEqual(r.wait_event("closed", other)[0]["code"], 1000)
        # A server going down for a restart says so (1012): the game comes back.
        draining = r.round_trip(self.ws)
        self.server.process.terminate()
        self.assertEqual(r.wait_event("closed", draining)[0]["code"], 1012)
        self.assertTrue(r.none_inside(), r.events())


class CryptoTest(RoomServerTest):
    def test_sha256_through_web_crypto_and_random_bytes(self):
        r = RoomPage(self, QUERY)
        self.assertTrue(r.page.evaluate("window.isSecureContext"), "http://127.0.0.1 is a secure context")
        inputs = [b"", b"abc", bytes(range(256)) * 4, b"\x00nonce\x00"]
        calls = [r.ask("sha256", hex=data.hex())["id"] for data in inputs]
        for data, call in zip(inputs, calls):
            self.assertEqual(r.wait_event("digest", call)[0]["hex"], hashlib.sha256(data).hexdigest(), data[:8])
        small = [r.ask("random", size=32)["hex"] for _ in range(2)]
        self.assertEqual([len(h) for h in small], [64, 64])
        self.assertNotEqual(small[0], small[1])
        # More than the browser gives at once comes whole, and not as zeros.
        large = bytes.fromhex(r.ask("random", size=70000)["hex"])
        self.assertEqual(len(large), 70000)
        self.assertGreater(len(set(large[65536:])), 200)
        self.assertTrue(r.none_inside(), r.events())


class InsecureContextTest(RoomServerTest):
    """The page on a name of its own over plain http: not a secure context, so no Web Crypto."""

    browser_args = ("--host-resolver-rules=MAP ludo.test 127.0.0.1",)

    def test_no_web_crypto_answers_empty_and_the_socket_follows_the_pages_host(self):
        base = "http://ludo.test:%d/index.html" % self.server.port
        r = RoomPage(self, QUERY, base=base)
        self.assertFalse(r.page.evaluate("window.isSecureContext"))
        call = r.ask("sha256", hex="616263")["id"]
        self.assertEqual(r.wait_event("digest", call)[0]["hex"], "")
        servers = r.ask("servers")["servers"]
        self.assertEqual(servers, ["ws://ludo.test:%d/ws" % self.server.port])
        r.round_trip(servers[0])
        self.assertTrue(r.none_inside(), r.events())


class AddressTest(RoomServerTest):
    def test_servers_and_room_codes_from_the_address(self):
        r = RoomPage(self, QUERY)
        # (query, page protocol, page host) -> (servers, room code, problems)
        cases = [
            ("", "http:", "a.example:8080", ["ws://a.example:8080/ws"], "", 0),
            ("", "https:", "a.example", ["wss://a.example/ws"], "", 0),
            ("", "file:", "", [], "", 0),
            ("server=wss://b.example/rooms/ws", "https:", "a.example", ["wss://b.example/rooms/ws"], "", 0),
            ("server=https://b.example:8443/game/index.html?lang=zh", "https:", "a.example",
             ["wss://b.example:8443/ws"], "", 0),
            ("server=http://c.example", "file:", "", ["ws://c.example/ws"], "", 0),
            ("server=WS://d.example:9/ws,HTTPS://e.example/", "http:", "a.example",
             ["ws://d.example:9/ws", "wss://e.example/ws"], "", 0),
            ("server=ws%3A%2F%2Ff.example%2Fws", "http:", "a.example", ["ws://f.example/ws"], "", 0),
            ("server=ftp://g.example,ws://h.example/ws", "http:", "a.example", ["ws://h.example/ws"], "", 1),
            ("server=h.example:8080", "https:", "a.example", ["wss://a.example/ws"], "", 1),
            ("server=ws://", "http:", "a.example", ["ws://a.example/ws"], "", 1),
            ("server=ws://a b/ws", "http:", "a.example", ["ws://a.example/ws"], "", 1),
            ("room=abc234", "http:", "a.example", ["ws://a.example/ws"], "ABC234", 0),
            ("room=%41bC234&lang=zh", "http:", "a.example", ["ws://a.example/ws"], "ABC234", 0),
            ("room=ABC23", "http:", "a.example", ["ws://a.example/ws"], "", 1),
            ("room=ABC2345", "http:", "a.example", ["ws://a.example/ws"], "", 1),
            ("room=ABC10O", "http:", "a.example", ["ws://a.example/ws"], "", 1),
            ("room=ABCIL2", "http:", "a.example", ["ws://a.example/ws"], "", 1),
            ("room=ABC-23", "http:", "a.example", ["ws://a.example/ws"], "", 1),
        ]
        for query, protocol, host, servers, room, problems in cases:
            with self.subTest(query=query, protocol=protocol):
                answer = r.ask("options", query="?" + query, protocol=protocol, host=host)
                self.assertEqual((answer["servers"], answer["room"], len(answer["problems"])),
                                 (servers, room, problems), answer["problems"])

    def test_an_invite_is_taken_once_and_the_address_server_is_used(self):
        query = QUERY + "&room=abc234&server=http://127.0.0.1:%d/index.html" % self.server.port
        r = RoomPage(self, query)
        self.assertEqual(r.ask("servers")["servers"], [self.ws])
        r.round_trip(self.ws)
        taken = [r.ask("invite")["code"] for _ in range(3)]
        taken_lines = [line for line in r.page.evaluate("window.ludo.log")
                       if "the address's room ABC234 is taken" in line]
        # Once, whoever asked first (the game itself may have at its start).
        self.assertEqual(len(taken_lines), 1, taken_lines)
        self.assertIn(taken, (["ABC234", "", ""], ["", "", ""]))
        self.assertEqual(r.ask("link", code="ABC234")["link"], self.server.origin + "/index.html?room=ABC234",
                         "the page's own address, none of its parameters")

    def test_a_bad_invite_is_ignored_and_said(self):
        r = RoomPage(self, QUERY + "&room=abc12")
        self.assertEqual(r.ask("invite")["code"], "")
        self.assertTrue(any("room takes a room code" in line for line in r.page.evaluate("window.ludo.log")))


class ShareTest(RoomServerTest):
    TEXT = "Play aeroplane chess with me: room ABC234\nhttp://127.0.0.1/index.html?room=ABC234"

    def test_share_copies_without_a_share_sheet_and_uses_one_where_there_is(self):
        r = RoomPage(self, QUERY)
        self.browser.send("Browser.grantPermissions", {"origin": self.server.origin, "permissions": [
            "clipboardReadWrite", "clipboardSanitizedWrite"]})
        r.page.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
        r.page.evaluate("delete Navigator.prototype.share; delete navigator.share")
        call = r.ask("share", text=self.TEXT)["id"]
        self.assertIs(r.wait_event("shared", call)[0]["done"], True)
        self.assertEqual(r.page.evaluate("navigator.clipboard.readText()", await_promise=True), self.TEXT)
        # A share sheet: the link as its link; dismissed, it is not shared (and nothing is copied).
        r.page.evaluate("""navigator.clipboard.writeText('before'), window.shared = [], Navigator.prototype.share =
            (data) => (window.shared.push(data), window.shareAnswer)""")
        r.page.evaluate("window.shareAnswer = Promise.resolve()")
        call = r.ask("share", text=self.TEXT)["id"]
        self.assertIs(r.wait_event("shared", call)[0]["done"], True)
        r.page.evaluate("window.shareAnswer = Promise.reject(new DOMException('dismissed', 'AbortError'))")
        call = r.ask("share", text=self.TEXT)["id"]
        self.assertIs(r.wait_event("shared", call)[0]["done"], False)
        self.assertEqual(r.page.evaluate("window.shared"), [{
            "text": "Play aeroplane chess with me: room ABC234",
            "url": "http://127.0.0.1/index.html?room=ABC234"}] * 2)
        self.assertEqual(r.page.evaluate("navigator.clipboard.readText()", await_promise=True), "before")
        # Refused by the browser (no touch just before, say): copied instead.
        r.page.evaluate("window.shareAnswer = Promise.reject(new DOMException('no gesture', 'NotAllowedError'))")
        call = r.ask("share", text=self.TEXT)["id"]
        self.assertIs(r.wait_event("shared", call)[0]["done"], True)
        self.assertEqual(r.page.evaluate("navigator.clipboard.readText()", await_promise=True), self.TEXT)
        self.assertTrue(r.none_inside(), r.events())


class CodeInputTest(RoomServerTest):
    def value(self, r):
        return r.page.evaluate("document.getElementById('room-code') && document.getElementById('room-code').value")

    def focused(self, r):
        return r.page.evaluate("document.activeElement && document.activeElement.id") == "room-code"

    def test_the_code_input_over_the_canvas(self):
        r = RoomPage(self, QUERY)
        p = r.page
        self.assertIs(r.ask("code-begin")["shown"], True)
        self.assertTrue(self.focused(r), "focused, so that a phone's keyboard comes up")
        attributes = json.loads(p.evaluate("""(() => { const i = document.getElementById('room-code');
            return JSON.stringify([i.getAttribute('autocapitalize'), i.getAttribute('autocomplete'), i.spellcheck,
                                   i.maxLength, i.inputMode, i.enterKeyHint]); })()"""))
        self.assertEqual(attributes, ["characters", "off", False, 6, "text", "go"])
        # Over the middle of the canvas, and large.
        box = json.loads(p.evaluate("JSON.stringify(document.getElementById('room-code').getBoundingClientRect())"))
        canvas = json.loads(p.evaluate("JSON.stringify(document.getElementById('canvas').getBoundingClientRect())"))
        self.assertAlmostEqual(box["left"] + box["width"] / 2, canvas["left"] + canvas["width"] / 2, delta=2)
        self.assertAlmostEqual(box["top"] + box["height"] / 2, canvas["top"] + canvas["height"] / 2, delta=2)
        self.assertGreater(box["width"], canvas["width"] / 2)
        self.assertGreater(box["height"], 30)

        # Typed: upper case, the alphabet's characters only; the game hears none of it (Backspace is its back).
        for key in ["a", "b", "1", "c", "-", "Backspace", "d"]:
            p.key(key)
        self.assertEqual(self.value(r), "ABD")
        self.assertEqual(r.events("changed")[-1]["text"], "ABD")
        self.assertEqual({e["text"] for e in r.events("changed")}, {"A", "AB", "ABC", "ABD"})
        for key in "7xyz89":
            p.key(key)
        self.assertEqual(self.value(r), "ABD7XY", "six at most")
        p.key("Enter")
        self.assertEqual(r.wait_event("finished")[0]["confirmed"], True)
        p.key("Escape")
        self.assertEqual(r.wait_event("finished", count=2)[1]["confirmed"], False)
        # The focus gone elsewhere is a dismissal too; a touch on the input reaches it again.
        p.evaluate("document.getElementById('canvas').focus()")
        self.assertEqual(r.wait_event("finished", count=3)[2]["confirmed"], False)
        p.tap(box["left"] + box["width"] / 2, box["top"] + box["height"] / 2)
        p.wait_for("document.activeElement && document.activeElement.id === 'room-code'", timeout=WAIT_SECONDS)
        before = len(r.events())
        r.ask("code-end")
        self.assertIsNone(self.value(r), "gone from the page")
        self.assertEqual(len(r.events()), before, "its end tells nothing (not even its loss of focus)")

        # None of the input's keys reached the game (its Backspace and Escape are the game's back key, which opens
        # the quit question at the next frame), though the same key does once the input is gone.
        p.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))",
                   await_promise=True)
        self.assertFalse(r.game.exit_view())
        p.key("Backspace")
        p.wait_for("window.ludo.exitView", timeout=WAIT_SECONDS)
        self.assertTrue(r.none_inside(), r.events())

    def test_the_browsers_back_still_reaches_the_game_while_the_input_shows(self):
        r = RoomPage(self, QUERY)
        r.ask("code-begin")
        r.page.back()
        r.page.wait_for("window.ludo.exitView", timeout=WAIT_SECONDS)
        self.assertTrue(self.focused(r), "the input stays until the game ends it")


if __name__ == "__main__":
    unittest.main()
