#!/usr/bin/env python3
"""File and image server for Halvana's tests (Python 3 standard library only).

Start:  file_server.py --port 0 [--root DIR] [--verbose]
Binds 127.0.0.1; the first stdout line is the port number alone. SIGTERM or SIGINT ends it at once and
quietly, whatever its connections do; SIGUSR1 prints every thread's stack on stderr.
Files come from --root (default $HALVANA_FIXTURES); only plain file names inside it are served.

Routes (GET; HEAD gives the same headers without a body)
  /file/<name>            a file of the root folder (404 when missing)
  /gen/<size>[.<ext>]     a generated body of <size> bytes: byte i is (i * 7 + i // 256) & 0xFF
                          (gen_bytes() below); the extension picks the Content-Type
  /image/<w>x<h>.png      a generated RGBA PNG (w, h: 1..4096)
      color=RRGGBB[AA]    fill colour (default 3366cc)
      border=N            N transparent pixels on every side inside the w x h
  /image/broken.png       Content-Type image/png but not a decodable PNG
      kind=truncated|garbage|empty   (default truncated: a real PNG cut in the middle)
  /redirect?to=TARGET&code=302&hops=N   a redirect; TARGET "/..." becomes http://127.0.0.1:<port>/...
      body=N              each hop answers with a generated body of N bytes (its own Content-Length)
      rel=1               each hop's Location is relative ("/redirect?...", TARGET as given)
  /status/<code>          that status with a short text body (e.g. /status/404, /status/500)
  anything else           404
  /control/counts         JSON {path: number of GETs} (control routes are not counted)
  /control/requests       JSON list {method, path, query, headers: [[name, value]...]}
  /control/reset          clears counts and requests, lets every held request go and forgets releases
  /control/release[?name=N]   lets the requests held as N go (all held ones without a name), and
                          the later ones of N too (until a reset)
  /control/held           JSON {name: number of requests held now}
Options on /file, /gen and /image:
  hold=N                  the answer waits until /control/release lets N go (at most 120 s): a
                          picture served late
  nolength=1              no Content-Length (body ends when the connection closes)
  chunked=1               Transfer-Encoding: chunked
  ctype=TYPE              Content-Type override
  reset=N                 send the headers and N body bytes (paced as below), then reset the connection (TCP RST)
  cut=N                   send the headers and N body bytes, then close the connection normally (a short body)
  slow=S, chunk=N         write the body in N-byte pieces (default 1024) with S seconds between them
  rate=B                  at most B body bytes per second (pieces of chunk=N, default 65536)
/gen bodies are made piece by piece as they are sent, so large ones cost the server no memory.
"""

import json
import os
import socket
import struct
import threading
import time
import zlib
from urllib.parse import parse_qs, urlencode, urlsplit

import httpkit

TYPES = {".mp3": "audio/mpeg", ".mp2": "audio/mpeg", ".aac": "audio/aac", ".m4a": "audio/mp4",
         ".wav": "audio/wav", ".png": "image/png", ".jpg": "image/jpeg", ".json": "application/json",
         ".xml": "application/xml", ".txt": "text/plain", ".html": "text/html", ".bin": "application/octet-stream"}


_PERIOD = bytes(((i * 7 + (i >> 8)) & 0xFF) for i in range(65536))


def gen_bytes(size):
    """The deterministic body of /gen/<size> (the pattern repeats every 65536 bytes)."""
    return gen_slice(0, size)


def gen_slice(offset, size):
    """Bytes offset .. offset+size of any /gen body."""
    start = offset % 65536
    return (_PERIOD * ((start + size) // 65536 + 1))[start:start + size]


class GenBody:
    """A /gen body of `size` bytes that is made only as it is sliced."""

    def __init__(self, size):
        self.size = size

    def __len__(self):
        return self.size

    def __getitem__(self, s):
        start, stop, _ = s.indices(self.size)
        return gen_slice(start, max(0, stop - start))


def png(width, height, rgba, border=0):
    """A minimal RGBA PNG: filled with rgba, transparent border of `border` pixels."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    inner = bytes(rgba)
    clear = b"\x00\x00\x00\x00"
    rows = []
    for y in range(height):
        if y < border or y >= height - border or width <= 2 * border:
            row = clear * width
        else:
            row = clear * border + inner * (width - 2 * border) + clear * border
        rows.append(b"\x00" + row)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"".join(rows))) + \
        chunk(b"IEND", b"")


def parse_color(text):
    text = (text or "3366cc").lstrip("#")
    try:
        if len(text) == 6:
            return list(bytes.fromhex(text)) + [255]
        if len(text) == 8:
            return list(bytes.fromhex(text))
    except ValueError:
        pass
    return None


class FileServer(httpkit.RecordingServer):
    HOLD_LIMIT_S = 120

    def __init__(self, addr, root, verbose):
        super().__init__(addr, Handler, verbose)
        self.root = root
        self.released = set()
        self.held = {}
        self.generation = 0
        self.hold_changed = threading.Condition(self.lock)

    def wait_for_release(self, name):
        """Blocks the request held as `name` until it is let go, the server is reset, or the limit."""
        deadline = time.monotonic() + self.HOLD_LIMIT_S
        with self.lock:
            generation = self.generation
            self.held[name] = self.held.get(name, 0) + 1
            try:
                while name not in self.released and self.generation == generation:
                    left = deadline - time.monotonic()
                    if left <= 0:
                        break
                    self.hold_changed.wait(left)
            finally:
                self.held[name] -= 1
                if not self.held[name]:
                    del self.held[name]

    def control_object(self, what, name=None):
        """Adds the hold routes to the shared ones. Call with self.lock held."""
        if what == "held":
            return dict(self.held)
        if what == "release":
            if name:
                self.released.add(name)
            else:
                self.released.update(self.held)
            self.hold_changed.notify_all()
            return {"ok": True}
        if what == "reset":
            self.released.clear()
            self.generation += 1
            self.hold_changed.notify_all()
        return super().control_object(what)


class Handler(httpkit.Handler):
    server_version = "HalvanaFileServer/1.0"
    log_name = "file_server"

    def do_HEAD(self):
        self.handle_request(head=True)

    def do_GET(self):
        self.handle_request(head=False)

    def handle_request(self, head):
        self.close_connection = True
        parts = urlsplit(self.path)
        path = parts.path
        self.q = parse_qs(parts.query, keep_blank_values=True)
        self.head_only = head
        if not path.startswith("/control/"):
            self.server.record(self.command, path, parts.query, self.headers, count=not head)
        try:
            self.route(path)
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout):
            pass

    def arg(self, name, default=None):
        v = self.q.get(name)
        return v[-1] if v else default

    def int_arg(self, name, default=None):
        try:
            return int(self.arg(name))
        except (TypeError, ValueError):
            return default

    def route(self, path):
        hold = self.arg("hold")
        if hold and not path.startswith("/control/"):
            self.server.wait_for_release(hold)
        if path.startswith("/file/"):
            name = path[len("/file/"):]
            data = None
            if name and "/" not in name and "\\" not in name and not name.startswith("."):
                try:
                    with open(os.path.join(self.server.root, name), "rb") as f:
                        data = f.read()
                except OSError:
                    data = None
            if data is None:
                return self.simple(404, b"not found\n")
            return self.body(data, TYPES.get(os.path.splitext(name)[1].lower(), "application/octet-stream"))
        if path.startswith("/gen/"):
            generated = path[len("/gen/"):]
            stem, ext = os.path.splitext(generated)
            try:
                size = int(stem)
            except ValueError:
                return self.simple(404, b"bad size\n")
            if size < 0 or size > 512 * 1024 * 1024:
                return self.simple(404, b"bad size\n")
            return self.body(GenBody(size), TYPES.get(ext.lower(), "application/octet-stream"))
        if path == "/image/broken.png":
            kind = self.arg("kind", "truncated")
            if kind == "garbage":
                data = b"this is not a picture at all " * 20
            elif kind == "empty":
                data = b""
            else:
                full = png(64, 64, [200, 50, 50, 255])
                data = full[:len(full) // 2]
            return self.body(data, "image/png")
        if path.startswith("/image/") and path.endswith(".png"):
            dims = path[len("/image/"):-len(".png")].split("x")
            color = parse_color(self.arg("color"))
            try:
                w, h = int(dims[0]), int(dims[1])
            except (ValueError, IndexError):
                w = h = 0
            if len(dims) != 2 or not (1 <= w <= 4096 and 1 <= h <= 4096) or color is None:
                return self.simple(404, b"bad image request\n")
            return self.body(png(w, h, color, max(0, self.int_arg("border", 0))), "image/png")
        if path == "/redirect":
            code = self.int_arg("code", 302)
            hops = self.int_arg("hops", 1)
            to = self.arg("to", "/gen/1000")
            body = self.int_arg("body")
            rel = self.arg("rel", "0") == "1"
            base = "" if rel else "http://127.0.0.1:%d" % self.server.server_address[1]
            if hops > 1:
                query = {"to": to, "code": code, "hops": hops - 1}
                if body is not None:
                    query["body"] = body
                if rel:
                    query["rel"] = 1
                loc = base + "/redirect?" + urlencode(query)
            else:
                loc = base + to if to.startswith("/") else to
            if body is not None and 0 <= body <= 64 * 1024 * 1024:
                self.write_head(code, [("Content-Type", "application/octet-stream"), ("Content-Length", str(body)),
                                       ("Location", loc)])
                if not self.head_only:
                    data = GenBody(body)
                    for i in range(0, body, 65536):
                        self.connection.sendall(data[i:i + 65536])
                return None
            return self.simple(code, b"moved\n", [("Location", loc)])
        if path.startswith("/status/"):
            try:
                code = int(path[len("/status/"):])
            except ValueError:
                code = 400
            return self.simple(code, b"status %d\n" % code)
        if path.startswith("/control/"):
            return self.control(path[len("/control/"):])
        return self.simple(404, b"not found\n")

    def write_head(self, code, headers):
        lines = ["HTTP/1.1 %d %s" % (code, self.responses.get(code, ("Unknown",))[0]),
                 "Server: " + self.server_version]
        lines += ["%s: %s" % kv for kv in headers]
        lines.append("Connection: close")
        self.connection.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def simple(self, code, body, extra=(), ctype="text/plain"):
        self.write_head(code, [("Content-Type", ctype), ("Content-Length", str(len(body)))] + list(extra))
        if not self.head_only:
            self.connection.sendall(body)

    def body(self, data, ctype):
        chunked = self.arg("chunked", "0") == "1"
        headers = [("Content-Type", self.arg("ctype", ctype))]
        if chunked:
            headers.append(("Transfer-Encoding", "chunked"))
        elif self.arg("nolength", "0") != "1":
            headers.append(("Content-Length", str(len(data))))
        self.write_head(200, headers)
        if self.head_only:
            return
        reset = self.int_arg("reset")
        cut = self.int_arg("cut")
        end = len(data)
        for short in (reset, cut):
            if short is not None:
                end = max(0, min(short, end))
        slow = float(self.arg("slow", "0") or 0)
        rate = float(self.arg("rate", "0") or 0)
        size = self.int_arg("chunk", 1024 if slow else 65536)
        size = max(1, size)
        started = time.monotonic()
        for i in range(0, end, size):
            if i and slow:
                time.sleep(slow)
            if rate > 0:
                ahead = started + i / rate - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
            piece = data[i:min(i + size, end)]
            if chunked:
                piece = b"%x\r\n" % len(piece) + piece + b"\r\n"
            self.connection.sendall(piece)
        if reset is not None:
            time.sleep(0.05)
            self.server.reset_on_close(self.connection)
            return
        if cut is not None:
            self.close_connection = True
            return
        if chunked:
            self.connection.sendall(b"0\r\n\r\n")
        try:
            self.connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def control(self, what):
        with self.server.lock:
            obj = self.server.control_object(what, self.arg("name"))
        if obj is None:
            return self.simple(404, b"unknown control\n")
        self.simple(200, json.dumps(obj).encode("utf-8"), ctype="application/json")


def main():
    httpkit.run("File and image test server (see the module docstring).", "--root", FileServer)


if __name__ == "__main__":
    main()
