"""The servers of serve.py as context managers, for the Python tests and benchmarks.

    with servers.nginx(root) as web:       web.url("slides/a.svs") -> "http://127.0.0.1:PORT/..."
    with servers.faults(root) as faulty:   faulty.url("a.svs", "delay:20"); faulty.stats()
"""

import contextlib
import json
import os
import subprocess
import sys
import urllib.request

from serve import free_port  # noqa: F401 (for the tests)

HERE = os.path.dirname(os.path.abspath(__file__))


class Server:
    def __init__(self, process, port, log, scheme="http"):
        self.process = process
        self.port = port
        self.log = log
        self.scheme = scheme

    def base(self):
        return "%s://127.0.0.1:%d" % (self.scheme, self.port)

    def url(self, path, faults=None):
        path = path.lstrip("/")
        return "%s/%s%s" % (self.base(), faults + "/" if faults else "", path)

    def stats(self):
        with urllib.request.urlopen(self.base() + "/_stats", timeout=10) as answer:
            return json.load(answer)

    def reset(self):
        with urllib.request.urlopen(self.base() + "/_reset", timeout=10) as answer:
            return json.load(answer)

    def log_lines(self):
        if not self.log or self.log == "-":
            return []
        with open(self.log) as f:
            return f.readlines()


@contextlib.contextmanager
def _serve(args, scheme="http"):
    process = subprocess.Popen([sys.executable, os.path.join(HERE, "serve.py"), *args],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = process.stdout.readline().strip()
        log = process.stdout.readline().strip()
        if not port.isdigit():
            raise RuntimeError("the server did not start: " + " ".join(args))
        yield Server(process, int(port), log, scheme)
    finally:
        process.stdin.close()
        try:
            process.wait(15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def nginx(root, tls=None):
    args = ["nginx", root]
    if tls:
        args += ["--tls", tls[0], tls[1]]
    return _serve(args, "https" if tls else "http")


def faults(root):
    return _serve(["faults", root])
