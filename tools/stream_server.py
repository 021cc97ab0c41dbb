#!/usr/bin/env python3
"""Internet-radio stream server for Halvana's tests (Python 3 standard library only).

Start:  stream_server.py --port 0 [--fixtures DIR] [--verbose]
Binds 127.0.0.1; the first stdout line is the port number alone. SIGTERM or SIGINT ends it at once and
quietly, whatever its connections do; SIGUSR1 prints every thread's stack on stderr.
Files come from --fixtures (default $HALVANA_FIXTURES). Query values are percent-decoded to raw
bytes (Latin-1 mapping), so a title can carry any byte: "%C3%A4" is UTF-8 "ä", "%E4" is Latin-1 "ä".
Targets (entry=, to=) starting with "/" become http://127.0.0.1:<port><target>; the word "closed"
becomes http://127.0.0.1:<closed port>/stream/stream_10s_128k.mp3 (a port nobody listens on); anything
else (http://..., file:///...) is used as it stands.

Routes (GET; HEAD answers the same headers without a body)
  /stream/<file>        the file as an endless radio stream (HTTP/1.1, no Content-Length, Connection: close)
      metaint=N         metadata interval in audio bytes (default 8192; 0 = no metadata, no icy-metaint)
      meta=ask|always   ask (default): metadata only when the request has "Icy-MetaData: 1"
      title=T           StreamTitle text; repeat for several (default "Halvana Test - Sine 440")
      title_every=K     a title in every K-th block (0, K, 2K, ...), the others empty (default 1).
                        The block with index i carries title[(i // K) % len(titles)].
      split=1           write each non-empty metadata block in two TCP writes (cut after split_at
                        bytes of the block, default the middle), split_pause seconds apart (default 0.2)
      icy=1             raw "ICY 200 OK" reply with "icy-metaint:N" style header lines (no HTTP version)
      loop=0|1          loop the file endlessly (default 1) or end after one pass
      limit=N           end (close) after N audio bytes
      limit_first=K     apply limit= only to the first K requests of the path (a station that drops
                        K times, then streams on)
      pace=real|burst   real (default): the stream's own byte rate (from the MP3/ADTS/WAV headers,
                        or br=<kbit/s>); burst: as fast as the client reads
      rate=N            pace at N bytes/s instead
      prebuf=N          send the first N audio bytes at once, then pace
      chunk=N           audio bytes per write (default 1024)
      icy_br=TEXT       the icy-br value announced as is (default: the real kbit/s); name=  icy-name
      ctype=TYPE        Content-Type (default from the file extension)
  /trickle?file=F&rate=N  headers at once, then the file one byte at a time at N bytes/s (default 20);
                        accepts the /stream options
  /playlist/<kind>      kind: m3u, pls, asx, asxref ([Reference] Ref1=...)
      entry=TARGET      one entry each (default /stream/stream_10s_128k.mp3)
      nest=<kind>       a playlist whose single entry is /playlist/<kind> with the same query (minus nest)
      pad=N             at least N bytes of filler (comment or unknown-key lines) before the entries
      crlf=1            CRLF line ends (default LF)
  /redirect?to=TARGET&code=302&hops=N   a redirect (hops > 1: a chain through /redirect)
  /html                 an HTML page (upper=1: upper-case tags)
  /silence?hold=S       accepts and reads the request, then sends nothing until the client closes or S
                        seconds pass (default 600)
  /text?rate=N          endless non-audio text lines as audio/mpeg (default rate 16000 bytes/s; pace=burst)
  /status/<code>        that HTTP status with a short text body
  /control/info         JSON {"port", "closed_port", "fixtures"}
  /control/requests     JSON list of the recorded requests {method, path, query, headers: [[name, value]...]}
  /control/counts       JSON {path: number of GETs}
  /control/reset        clears requests and counts
Options valid on every route:
  cut=N                 close the connection after N bytes on the wire (status line and headers included)
  reset=1               close with a TCP reset (used with cut= or limit=)
  pieces=N, pause=S     write everything in N-byte pieces, S seconds apart (default 0.05)
  head_pieces=N         the same for the status line and headers only
  ctype=TYPE            Content-Type override

Metadata layout: block i starts at body offset (i + 1) * metaint + (sizes of blocks 0..i-1); a block is
one length byte L and L*16 bytes "StreamTitle='<title>';" padded with NUL bytes (L = 0: empty block).
"""

import json
import os
import select
import socket
import struct
import time
from urllib.parse import parse_qs, quote, urlencode, urlsplit

import httpkit

DEFAULT_STREAM = "/stream/stream_10s_128k.mp3"
DEFAULT_TITLE = b"Halvana Test - Sine 440"


class Cut(Exception):
    """The wire budget (cut=) is used up."""


class Query:
    def __init__(self, qs):
        self.raw = qs
        self.q = parse_qs(qs, keep_blank_values=True, encoding="latin-1")

    def str(self, name, default=None):
        v = self.q.get(name)
        return v[-1] if v else default

    def bytes_list(self, name):
        return [v.encode("latin-1") for v in self.q.get(name, [])]

    def int(self, name, default=None):
        v = self.str(name)
        if v is None or v == "":
            return default
        try:
            return int(v)
        except ValueError:
            return default

    def float(self, name, default=None):
        v = self.str(name)
        try:
            return float(v) if v not in (None, "") else default
        except ValueError:
            return default

    def flag(self, name):
        return self.str(name, "0") not in ("0", "", "false", "no")

    def without(self, name):
        pairs = [(k, v) for k, vs in self.q.items() if k != name for v in vs]
        return urlencode(pairs, encoding="latin-1")


class Wire:
    """Writes to the client socket, honouring pieces/pause and the cut budget."""

    def __init__(self, server, sock, q):
        self.server = server
        self.sock = sock
        self.sent = 0
        self.cut = q.int("cut")
        self.reset = q.flag("reset")
        self.pieces = q.int("pieces")
        self.head_pieces = q.int("head_pieces")
        self.pause = q.float("pause", 0.05)
        self.head_only = False

    def send(self, data, head=False):
        if self.head_only and not head:
            raise Cut()
        size = (self.head_pieces if head and self.head_pieces else None) or self.pieces
        if size and size > 0:
            for i in range(0, len(data), size):
                if i:
                    time.sleep(self.pause)
                self._raw(data[i:i + size])
        else:
            self._raw(data)

    def _raw(self, data):
        if self.cut is not None:
            room = self.cut - self.sent
            if len(data) >= room:
                self.sock.sendall(data[:max(room, 0)])
                self.sent += max(room, 0)
                raise Cut()
        self.sock.sendall(data)
        self.sent += len(data)

    def close(self):
        if self.reset:
            self.server.reset_on_close(self.sock)


# ---- audio file facts -------------------------------------------------------------------------

MP3_BITRATES = {
    (1, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (1, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (1, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (2, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (2, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
    (2, 3): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
ADTS_RATES = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350]


def skip_id3(data):
    if data[:3] == b"ID3" and len(data) >= 10:
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        return 10 + size
    return 0


def byte_rate(data):
    """Bytes per second of an MP3/MP2 (first frame's bit rate), ADTS AAC (frame walk) or WAV."""
    if data[:4] == b"RIFF" and data[8:12] == b"WAVE":
        pos = 12
        while pos + 8 <= len(data):
            cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
            if cid == b"fmt " and size >= 12:
                return struct.unpack("<I", data[pos + 16:pos + 20])[0]
            pos += 8 + size + (size & 1)
        return None
    pos = skip_id3(data)
    # ADTS: sync 0xFFF and layer 0.
    if pos + 7 <= len(data) and data[pos] == 0xFF and (data[pos + 1] & 0xF6) == 0xF0:
        sr = ADTS_RATES[(data[pos + 2] >> 2) & 0x0F] if ((data[pos + 2] >> 2) & 0x0F) < 13 else 44100
        frames, start = 0, pos
        while pos + 7 <= len(data) and data[pos] == 0xFF and (data[pos + 1] & 0xF6) == 0xF0:
            length = ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
            if length < 7:
                break
            pos += length
            frames += 1
        if frames == 0:
            return None
        return int(round((pos - start) * sr / (frames * 1024.0)))
    for i in range(pos, min(len(data) - 4, pos + 65536)):
        if data[i] != 0xFF or (data[i + 1] & 0xE0) != 0xE0:
            continue
        version = (data[i + 1] >> 3) & 3        # 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
        layer = 4 - ((data[i + 1] >> 1) & 3)    # 1..3
        idx = data[i + 2] >> 4
        if version == 1 or layer == 4 or idx in (0, 15):
            continue
        kbps = MP3_BITRATES[(1 if version == 3 else 2, layer)][idx]
        return kbps * 1000 // 8
    return None


def content_type(name):
    ext = os.path.splitext(name)[1].lower()
    return {".mp3": "audio/mpeg", ".mp2": "audio/mpeg", ".aac": "audio/aac", ".m4a": "audio/mp4",
            ".wav": "audio/wav", ".ogg": "audio/ogg"}.get(ext, "application/octet-stream")


def meta_block(title):
    """One ICY metadata block: length byte, then the text padded with NULs to a multiple of 16."""
    if title is None:
        return b"\x00"
    text = b"StreamTitle='" + title + b"';"
    text = text[:255 * 16]
    n = (len(text) + 15) // 16
    return bytes([n]) + text + b"\x00" * (n * 16 - len(text))


# ---- server ----------------------------------------------------------------------------------

class StreamServer(httpkit.RecordingServer):
    def __init__(self, addr, fixtures, verbose):
        super().__init__(addr, Handler, verbose)
        self.fixtures = fixtures
        self.files = {}
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        self.closed_port = s.getsockname()[1]
        s.close()

    def load(self, name):
        if not name or "/" in name or "\\" in name or name.startswith("."):
            return None
        with self.lock:
            if name in self.files:
                return self.files[name]
        path = os.path.join(self.fixtures, name)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return None
        with self.lock:
            self.files[name] = data
        return data


class Handler(httpkit.Handler):
    server_version = "HalvanaStreamServer/1.0"
    log_name = "stream_server"

    def base(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def target(self, t):
        if t == "closed":
            return "http://127.0.0.1:%d%s" % (self.server.closed_port, DEFAULT_STREAM)
        if t.startswith("/"):
            return self.base() + t
        return t

    def do_GET(self, head_only=False):
        self.close_connection = True
        parts = urlsplit(self.path)
        path, q = parts.path, Query(parts.query)
        if not path.startswith("/control/"):
            self.server.record(self.command, path, parts.query, self.headers, count=not head_only)
        wire = Wire(self.server, self.connection, q)
        wire.head_only = head_only
        try:
            self.route(path, q, wire)
        except Cut:
            pass
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout):
            return
        wire.close()

    def do_HEAD(self):
        # Some players ask for the headers first (Clementine): the same reply without its body.
        self.do_GET(head_only=True)

    def route(self, path, q, wire):
        if path.startswith("/stream/"):
            return self.stream(path[len("/stream/"):], q, wire)
        if path == "/trickle":
            return self.stream(q.str("file", "stream_10s_128k.mp3"), q, wire,
                               rate=q.int("rate", 20), chunk=q.int("chunk", 1))
        if path.startswith("/playlist/"):
            return self.playlist(path[len("/playlist/"):], q, wire)
        if path == "/redirect":
            return self.redirect(q, wire)
        if path == "/html":
            return self.html(q, wire)
        if path == "/silence":
            return self.silence(q)
        if path == "/text":
            return self.text(q, wire)
        if path.startswith("/status/"):
            try:
                code = int(path[len("/status/"):])
            except ValueError:
                code = 400
            return self.simple(wire, q, code, b"status %d\n" % code, "text/plain")
        if path.startswith("/control/"):
            return self.control(path[len("/control/"):], q, wire)
        return self.simple(wire, q, 404, b"not found\n", "text/plain")

    # -- helpers --

    def head(self, wire, q, code, ctype, extra=(), length=None, reason=None):
        lines = ["HTTP/1.1 %d %s" % (code, reason or self.responses.get(code, ("Unknown",))[0]),
                 "Server: " + self.server_version,
                 "Content-Type: " + q.str("ctype", ctype)]
        if length is not None:
            lines.append("Content-Length: %d" % length)
        lines += list(extra)
        lines.append("Connection: close")
        wire.send(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"), head=True)

    def simple(self, wire, q, code, body, ctype, extra=()):
        self.head(wire, q, code, ctype, extra, length=len(body))
        wire.send(body)

    # -- routes --

    def stream(self, name, q, wire, rate=None, chunk=None):
        data = self.server.load(name)
        if data is None:
            return self.simple(wire, q, 404, b"no such stream\n", "text/plain")
        real_rate = byte_rate(data) or 16000
        br = q.int("br")
        if br:
            real_rate = br * 1000 // 8
        if q.int("rate"):
            rate = q.int("rate")
        if rate is None and q.str("pace", "real") == "real":
            rate = real_rate
        chunk = q.int("chunk", chunk or 1024)
        metaint = q.int("metaint", 8192)
        asked = self.headers.get("Icy-MetaData", "").strip() == "1"
        if q.str("meta", "ask") != "always" and not asked:
            metaint = 0
        titles = q.bytes_list("title") or [DEFAULT_TITLE]
        every = max(1, q.int("title_every", 1))
        kbps = q.str("icy_br") or str(real_rate * 8 // 1000)
        name_hdr = q.str("name", "Halvana Test Stream")
        ctype = q.str("ctype", content_type(name))
        if q.flag("icy"):
            lines = ["ICY 200 OK", "icy-notice1:<BR>Halvana test stream<BR>", "icy-name:" + name_hdr,
                     "icy-genre:Test", "icy-pub:0", "icy-br:%s" % kbps]
            if metaint:
                lines.append("icy-metaint:%d" % metaint)
            lines.append("content-type:" + ctype)
            wire.send(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"), head=True)
        else:
            extra = ["icy-name: " + name_hdr, "icy-genre: Test", "icy-pub: 0", "icy-br: %s" % kbps,
                     "Cache-Control: no-cache"]
            if metaint:
                extra.append("icy-metaint: %d" % metaint)
            self.head(wire, q, 200, ctype, extra)

        loop = q.str("loop", "1") != "0"
        limit = q.int("limit")
        first = q.int("limit_first")
        if limit is not None and first is not None:
            with self.server.lock:
                seen = self.server.counts.get("/stream/" + name, 0)
            if seen > first:
                limit = None
        prebuf = q.int("prebuf", 0)
        split = q.flag("split")
        split_at = q.int("split_at")
        split_pause = q.float("split_pause", 0.2)
        pos = 0            # in the file
        sent = 0           # audio bytes sent
        until_meta = metaint
        block = 0
        t0 = time.monotonic()
        while limit is None or sent < limit:
            n = chunk
            if metaint:
                n = min(n, until_meta)
            if limit is not None:
                n = min(n, limit - sent)
            if pos >= len(data):
                if not loop or not data:
                    break
                pos = 0
            piece = data[pos:pos + n]
            pos += len(piece)
            if rate:
                due = t0 + max(0, sent - prebuf) / float(rate)
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            wire.send(piece)
            sent += len(piece)
            if metaint:
                until_meta -= len(piece)
                if until_meta == 0:
                    title = titles[(block // every) % len(titles)] if block % every == 0 else None
                    mb = meta_block(title)
                    block += 1
                    until_meta = metaint
                    if split and len(mb) > 1:
                        k = split_at if split_at and 0 < split_at < len(mb) else len(mb) // 2
                        wire.send(mb[:k])
                        time.sleep(split_pause)
                        wire.send(mb[k:])
                    else:
                        wire.send(mb)

    def playlist(self, kind, q, wire):
        nl = "\r\n" if q.flag("crlf") else "\n"
        nest = q.str("nest")
        if nest:
            rest = q.without("nest")
            entries = [self.target("/playlist/%s%s" % (quote(nest), ("?" + rest) if rest else ""))]
        else:
            entries = [self.target(e.decode("latin-1")) for e in q.bytes_list("entry")] or \
                [self.target(DEFAULT_STREAM)]
        pad = q.int("pad", 0)

        def filler(prefix, suffix=""):
            out, n, i = [], 0, 0
            while n < pad:
                i += 1
                line = "%s%04d %s%s" % (prefix, i, "x" * 64, suffix)
                out.append(line)
                n += len(line) + len(nl)
            return out

        if kind in ("m3u", "m3u8"):
            lines = ["#EXTM3U"] + filler("# padding ")
            for i, e in enumerate(entries, 1):
                lines += ["#EXTINF:-1,Halvana Test %d" % i, e]
            ctype = "audio/x-mpegurl"
        elif kind == "pls":
            lines = ["[playlist]"] + filler("X-Padding", "=")
            lines.append("NumberOfEntries=%d" % len(entries))
            for i, e in enumerate(entries, 1):
                lines += ["File%d=%s" % (i, e), "Title%d=Halvana Test %d" % (i, i), "Length%d=-1" % i]
            lines.append("Version=2")
            ctype = "audio/x-scpls"
        elif kind == "asx":
            lines = ['<asx version="3.0">', "  <title>Halvana Test</title>"] + filler("  <!-- padding ", " -->")
            for i, e in enumerate(entries, 1):
                lines += ["  <entry>", "    <title>Halvana Test %d</title>" % i, '    <ref href="%s" />' % e,
                          "  </entry>"]
            lines.append("</asx>")
            ctype = "video/x-ms-asf"
        elif kind == "asxref":
            lines = ["[Reference]"] + filler("X-Padding", "=")
            for i, e in enumerate(entries, 1):
                lines.append("Ref%d=%s" % (i, e))
            ctype = "video/x-ms-asf"
        else:
            return self.simple(wire, q, 404, b"unknown playlist kind\n", "text/plain")
        body = (nl.join(lines) + nl).encode("latin-1")
        self.simple(wire, q, 200, body, ctype)

    def redirect(self, q, wire):
        code = q.int("code", 302)
        hops = q.int("hops", 1)
        to = q.str("to", DEFAULT_STREAM)
        if hops > 1:
            loc = self.base() + "/redirect?" + urlencode({"to": to, "code": code, "hops": hops - 1},
                                                         encoding="latin-1")
        else:
            loc = self.target(to)
        self.simple(wire, q, code, b"moved\n", "text/plain", ["Location: " + loc])

    def html(self, q, wire):
        body = ("<!DOCTYPE html>\n<html>\n<head><title>Halvana Radio</title></head>\n<body>\n"
                "<h1>Halvana Radio</h1>\n<p>Listen here: <a href=\"%s\">stream</a></p>\n</body>\n</html>\n"
                % (self.base() + DEFAULT_STREAM))
        if q.flag("upper"):
            body = body.replace("<!DOCTYPE html>", "<!DOCTYPE HTML>")
            for tag in ("html", "head", "title", "body", "h1", "p", "a"):
                body = body.replace("<%s" % tag, "<%s" % tag.upper()).replace("</%s>" % tag, "</%s>" % tag.upper())
        self.simple(wire, q, 200, body.encode("utf-8"), "text/html; charset=utf-8")

    def silence(self, q):
        end = time.monotonic() + q.float("hold", 600.0)
        conn = self.connection
        while time.monotonic() < end:
            r, _, _ = select.select([conn], [], [], 0.5)
            if r:
                try:
                    if not conn.recv(4096):
                        return
                except OSError:
                    return

    def text(self, q, wire):
        self.head(wire, q, 200, "audio/mpeg")
        rate = None if q.str("pace") == "burst" else q.int("rate", 16000)
        sent, i, t0 = 0, 0, time.monotonic()
        while True:
            i += 1
            line = b"This is not audio but plain text, line %08d.\n" % i
            if rate:
                delay = t0 + sent / float(rate) - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            wire.send(line)
            sent += len(line)

    def control(self, what, q, wire):
        with self.server.lock:
            if what == "info":
                obj = {"port": self.server.server_address[1], "closed_port": self.server.closed_port,
                       "fixtures": self.server.fixtures}
            else:
                obj = self.server.control_object(what)
        if obj is None:
            return self.simple(wire, q, 404, b"unknown control\n", "text/plain")
        self.simple(wire, q, 200, json.dumps(obj).encode("utf-8"), "application/json")


def main():
    httpkit.run("Radio stream test server (see the module docstring).", "--fixtures", StreamServer)


if __name__ == "__main__":
    main()
