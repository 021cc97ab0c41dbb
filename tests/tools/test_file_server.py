"""The file and image test server answers each route and fault switch as its docstring lists."""

import json
import os
import socket
import struct
import sys
import threading
import time
import unittest
import zlib

from serverkit import SOURCE, Server, fetch, fixture, fixtures_missing

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from file_server import gen_bytes, gen_slice  # noqa: E402

AAC = "sine440.aac"


def decode_png(data):
    """(width, height, rows of RGBA bytes); checks signature, chunk CRCs and the filter bytes."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        crc = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0]
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, "crc of %r" % kind
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype = ihdr[:4]
    assert (depth, ctype) == (8, 6), "8-bit RGBA"
    raw = zlib.decompress(idat)
    stride = 1 + 4 * w
    assert len(raw) == stride * h
    rows = [raw[y * stride:(y + 1) * stride] for y in range(h)]
    assert all(r[0] == 0 for r in rows)
    return w, h, [r[1:] for r in rows]


class FileServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        why = fixtures_missing(AAC)
        if why:
            raise unittest.SkipTest(why)
        cls.server = Server("file_server.py")
        cls.port = cls.server.port
        cls.aac = fixture(AAC)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def body(self, r, data, length=True, ctype=None):
        self.assertEqual(r.code, 200)
        self.assertTrue(r.closed)
        self.assertEqual(r.body, data)
        if length:
            self.assertEqual(r.headers["content-length"], str(len(data)))
        else:
            self.assertNotIn("content-length", r.headers)
        if ctype:
            self.assertEqual(r.headers["content-type"], ctype)

    def chunked(self, r, data):
        self.assertEqual(r.headers["transfer-encoding"], "chunked")
        body, out = r.body, b""
        while True:
            line, _, body = body.partition(b"\r\n")
            n = int(line, 16)
            out += body[:n]
            body = body[n + 2:]
            if n == 0:
                break
        self.assertEqual(out, data)

    def image(self, r, w, h, inner, border=0):
        self.assertEqual(r.headers["content-type"], "image/png")
        iw, ih, rows = decode_png(r.body)
        self.assertEqual((iw, ih), (w, h))
        px = lambda x, y: tuple(rows[y][4 * x:4 * x + 4])  # noqa: E731
        self.assertEqual(px(w // 2, h // 2), inner)
        if border:
            self.assertEqual(px(0, 0), (0, 0, 0, 0))
            self.assertEqual(px(border - 1, h // 2), (0, 0, 0, 0))
            self.assertEqual(px(border, h // 2), inner)
            self.assertEqual(px(w - border, h // 2), (0, 0, 0, 0))

    def reset(self, r, n):
        self.assertTrue(r.reset, "connection reset, not a clean end")
        self.assertEqual(r.headers["content-length"], "100000")
        self.assertLessEqual(len(r.body), n)

    def slow(self, r):
        self.assertEqual(r.body, gen_bytes(1000))
        self.assertGreaterEqual(len(r.chunks), 5)
        self.assertGreater(r.elapsed, 9 * 0.1 * 0.9)

    def paced(self, r):
        self.assertEqual(r.body, gen_bytes(200000))
        self.assertGreater(r.elapsed, 0.9 * 0.9)

    def test_generated_slices_match_the_whole(self):
        whole = b"".join(bytes(((i * 7 + (i >> 8)) & 0xFF,)) for i in range(200000))
        for offset, size in ((0, 200000), (1, 65535), (65535, 2), (70000, 130000), (131072, 0)):
            with self.subTest(offset=offset, size=size):
                self.assertEqual(gen_slice(offset, size), whole[offset:offset + size])

    def test_routes(self):
        p = self.port
        cases = [
            ("file with Content-Length", "/file/" + AAC, lambda r: self.body(r, self.aac, ctype="audio/aac")),
            ("file without Content-Length", "/file/%s?nolength=1" % AAC, lambda r: self.body(r, self.aac, False)),
            ("file chunked", "/file/%s?chunked=1" % AAC, lambda r: self.chunked(r, self.aac)),
            ("generated body", "/gen/200000", lambda r: self.body(r, gen_bytes(200000))),
            ("generated, type by extension", "/gen/10.mp3?nolength=1",
             lambda r: self.body(r, gen_bytes(10), False, "audio/mpeg")),
            ("content type override", "/gen/3?ctype=text/xml", lambda r: self.body(r, gen_bytes(3), ctype="text/xml")),
            ("reset mid-file", "/gen/100000?reset=5000", lambda r: self.reset(r, 5000)),
            ("slow body", "/gen/1000?slow=0.1&chunk=100", self.slow),
            ("generated in pieces across the pattern's period", "/gen/300000?chunk=70001",
             lambda r: self.body(r, gen_bytes(300000))),
            ("rate-limited body", "/gen/200000?rate=200000&chunk=20000", self.paced),
            ("missing file", "/file/nothing.mp3", lambda r: self.assertEqual(r.code, 404)),
            ("no path escape", "/file/..%2F" + AAC, lambda r: self.assertEqual(r.code, 404)),
            ("unknown path", "/elsewhere", lambda r: self.assertEqual(r.code, 404)),
            ("status route", "/status/500", lambda r: self.assertEqual(r.code, 500)),
            ("redirect", "/redirect?to=/file/" + AAC,
             lambda r: (self.assertEqual(r.code, 302),
                        self.assertEqual(r.headers["location"], "http://127.0.0.1:%d/file/%s" % (p, AAC)))),
            ("redirect 301 chain", "/redirect?to=/gen/5&code=301&hops=2",
             lambda r: (self.assertEqual(r.code, 301),
                        self.assertEqual(r.headers["location"],
                                         "http://127.0.0.1:%d/redirect?to=%%2Fgen%%2F5&code=301&hops=1" % p))),
            ("redirect hops with bodies of their own, relative", "/redirect?to=/gen/5&hops=2&body=70000&rel=1",
             lambda r: (self.assertEqual(r.code, 302),
                        self.assertEqual(r.headers["location"],
                                         "/redirect?to=%2Fgen%2F5&code=302&hops=1&body=70000&rel=1"),
                        self.assertEqual(r.headers["content-length"], "70000"),
                        self.assertEqual(r.body, gen_bytes(70000)))),
            ("the last hop of those", "/redirect?to=/gen/5&hops=1&body=70000&rel=1",
             lambda r: (self.assertEqual(r.code, 302), self.assertEqual(r.headers["location"], "/gen/5"),
                        self.assertEqual(len(r.body), 70000))),
            ("PNG", "/image/40x30.png?color=ff0000", lambda r: self.image(r, 40, 30, (255, 0, 0, 255))),
            ("PNG with alpha and border", "/image/20x10.png?color=00ff0080&border=3",
             lambda r: self.image(r, 20, 10, (0, 255, 0, 128), border=3)),
            ("broken image: truncated", "/image/broken.png",
             lambda r: (self.assertEqual(r.headers["content-type"], "image/png"),
                        self.assertTrue(r.body.startswith(b"\x89PNG")),
                        self.assertRaises(Exception, decode_png, r.body))),
            ("broken image: garbage", "/image/broken.png?kind=garbage",
             lambda r: self.assertRaises(Exception, decode_png, r.body)),
            ("broken image: empty", "/image/broken.png?kind=empty", lambda r: self.body(r, b"")),
            ("bad image size", "/image/0x10.png", lambda r: self.assertEqual(r.code, 404)),
        ]
        for name, path, check in cases:
            with self.subTest(name, path=path):
                check(fetch(self.port, path))

    def test_counts_gets_per_path(self):
        fetch(self.port, "/control/reset")
        for path in ("/gen/1", "/gen/1?nolength=1", "/file/" + AAC, "/nothing"):
            fetch(self.port, path)
        # HEAD answers the headers without a body and is not counted as a GET.
        c = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        c.sendall(b"HEAD /gen/77 HTTP/1.1\r\nHost: x\r\n\r\n")
        head = b""
        while True:
            d = c.recv(4096)
            if not d:
                break
            head += d
        c.close()
        self.assertTrue(head.endswith(b"Content-Length: 77\r\nConnection: close\r\n\r\n"), head)
        self.assertEqual(json.loads(fetch(self.port, "/control/counts").body),
                         {"/gen/1": 2, "/file/" + AAC: 1, "/nothing": 1})
        reqs = json.loads(fetch(self.port, "/control/requests").body)
        self.assertEqual([(q["method"], q["query"]) for q in reqs],
                         [("GET", ""), ("GET", "nolength=1"), ("GET", ""), ("GET", ""), ("HEAD", "")])
        self.assertIn(["User-Agent", "halvana-test"], reqs[0]["headers"])
        fetch(self.port, "/control/reset")
        self.assertEqual(json.loads(fetch(self.port, "/control/counts").body), {})

    def test_hold_until_released(self):
        fetch(self.port, "/control/reset")
        got = {}

        def ask(key, path):
            got[key] = fetch(self.port, path, timeout=20)

        path = "/image/8x8.png?color=00ff00&hold=logos"
        waiting = [threading.Thread(target=ask, args=(i, path)) for i in range(2)]
        for t in waiting:
            t.start()
        deadline = time.monotonic() + 10
        while json.loads(fetch(self.port, "/control/held").body) != {"logos": 2} and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(json.loads(fetch(self.port, "/control/held").body), {"logos": 2})
        # Another name is not held by the first one's hold, and nothing has answered yet.
        fetch(self.port, "/control/release?name=others")
        time.sleep(0.2)
        self.assertEqual(got, {})
        fetch(self.port, "/control/release?name=logos")
        for t in waiting:
            t.join(10)
        for key in (0, 1):
            self.image(got[key], 8, 8, (0, 255, 0, 255))
        self.assertEqual(json.loads(fetch(self.port, "/control/held").body), {})
        # Once let go, later requests of the name are not held; a reset holds them again.
        self.image(fetch(self.port, path), 8, 8, (0, 255, 0, 255))
        fetch(self.port, "/control/reset")
        late = threading.Thread(target=ask, args=("late", path))
        late.start()
        while json.loads(fetch(self.port, "/control/held").body) != {"logos": 1} and time.monotonic() < deadline:
            time.sleep(0.02)
        fetch(self.port, "/control/release")
        late.join(10)
        self.image(got["late"], 8, 8, (0, 255, 0, 255))

    def test_stops_on_sigterm(self):
        srv = Server("file_server.py")
        self.assertEqual(fetch(srv.port, "/gen/5").body, gen_bytes(5))
        self.assertEqual(srv.stop(), 0)


if __name__ == "__main__":
    unittest.main()
