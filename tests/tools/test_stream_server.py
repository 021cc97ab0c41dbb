"""The radio stream test server answers each route and fault switch as its docstring lists."""

import json
import socket
import time
import unittest

from serverkit import Server, fetch, fixture, fixtures_missing, split_icy, title_of

MP3 = "stream_10s_128k.mp3"
AAC = "stream_10s.aac"
SHORT = "sine440_128k_stereo.mp3"
ICY = [("Icy-MetaData", "1")]


class StreamServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        why = fixtures_missing(MP3, AAC, SHORT)
        if why:
            raise unittest.SkipTest(why)
        cls.server = Server("stream_server.py")
        cls.port = cls.server.port
        cls.mp3, cls.aac, cls.short = fixture(MP3), fixture(AAC), fixture(SHORT)
        cls.info = json.loads(fetch(cls.port, "/control/info").body)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def url(self, path, port=None):
        return "http://127.0.0.1:%d%s" % (port or self.port, path)

    # -- checks used by the table ------------------------------------------------------------

    def icy_stream(self, r, data, metaint, titles, ctype="audio/mpeg"):
        self.assertEqual(r.code, 200)
        self.assertEqual(r.headers.get("icy-metaint"), str(metaint))
        self.assertEqual(r.headers.get("content-type"), ctype)
        audio, blocks = split_icy(r.body, metaint)
        self.assertGreaterEqual(len(blocks), len(titles))
        self.assertEqual(audio, data[:len(audio)], "bytes between the blocks are the file's bytes")
        offset = 0
        for i, (pos, block) in enumerate(blocks):
            offset += metaint
            self.assertEqual(pos, offset, "block %d offset" % i)
            offset += 1 + len(block)
        self.assertEqual([title_of(b) for _, b in blocks[:len(titles)]], titles)

    def plain_stream(self, r, data):
        self.assertEqual(r.code, 200)
        self.assertNotIn("icy-metaint", r.headers)
        self.assertGreater(len(r.body), 0)
        self.assertEqual(r.body, data[:len(r.body)])

    def byte_rate(self, r, rate, seconds, prebuf=0):
        got = len(r.body) - prebuf
        # Generous bounds: the pacing is real-time, the machine may be busy.
        self.assertGreater(got, rate * seconds * 0.6, "too slow")
        self.assertLess(got, rate * seconds * 1.3 + 2048, "too fast")

    def split_block(self, r):
        audio, blocks = split_icy(r.body, 16)
        self.assertEqual(title_of(blocks[0][1]), b"Straddle")
        start = len(r.head) + 4 + blocks[0][0]
        end = start + 1 + len(blocks[0][1])
        inside = [b for b in r.chunk_bounds() if start < b < end]
        self.assertTrue(inside, "a recv boundary falls inside the first metadata block")
        times = dict((sum(len(d) for _, d in r.chunks[:i + 1]), t) for i, (t, _) in enumerate(r.chunks))
        before = times[inside[0]]
        after = [t for t, _ in r.chunks if t > before]
        self.assertGreater(after[0] - before, 0.15, "the two halves come apart in time")

    def playlist(self, r, ctype, first_line, entry_line):
        self.assertEqual(r.code, 200)
        self.assertEqual(r.headers["content-type"], ctype)
        self.assertEqual(int(r.headers["content-length"]), len(r.body))
        lines = r.body.decode().splitlines()
        self.assertEqual(lines[0], first_line)
        self.assertIn(entry_line % self.url("/stream/" + MP3), lines)

    def closed_entry(self, r):
        closed = self.info["closed_port"]
        self.assertIn(("File1=" + self.url("/stream/" + MP3, closed)).encode(), r.body)
        self.assertIn(("File2=" + self.url("/stream/" + AAC)).encode(), r.body)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", closed), timeout=2).close()

    def big_pls(self, r):
        self.assertGreater(len(r.body), 4096)
        self.assertTrue(r.body.startswith(b"[playlist]\n"))
        self.assertGreater(r.body.find(b"File1="), 4096, "the entries come after the first 4 KB")

    def pieces(self, r):
        self.assertEqual(r.code, 200)
        self.assertTrue(r.closed)
        self.assertEqual(len(r.body), int(r.headers["content-length"]))
        sizes = [len(d) for _, d in r.chunks]
        self.assertGreaterEqual(len(sizes), len(r.raw) // 10 // 2)
        self.assertGreaterEqual(sum(1 for n in sizes if n <= 10), 0.6 * len(sizes))

    def nested(self, r):
        lines = r.body.decode().splitlines()
        inner = self.url("/playlist/pls?entry=%2Fstream%2F" + AAC)
        self.assertEqual(lines[-1], inner)
        r2 = fetch(self.port, inner[len(self.url("")):])
        self.assertIn(("File1=" + self.url("/stream/" + AAC)).encode(), r2.body)

    def redirect(self, r, location):
        self.assertEqual(r.code, 302)
        self.assertEqual(r.headers["location"], location)

    # -- the table ---------------------------------------------------------------------------

    def test_routes(self):
        s, m, a = "/stream/" + MP3, self.mp3, self.aac
        cases = [
            ("metaint 8192, titles cycle", s + "?pace=burst&title=First&title=Second", ICY,
             dict(max_body=4 * 8300), lambda r: self.icy_stream(r, m, 8192, [b"First", b"Second", b"First"])),
            ("metaint 16, title with ;", s + "?pace=burst&metaint=16&title=Artist%20-%20Song%3B%20Live", ICY,
             dict(max_body=400), lambda r: self.icy_stream(r, m, 16, [b"Artist - Song; Live"] * 3)),
            ("Latin-1 title (invalid UTF-8)", s + "?pace=burst&metaint=16&title=Caf%E9%20Cr%E8me", ICY,
             dict(max_body=200), lambda r: self.icy_stream(r, m, 16, [b"Caf\xe9 Cr\xe8me"])),
            ("UTF-8 title", s + "?pace=burst&metaint=16&title=Caf%C3%A9", ICY,
             dict(max_body=200), lambda r: self.icy_stream(r, m, 16, [b"Caf\xc3\xa9"])),
            ("title every 3rd block", s + "?pace=burst&metaint=16&title_every=3&title=A&title=B", ICY,
             dict(max_body=600), lambda r: self.icy_stream(r, m, 16, [b"A", None, None, b"B", None, None, b"A"])),
            ("block straddles two writes", s + "?pace=burst&metaint=16&split=1&split_pause=0.3&limit=40"
             "&title=Straddle", ICY, dict(), self.split_block),
            ("raw ICY reply, AAC", "/stream/%s?icy=1&pace=burst" % AAC, ICY, dict(max_body=3 * 8300),
             lambda r: (self.assertEqual(r.status, "ICY 200 OK"),
                        self.assertIn(b"\r\nicy-metaint:8192\r\n", r.head),
                        self.icy_stream(r, a, 8192, [b"Halvana Test - Sine 440"] * 2, "audio/aac"))),
            ("no metadata unless asked", s + "?pace=burst", [], dict(max_body=30000),
             lambda r: self.plain_stream(r, m)),
            ("metaint=0", s + "?pace=burst&metaint=0", ICY, dict(max_body=30000),
             lambda r: self.plain_stream(r, m)),
            ("meta=always without the request header", s + "?pace=burst&meta=always&metaint=16&title=X", [],
             dict(max_body=200), lambda r: self.icy_stream(r, m, 16, [b"X", b"X"])),
            ("header in 1-byte pieces, own name, br, type", s + "?pace=burst&head_pieces=1&pause=0.001&icy=1"
             "&name=Sender%20Eisvogel&icy_br=64&ctype=audio/aacp&limit=100", [], dict(),
             lambda r: (self.assertGreaterEqual(len(r.chunks), 20), self.assertEqual(r.status, "ICY 200 OK"),
                        self.assertEqual(r.headers["icy-name"], "Sender Eisvogel"),
                        self.assertEqual(r.headers["icy-br"], "64"),
                        self.assertEqual(r.headers["content-type"], "audio/aacp"),
                        self.assertEqual(r.body, m[:100]))),
            ("loops the file", "/stream/%s?pace=burst" % SHORT, [], dict(max_body=2 * len(self.short) + 100),
             lambda r: self.assertEqual(r.body[:2 * len(self.short) + 100],
                                        (self.short * 3)[:2 * len(self.short) + 100])),
            ("loop=0 ends after one pass", "/stream/%s?pace=burst&loop=0" % SHORT, [], dict(),
             lambda r: (self.assertTrue(r.closed), self.assertEqual(r.body, self.short))),
            ("limit=N audio bytes", s + "?pace=burst&limit=1000", ICY, dict(),
             lambda r: (self.assertTrue(r.closed), self.assertEqual(split_icy(r.body, 8192)[0], m[:1000]))),
            ("cut=N wire bytes", s + "?pace=burst&cut=100", [], dict(),
             lambda r: (self.assertTrue(r.closed), self.assertEqual(len(r.raw), 100))),
            ("reset after limit", s + "?pace=burst&limit=5000&reset=1", [], dict(),
             lambda r: (self.assertTrue(r.reset), self.assertLessEqual(len(r.body), 5000))),
            ("real-time pacing MP3", s, [], dict(duration=1.5),
             lambda r: (self.assertEqual(r.headers["icy-br"], "128"), self.byte_rate(r, 16000, 1.5))),
            ("real-time pacing AAC", "/stream/" + AAC, [], dict(duration=1.5),
             lambda r: self.byte_rate(r, int(r.headers["icy-br"]) * 125, 1.5)),
            ("prebuffer then pacing", s + "?prebuf=50000", [], dict(duration=0.5),
             lambda r: self.byte_rate(r, 16000, 0.5, prebuf=50000)),
            ("burst", s + "?pace=burst", [], dict(max_body=500000, timeout=10),
             lambda r: (self.assertGreaterEqual(len(r.body), 500000), self.assertLess(r.elapsed, 5))),
            ("byte trickle", "/trickle?file=%s&rate=20" % MP3, [], dict(duration=1.0),
             lambda r: (self.assertEqual(r.code, 200), self.assertGreaterEqual(len(r.body), 10),
                        self.assertLessEqual(len(r.body), 30), self.assertEqual(r.body, m[:len(r.body)]))),
            ("endless text", "/text", [], dict(max_body=3000),
             lambda r: (self.assertEqual(r.headers["content-type"], "audio/mpeg"), self.assertFalse(r.closed),
                        self.assertTrue(r.body.startswith(b"This is not audio")),
                        self.assertTrue(all(32 <= c < 127 or c == 10 for c in r.body)))),
            ("HTML page", "/html", [], dict(),
             lambda r: (self.assertEqual(r.headers["content-type"], "text/html; charset=utf-8"),
                        self.assertIn(b"<html>", r.body))),
            ("HTML page, upper case", "/html?upper=1", [], dict(), lambda r: self.assertIn(b"<HTML>", r.body)),
            ("silence after accept", "/silence", [], dict(duration=1.0),
             lambda r: (self.assertEqual(r.raw, b""), self.assertFalse(r.closed), self.assertFalse(r.reset))),
            ("M3U", "/playlist/m3u", [], dict(), lambda r: self.playlist(r, "audio/x-mpegurl", "#EXTM3U", "%s")),
            ("PLS", "/playlist/pls", [], dict(), lambda r: self.playlist(r, "audio/x-scpls", "[playlist]", "File1=%s")),
            ("ASX", "/playlist/asx", [], dict(),
             lambda r: self.playlist(r, "video/x-ms-asf", '<asx version="3.0">', '    <ref href="%s" />')),
            ("ASX reference", "/playlist/asxref", [], dict(),
             lambda r: self.playlist(r, "video/x-ms-asf", "[Reference]", "Ref1=%s")),
            ("entry at a closed port", "/playlist/pls?entry=closed&entry=/stream/" + AAC, [], dict(),
             self.closed_entry),
            ("PLS over 4 KB", "/playlist/pls?pad=5000", [], dict(), self.big_pls),
            ("playlist in 10-byte pieces", "/playlist/m3u?pieces=10&pause=0.05", [], dict(), self.pieces),
            ("nested playlist", "/playlist/m3u?nest=pls&entry=/stream/" + AAC, [], dict(), self.nested),
            ("CRLF playlist", "/playlist/pls?crlf=1", [], dict(),
             lambda r: self.assertTrue(r.body.startswith(b"[playlist]\r\nNumberOfEntries=1\r\n"))),
            ("302 to a stream", "/redirect?to=" + s, [], dict(), lambda r: self.redirect(r, self.url(s))),
            ("302 to file://", "/redirect?to=file:///etc/hostname", [], dict(),
             lambda r: self.redirect(r, "file:///etc/hostname")),
            ("redirect chain", "/redirect?hops=2&to=" + s, [], dict(),
             lambda r: self.redirect(r, self.url("/redirect?to=%2Fstream%2F" + MP3 + "&code=302&hops=1"))),
            ("missing stream", "/stream/nothing.mp3", [], dict(), lambda r: self.assertEqual(r.code, 404)),
            ("no path escape", "/stream/..%2F" + MP3, [], dict(), lambda r: self.assertEqual(r.code, 404)),
            ("status route", "/status/503", [], dict(), lambda r: self.assertEqual(r.code, 503)),
        ]
        for name, path, headers, kw, check in cases:
            with self.subTest(name, path=path):
                r = fetch(self.port, path, headers, **kw)
                check(r)

    def test_requests_are_recorded(self):
        fetch(self.port, "/control/reset")
        fetch(self.port, "/stream/%s?pace=burst&limit=10" % MP3, ICY)
        reqs = json.loads(fetch(self.port, "/control/requests").body)
        self.assertEqual(len(reqs), 1)
        self.assertEqual(reqs[0]["path"], "/stream/" + MP3)
        self.assertIn(["Icy-MetaData", "1"], reqs[0]["headers"])
        self.assertEqual(json.loads(fetch(self.port, "/control/counts").body), {"/stream/" + MP3: 1})

    def test_limit_on_the_first_requests_only(self):
        fetch(self.port, "/control/reset")
        path = "/stream/%s?pace=burst&limit=1000&limit_first=2" % MP3
        for i in range(2):
            with self.subTest("dropped", request=i):
                r = fetch(self.port, path)
                self.assertTrue(r.closed)
                self.assertEqual(len(r.body), 1000)
        r = fetch(self.port, path, max_body=50000)
        self.assertGreaterEqual(len(r.body), 50000)

    def test_stops_on_sigterm_with_open_connections(self):
        srv = Server("stream_server.py")
        socks = []
        try:
            for path in ("/silence", "/stream/%s" % MP3, "/text"):
                c = socket.create_connection(("127.0.0.1", srv.port))
                c.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode())
                socks.append(c)
            time.sleep(0.3)
            t0 = time.monotonic()
            self.assertEqual(srv.stop(), 0)
            self.assertLess(time.monotonic() - t0, 3)
        finally:
            for c in socks:
                c.close()


if __name__ == "__main__":
    unittest.main()
