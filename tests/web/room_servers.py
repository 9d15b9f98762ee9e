"""A NATS JetStream cluster of the page tests' own for the room servers (page_driver.RoomServer, `--nats`): three
`nats-server` nodes on 127.0.0.1, on ports drawn below the kernel's ephemeral range (a node's ports must be named
before it starts, and a port the kernel handed out once is soon handed out again). Every wait is bounded; every node
still running at the end is stopped, SIGTERM and then SIGKILL."""

import json
import os
import random
import shutil
import signal
import socket
import subprocess
import time
import urllib.request

START_SECONDS = 30


def nats_server_program():
    for candidate in ("/usr/sbin/nats-server", "/usr/bin/nats-server", "/usr/local/bin/nats-server"):
        if os.access(candidate, os.X_OK):
            return candidate
    return None


def free_port():
    """A port of 127.0.0.1 free now, below the ephemeral range, where nobody's bind to 0 lands."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        low = 32768
    top = max(11000, min(low, 40000))
    for _ in range(200):
        port = random.randrange(10000, top)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port")


def stop(process, timeout=10):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


class NatsCluster:
    """Three JetStream nodes routed to each other, each with its store in a folder of its own."""

    def __init__(self, root, nodes=3):
        self.root = root
        self.name = "ludo-page-test-%d-%d" % (os.getpid(), random.randrange(1 << 30))
        self.nodes = [{"name": "n%d" % (i + 1), "process": None} for i in range(nodes)]

    def start(self):
        for attempt in range(3):
            for node in self.nodes:
                node.update(client=free_port(), cluster=free_port(), monitor=free_port())
            failed = next((node for node in self.nodes if not self._start_node(node)), None)
            if failed is None:
                break
            log = self.log(failed)
            self.stop()
            if attempt == 2 or "address already in use" not in log:
                raise RuntimeError("nats-server %s did not start: %s" % (failed["name"], log[-2000:]))
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            jsz = self._get(self.nodes[0], "/jsz")
            if jsz and json.loads(jsz).get("meta_cluster", {}).get("leader"):
                return self
            time.sleep(0.1)
        raise RuntimeError("no JetStream meta leader within %d s" % START_SECONDS)

    def urls(self):
        return ",".join("nats://127.0.0.1:%d" % node["client"] for node in self.nodes)

    def log(self, node):
        try:
            with open(os.path.join(self.root, node["name"], "nats.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        for node in self.nodes:
            stop(node["process"])
            node["process"] = None

    def _start_node(self, node):
        folder = os.path.join(self.root, node["name"])
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        routes = ",".join("nats://127.0.0.1:%d" % other["cluster"] for other in self.nodes if other is not node)
        with open(os.path.join(folder, "nats.log"), "ab") as log:
            node["process"] = subprocess.Popen(
                [nats_server_program(), "-a", "127.0.0.1", "-p", str(node["client"]), "-m", str(node["monitor"]),
                 "-n", node["name"], "-js", "-sd", os.path.join(folder, "js"), "--cluster_name", self.name,
                 "--cluster", "nats://127.0.0.1:%d" % node["cluster"], "--routes", routes],
                stdout=log, stderr=log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self._get(node, "/healthz?js-enabled-only=true"):
                return True
            if node["process"].poll() is not None:
                return False
            time.sleep(0.05)
        return False

    @staticmethod
    def _get(node, path):
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d%s" % (node["monitor"], path), timeout=1) as answer:
                return answer.read().decode()
        except OSError:
            return None
