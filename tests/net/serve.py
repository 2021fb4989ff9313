"""Web servers for the tests and benchmarks of slides read over HTTP.

    serve.py nginx ROOT [--tls CERT KEY]   Debian's nginx serving ROOT on a free local port
    serve.py faults ROOT                   our own server, whose answers go wrong on request

Prints the port on the first line of standard output once the server answers, then serves
until standard input closes, so a test that dies takes its server with it.

The fault server reads the first path segment as the faults to inject, joined by "+", and serves
the rest of the path from ROOT: /delay:20+fail:2/slides/a.svs delays every answer by 20 ms and
answers the first two requests with 503. Faults:

    plain          nothing goes wrong
    delay:MS       every answer waits MS milliseconds
    norange        ranges are ignored: 200 with the whole file
    status:CODE    every request gets CODE
    fail:N         the first N requests get 503, then answers are right
    drop:BYTES     after BYTES of the body the connection is closed
    short          a 206 with half the bytes asked for (and a Content-Range that says so)
    stall          the request is read and never answered
    stallafter:N   the first N requests are answered, then none
    change:N       after N requests the file's ETag and Last-Modified change (it was replaced)
    stallbytes:A-B requests for a range starting in [A, B) are never answered
    changebytes:A-B answers for a range starting in [A, B) show another ETag and Last-Modified
    redirect       302 to the same file under /plain/
    nosize         Content-Range without the file size ("bytes A-B/*")

Counters per fault path, and for all: GET /_stats (JSON) and /_reset.
"""

import email.utils
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until_answering(port, timeout=20.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


# --- nginx ---------------------------------------------------------------------------------------

NGINX_CONF = """daemon off;
{user}
worker_processes 2;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
events {{ worker_connections 256; }}
http {{
  access_log {prefix}/access.log;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi;
  scgi_temp_path {prefix}/scgi;
  keepalive_requests 100000;
  server {{
    listen 127.0.0.1:{port}{tls};
    {certificates}
    root {root};
    location / {{ }}
  }}
}}
"""


def run_nginx(root, tls):
    prefix = tempfile.mkdtemp(prefix="corvane-nginx-")
    try:
        for attempt in range(10):
            port = free_port()
            certificates = ""
            if tls:
                certificates = "ssl_certificate %s; ssl_certificate_key %s;" % tls
            with open(os.path.join(prefix, "nginx.conf"), "w") as f:
                f.write(NGINX_CONF.format(prefix=prefix, port=port, root=os.path.abspath(root),
                                          tls=" ssl" if tls else "", certificates=certificates,
                                          user="user root;" if os.geteuid() == 0 else ""))
            server = subprocess.Popen([shutil.which("nginx") or "/usr/sbin/nginx", "-c", os.path.join(prefix, "nginx.conf"),
                                       "-p", prefix], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            if wait_until_answering(port, 5.0) and server.poll() is None:
                print(port, flush=True)
                print(os.path.join(prefix, "access.log"), flush=True)
                try:
                    sys.stdin.read()
                finally:
                    server.terminate()
                    try:
                        server.wait(10)
                    except subprocess.TimeoutExpired:
                        server.kill()
                        server.wait()
                return 0
            server.kill()
            server.wait()
        print("nginx did not start", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


# --- the fault server ----------------------------------------------------------------------------

class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.requests = 0
        self.connections = 0
        self.in_flight = 0
        self.max_in_flight = 0
        self.per_path = {}

    def snapshot(self):
        with self.lock:
            return {"requests": self.requests, "connections": self.connections,
                    "max_in_flight": self.max_in_flight, "per_path": dict(self.per_path)}


def in_span(span, offset):
    """Whether offset lies in "A-B" (A included, B not); False without a span."""
    if not span:
        return False
    first, _, last = span.partition("-")
    return int(first) <= offset < int(last)


def parse_faults(segment):
    faults = {}
    for item in segment.split("+"):
        name, _, value = item.partition(":")
        faults[name] = value
    return faults


class FaultHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    head_only = False
    root = "."
    counters = Counters()

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with self.counters.lock:
            self.counters.connections += 1

    def do_HEAD(self):
        self.head_only = True
        try:
            self.do_GET()
        finally:
            self.head_only = False

    def do_GET(self):
        counters = self.counters
        with counters.lock:
            counters.requests += 1
            counters.in_flight += 1
            counters.max_in_flight = max(counters.max_in_flight, counters.in_flight)
            count = counters.per_path.get(self.path, 0) + 1
            counters.per_path[self.path] = count
        try:
            self.answer(count)
        finally:
            with counters.lock:
                counters.in_flight -= 1

    def send_bytes(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not self.head_only:
            self.wfile.write(body)

    def answer(self, count):
        if self.path in ("/_stats", "/_reset"):
            if self.path == "/_reset":
                with self.counters.lock:
                    self.counters.reset()
            self.send_bytes(200, json.dumps(self.counters.snapshot()).encode(),
                            [("Content-Type", "application/json")])
            return
        parts = self.path.split("/", 2)
        if len(parts) < 3:
            self.send_bytes(404, b"")
            return
        faults = parse_faults(parts[1])
        rest = parts[2].split("?", 1)[0]
        if "delay" in faults:
            time.sleep(int(faults["delay"] or 0) / 1000.0)
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        start = int(match.group(1)) if match else 0
        if ("stall" in faults or ("stallafter" in faults and count > int(faults["stallafter"]))
                or in_span(faults.get("stallbytes"), start)):
            # Keeps the connection open and silent until the client gives up.
            while self.rfile.read(1):
                pass
            self.close_connection = True
            return
        if "status" in faults:
            self.send_bytes(int(faults["status"]), b"")
            return
        if "fail" in faults and count <= int(faults["fail"]):
            self.send_bytes(503, b"")
            return
        if "redirect" in faults:
            self.send_response(302)
            self.send_header("Location", "/plain/" + rest)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = os.path.join(self.root, rest)
        if not os.path.isfile(path):
            self.send_bytes(404, b"")
            return
        info = os.stat(path)
        size = info.st_size
        mtime = int(info.st_mtime)
        if (("change" in faults and count > int(faults["change"]))
                or in_span(faults.get("changebytes"), start)):
            mtime += 3600
        headers = [("ETag", '"%x-%x"' % (mtime, size)),
                   ("Last-Modified", email.utils.formatdate(mtime, usegmt=True)),
                   ("Accept-Ranges", "bytes")]
        if match is None or "norange" in faults:
            first, last, status = 0, size - 1, 200
        else:
            first = int(match.group(1))
            last = min(int(match.group(2)) if match.group(2) else size - 1, size - 1)
            if first >= size:
                self.send_bytes(416, b"", [("Content-Range", "bytes */%d" % size)])
                return
            status = 206
            if "short" in faults:
                last = first + (last - first) // 2
            total = "*" if "nosize" in faults else str(size)
            headers.append(("Content-Range", "bytes %d-%d/%s" % (first, last, total)))
        length = last - first + 1
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(length))
        self.end_headers()
        if self.head_only:
            return
        limit = int(faults["drop"]) if "drop" in faults else length
        with open(path, "rb") as f:
            f.seek(first)
            left = min(length, limit)
            while left > 0:
                chunk = f.read(min(left, 1 << 20))
                if not chunk:
                    break
                self.wfile.write(chunk)
                left -= len(chunk)
        if limit < length:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def handle_error(self, request, client_address):
        pass  # clients that hang up are part of the tests


def run_faults(root):
    FaultHandler.root = os.path.abspath(root)
    server = QuietServer(("127.0.0.1", 0), FaultHandler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    print(server.server_address[1], flush=True)
    print("-", flush=True)
    sys.stdin.read()
    server.shutdown()
    return 0


def main(argv):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if len(argv) >= 3 and argv[1] == "nginx":
        tls = None
        if len(argv) == 6 and argv[3] == "--tls":
            tls = (os.path.abspath(argv[4]), os.path.abspath(argv[5]))
        return run_nginx(argv[2], tls)
    if len(argv) == 3 and argv[1] == "faults":
        return run_faults(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
