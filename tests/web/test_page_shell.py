"""The page around the game: the folder that scripts/web serve publishes (the page's files, nothing of the build).
Needs scripts/web build."""

import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from page_driver import PAGE_DIR, ROOT, START_SECONDS
from test_offline import worker_files


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServedFolderTest(unittest.TestCase):
    def test_the_page_folder_holds_the_pages_files_alone(self):
        if not os.path.isfile(os.path.join(PAGE_DIR, "sw.js")):
            self.skipTest("no web build in %s (scripts/web build)" % PAGE_DIR)
        self.assertEqual(sorted(worker_files(PAGE_DIR) + ["sw.js"]), sorted(os.listdir(PAGE_DIR)),
                         "every file published is one the page keeps offline, and nothing else")

    def test_scripts_web_serve_publishes_the_page_and_nothing_of_the_build(self):
        build = os.path.join(ROOT, "build-web")
        if os.path.realpath(PAGE_DIR) != os.path.realpath(os.path.join(build, "page")):
            self.skipTest("scripts/web serves build-web/page/, not the page under test (%s)" % PAGE_DIR)
        # (scripts/web builds first: on the build the tests run, that finds nothing to do)
        port = free_port()
        said = tempfile.TemporaryFile()
        server = subprocess.Popen([os.path.join(ROOT, "scripts", "web"), "serve", str(port)],
                                  stdin=subprocess.DEVNULL, stdout=said, stderr=said, start_new_session=True)
        try:
            url = "http://127.0.0.1:%d/" % port

            def get(path):
                try:
                    with urllib.request.urlopen(url + path, timeout=10) as answer:
                        return answer.status, answer.read()
                except urllib.error.HTTPError as e:
                    return e.code, b""

            deadline = time.monotonic() + START_SECONDS
            while True:
                try:
                    status, _ = get("index.html")
                    break
                except OSError:
                    if server.poll() is not None or time.monotonic() > deadline:
                        said.seek(0)
                        self.fail("scripts/web serve did not answer: %s" % said.read().decode(errors="replace"))
                    time.sleep(0.5)
            self.assertEqual(200, status)
            for name in worker_files(PAGE_DIR) + ["sw.js"]:
                with open(os.path.join(PAGE_DIR, name), "rb") as f:
                    self.assertEqual((200, f.read()), get(name), name)
            with open(os.path.join(PAGE_DIR, "index.html"), "rb") as f:
                self.assertEqual((200, f.read()), get(""), "the address alone is the page")
            for name in ["CMakeCache.txt", "build.ninja", "compile_commands.json", ".web-deps-prefix", "CMakeFiles/",
                         "web/", "page/index.html", "../CMakeCache.txt"]:
                self.assertEqual(404, get(name)[0], "%s is published" % name)
        finally:
            os.killpg(server.pid, signal.SIGTERM)
            server.wait(timeout=30)
            said.close()


if __name__ == "__main__":
    unittest.main()
