#!/usr/bin/env python3
"""Portal simulator for the tests and the demo run (Python 3 standard library only).

Start:  portal_sim.py --port 0 [--fixtures DIR] [--stream-base URL] [--episode FILE]
                      [--tls-cert PEM --tls-key PEM] [--catalogue]
        Listens on 127.0.0.1; the first stdout line is the chosen port number alone.
        With --tls-cert/--tls-key it speaks HTTPS (tests of certificate failures).
        With --catalogue the actions of the demo catalogue (tools/demo_catalogue.py) are answered
        from it, per request (by id, filter, keyword and page); the others from the fixtures.
        SIGTERM or SIGINT ends it at once and quietly, whatever its connections do (held, being
        written, idle, in a TLS handshake); SIGUSR1 prints every thread's stack on stderr.

Portal routes
  POST /interfaces/kalvoro_mobile_interface.json
        Body: a JSON object with "actionName". The reply comes from the fixture file
        <fixtures>/<actionName>.json (see "Fixtures"), or from an override set with
        /_sim/reply, then passes through the fault set for the action (/_sim/fault); with
        --catalogue, from the catalogue before the fixtures (overrides and faults still apply).
        An unknown action answers {"status": 1, "message": "unknown actionName"}; a body
        that is not a JSON object answers {"status": 1, "message": "bad request"}.
  POST /interfaces/scanner_interface
        The stream-test report: records the raw body and the Content-Type; answers "OK".
  GET  /kick_me_to?site=...        a small HTML page naming the query.
  GET  /desktop/splash_screen/      the start splash's page, built from what /_sim/splash set:
        its first title, later titles one every "intervalMs", links and script-opened windows.
  GET  /images/<anything>          a generated PNG (32x32, colour from the path).
        Any other GET path ending in .png/.jpg/.jpeg/.gif is served the same way.
  GET  /podcasts/<anything>.mp3    with --episode FILE: that file's bytes as audio/mpeg (the
        episodes of the fixture catalogue); 404 without it.

Every request to the routes above is recorded, in arrival order, as an object:
  {"seq": n, "method", "path", "query", "headers": {lower-case name: value},
   "contentType", "body": text (Latin-1 decoded for the scanner, else UTF-8),
   "bodyBase64": the raw bytes, "json": the parsed JSON or null,
   "action": actionName or null, "problems": [texts]}
"problems" lists keys whose JSON type differs from the fixture's "request" table, keys
the table does not know, and envelope keys that are missing or not text.

Control routes (not recorded)
  GET  /_sim/requests[?action=A][&path=P]   JSON array of the records (filtered).
  GET  /_sim/state                          {"requests": n, "held": n, "oversizeSent": bytes,
                                             "oversizeWriting": n, "faults": {A: requests
                                             left, or null for all}}
  POST /_sim/reset                          clears records, overrides and faults; releases holds;
                                            the catalogue starts afresh (favourites, wish lists...).
  POST /_sim/reply     {"action": A, ["page": N,] ["match": {key: value, ...},] "reply": {...}}
                        or  {..., "body": "raw text", ["contentType": "..."]}
                        answers A (on page N only, to requests whose keys match only; values
                        compare as text) with this reply until reset; {"action": A, "clear":
                        true} removes A's overrides.
  POST /_sim/fault     {"action": A or "*", "fault": F, ["ms": N], ["times": N]}
        F is one of
          "hold"      keep the reply until /_sim/release (at most 120 s)
          "http500"   HTTP 500 with a short text body
          "nonjson"   HTTP 200 with an HTML body
          "nototal"   the normal reply without "total"
          "single"    each list array in the reply replaced by its first element
          "close"     headers and part of the body, then the connection is closed
          "delay"     the normal reply after "ms" milliseconds
          "oversize"  HTTP 200 with a JSON object of "bytes" bytes (default 256 MiB), made piece by
                      piece as it is sent; with "length": false no Content-Length (the body ends
                      when the connection closes). "oversizeSent" counts the bytes it got to write
                      before the peer went away; "oversizeWriting" the answers still being written.
          "chunked"   the normal reply in chunks (Transfer-Encoding: chunked) with a Content-Length
                      of "named" bytes beside them (default: the body's length + 100), which HTTP
                      tells the client to ignore
          "none"      removes the fault
        "times" limits the fault to the next N requests of the action (default: all).
  POST /_sim/release   [{"action": A}]       releases held replies (all, or those of A).
  POST /_sim/splash    {["titles": [t0, t1, ...]], ["intervalMs": N],
                        ["links": [{"id", "href", ["target"]}]],
                        ["opens": [{"id", "url"}]], ["openOnLoad": url]}
        The splash page from now on (until reset): t0 is the page's title, t1... follow one
        every N ms (default 200); each link is a block element with that id; each "opens"
        entry is a block element whose click runs window.open(url); "openOnLoad" runs
        window.open(url) when the page loads, without a click.

Fixtures: one JSON file per action:
  {"actionName": A, "road": "list"|"direct"|"feedback"|"posted",
   "request": {key: "text"|"number"|"object"|"array"|"text|number", ...},
   "reply": {default reply},
   "replies": [{"match": {key: value, ...}, "reply": {...}}, ...]}   (first match wins;
   values compare as text, so page 2 matches 2 and "2").
In every reply text, "{base}" becomes this server's http://127.0.0.1:<port> and "{stream}"
the --stream-base URL (default {base}/stream).
"""

import argparse
import base64
import copy
import html
import json
import os
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import httpkit  # found next to this file

WEB_PATH = "/interfaces/kalvoro_mobile_interface.json"
SCANNER_PATH = "/interfaces/scanner_interface"
ENVELOPE_KEYS = ("client", "platform", "skin_id", "client_id", "pixelRatio", "anz_items")
FAULTS = ("hold", "http500", "nonjson", "nototal", "single", "close", "delay", "oversize", "chunked", "none")
OVERSIZE_DEFAULT = 256 * 1024 * 1024
OVERSIZE_PIECE = 64 * 1024
HOLD_LIMIT_S = 120


def json_type(value):
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, (int, float)):
        return "number"
    if isinstance(value, str):
        return "text"
    if isinstance(value, list):
        return "array"
    if isinstance(value, dict):
        return "object"
    return "null"


def same_text(a, b):
    return str(a) == str(b)


def make_png(seed, size=32):
    r, g, b = (seed >> 16) & 0xFF, (seed >> 8) & 0xFF, seed & 0xFF
    row = b"\x00" + bytes((r, g, b)) * size
    raw = row * size

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def splash_page(setup):
    """The start splash's test page; every text the test sets is escaped for its place."""
    def js(value):
        return json.dumps(value).replace("</", "<\\/")

    titles = [str(t) for t in setup.get("titles", [])] or ["Halvana"]
    interval = int(setup.get("intervalMs", 200))
    block = "display:block;width:300px;height:60px;margin:8px;background:#446;color:#fff"
    body = []
    for link in setup.get("links", []):
        target = ' target="%s"' % html.escape(str(link["target"]), quote=True) if link.get("target") else ""
        body.append('<a id="%s" href="%s"%s style="%s">%s</a>' % (
            html.escape(str(link["id"]), quote=True), html.escape(str(link["href"]), quote=True), target,
            block, html.escape(str(link["id"]))))
    for item in setup.get("opens", []):
        body.append('<div id="%s" style="%s" onclick="window.open(%s)">%s</div>' % (
            html.escape(str(item["id"]), quote=True), block, html.escape(js(str(item["url"])), quote=True),
            html.escape(str(item["id"]))))
    script = "var titles = %s; var next = 1;\n" % js(titles)
    script += "function step() { if (next < titles.length) { document.title = titles[next++]; setTimeout(step, %d); } }\n" % interval
    script += "setTimeout(step, %d);\n" % interval
    if setup.get("openOnLoad"):
        script += "window.addEventListener('load', function () { window.open(%s); });\n" % js(str(setup["openOnLoad"]))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body style=\"margin:0\">%s<script>%s</script></body></html>" % (
                html.escape(titles[0]), "".join(body), script)).encode("utf-8")


def drop_total(reply):
    if isinstance(reply, dict):
        reply.pop("total", None)
    return reply


def single_items(reply):
    # {"xList": {"x": [a, b]}} -> {"xList": {"x": a}}; also "list"/"entry".
    if not isinstance(reply, dict):
        return reply
    for key, holder in reply.items():
        if isinstance(holder, dict) and (key.endswith("List") or key == "list"):
            for item_key, items in holder.items():
                if isinstance(items, list) and items:
                    holder[item_key] = items[0]
    return reply


class State:
    def __init__(self, fixtures_dir):
        self.lock = threading.Lock()
        self.fixtures_dir = fixtures_dir
        self.fixtures = {}
        self.records = []
        self.overrides = []      # (action, page or None, setup)
        self.faults = {}         # action -> {"fault", "ms", "times", "bytes", "length"}
        self.holds = []          # (action, Event)
        self.base = ""
        self.stream_base = ""
        self.episode = b""
        self.splash = {}
        self.catalogue = None
        self.oversize_sent = 0
        self.oversize_writing = 0
        self.load_fixtures()

    def load_fixtures(self):
        if not os.path.isdir(self.fixtures_dir):
            return
        for name in sorted(os.listdir(self.fixtures_dir)):
            if not name.endswith(".json"):
                continue
            with open(os.path.join(self.fixtures_dir, name), encoding="utf-8") as f:
                data = json.load(f)
            self.fixtures[data.get("actionName", name[:-5])] = data

    def reset(self):
        with self.lock:
            self.records.clear()
            self.overrides.clear()
            self.faults.clear()
            self.splash = {}
            if self.catalogue is not None:
                self.catalogue = type(self.catalogue)()
            self.oversize_sent = 0
            holds, self.holds = self.holds, []
        for _, event in holds:
            event.set()

    def release(self, action=None):
        with self.lock:
            keep, gone = [], []
            for item in self.holds:
                (gone if action is None or item[0] == action else keep).append(item)
            self.holds = keep
        for _, event in gone:
            event.set()
        return len(gone)

    def record(self, entry):
        with self.lock:
            entry["seq"] = len(self.records) + 1
            self.records.append(entry)

    def take_fault(self, action):
        with self.lock:
            setup = self.faults.get(action) or self.faults.get("*")
            if not setup:
                return None
            setup = dict(setup)
            key = action if action in self.faults else "*"
            if self.faults[key].get("times") is not None:
                self.faults[key]["times"] -= 1
                if self.faults[key]["times"] <= 0:
                    del self.faults[key]
            return setup

    def substitute(self, value):
        if isinstance(value, str):
            return value.replace("{stream}", self.stream_base).replace("{base}", self.base)
        if isinstance(value, list):
            return [self.substitute(v) for v in value]
        if isinstance(value, dict):
            return {k: self.substitute(v) for k, v in value.items()}
        return value

    def problems(self, request):
        action = request.get("actionName")
        found = []
        for key in ENVELOPE_KEYS:
            if key not in request:
                found.append("envelope key %s missing" % key)
            elif not isinstance(request[key], str):
                found.append("envelope key %s is %s, not text" % (key, json_type(request[key])))
        for key in ("user", "pw"):
            if key in request and not isinstance(request[key], str):
                found.append("%s is %s, not text" % (key, json_type(request[key])))
        fixture = self.fixtures.get(action)
        if fixture is None:
            found.append("unknown action %s" % action)
            return found
        table = fixture.get("request", {})
        for key, value in request.items():
            if key in ENVELOPE_KEYS or key in ("actionName", "user", "pw"):
                continue
            if key not in table:
                found.append("unexpected key %s" % key)
            elif json_type(value) not in table[key].split("|"):
                found.append("key %s is %s, expected %s" % (key, json_type(value), table[key]))
        return found

    def reply_for(self, request):
        """Returns (http status, content type, body bytes) before faults, plus the JSON object or None."""
        action = request.get("actionName")
        page = request.get("page")
        def matches(setup):
            return all(same_text(request.get(k), v) for k, v in (setup.get("match") or {}).items())

        with self.lock:
            # A page-specific override beats one for the whole action; the latest set wins.
            chosen = next((setup for a, p, setup in reversed(self.overrides)
                           if a == action and p is not None and same_text(p, page) and matches(setup)), None)
            if chosen is None:
                chosen = next((setup for a, p, setup in reversed(self.overrides)
                               if a == action and p is None and matches(setup)), None)
            fixture = self.fixtures.get(action)
        if chosen is not None:
            if "body" in chosen:
                return chosen.get("contentType", "text/plain; charset=utf-8"), None, chosen["body"].encode("utf-8")
            return None, self.substitute(copy.deepcopy(chosen["reply"])), None
        if self.catalogue is not None:
            reply = self.catalogue.answer(request)
            if reply is not None:
                return None, self.substitute(reply), None
        if fixture is None:
            return None, {"status": 1, "message": "unknown actionName"}, None
        reply = fixture.get("reply", {"status": 0})
        for rule in fixture.get("replies", []):
            if all(same_text(request.get(k), v) for k, v in rule.get("match", {}).items()):
                reply = rule["reply"]
                break
        return None, self.substitute(copy.deepcopy(reply)), None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PortalSim/1.0"

    def log_message(self, fmt, *args):
        pass

    @property
    def state(self):
        return self.server.state

    # -- helpers
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_bytes(self, status, content_type, body, close=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def send_json(self, obj, status=200):
        self.send_bytes(status, "application/json; charset=utf-8", json.dumps(obj, ensure_ascii=False).encode("utf-8"))

    def make_record(self, body, decode="utf-8"):
        parts = urlsplit(self.path)
        parsed = None
        try:
            parsed = json.loads(body.decode("utf-8")) if body else None
        except (UnicodeDecodeError, ValueError):
            parsed = None
        return {
            "method": self.command, "path": parts.path, "query": parts.query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "contentType": self.headers.get("Content-Type", ""),
            "body": body.decode(decode, errors="replace"),
            "bodyBase64": base64.b64encode(body).decode("ascii"),
            "json": parsed,
            "action": parsed.get("actionName") if isinstance(parsed, dict) else None,
            "problems": [],
        }

    # -- routes
    def do_GET(self):
        parts = urlsplit(self.path)
        path = parts.path
        try:
            if path == "/_sim/requests":
                query = parse_qs(parts.query)
                with self.state.lock:
                    records = list(self.state.records)
                if "action" in query:
                    records = [r for r in records if r["action"] == query["action"][0]]
                if "path" in query:
                    records = [r for r in records if r["path"] == query["path"][0]]
                self.send_json(records)
            elif path == "/_sim/state":
                with self.state.lock:
                    self.send_json({"requests": len(self.state.records), "held": len(self.state.holds),
                                    "oversizeSent": self.state.oversize_sent,
                                    "oversizeWriting": self.state.oversize_writing,
                                    "faults": {a: f.get("times") for a, f in self.state.faults.items()}})
            elif path == "/kick_me_to":
                self.state.record(self.make_record(b""))
                site = html.escape(parts.query)
                page = "<!DOCTYPE html><html><head><title>kick_me_to</title></head><body><p>%s</p></body></html>" % site
                self.send_bytes(200, "text/html; charset=utf-8", page.encode("utf-8"))
            elif path == "/desktop/splash_screen/":
                self.state.record(self.make_record(b""))
                with self.state.lock:
                    setup = copy.deepcopy(self.state.splash)
                self.send_bytes(200, "text/html; charset=utf-8", splash_page(setup))
            elif path.startswith("/podcasts/") and path.lower().endswith(".mp3") and self.state.episode:
                self.state.record(self.make_record(b""))
                self.send_bytes(200, "audio/mpeg", self.state.episode)
            elif path.startswith("/images/") or path.lower().endswith((".png", ".jpg", ".jpeg", ".gif")):
                self.state.record(self.make_record(b""))
                self.send_bytes(200, "image/png", make_png(zlib.crc32(path.encode("utf-8")) & 0xFFFFFF))
            else:
                self.send_bytes(404, "text/plain; charset=utf-8", b"not found")
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def do_POST(self):
        path = urlsplit(self.path).path
        try:
            body = self.read_body()
            if path == WEB_PATH:
                self.web_interface(body)
            elif path == SCANNER_PATH:
                self.state.record(self.make_record(body, decode="latin-1"))
                self.send_bytes(200, "text/plain; charset=utf-8", b"OK")
            elif path.startswith("/_sim/"):
                self.control(path, body)
            else:
                self.send_bytes(404, "text/plain; charset=utf-8", b"not found")
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def control(self, path, body):
        try:
            args = json.loads(body.decode("utf-8")) if body.strip() else {}
        except ValueError:
            self.send_json({"error": "control body is not JSON"}, 400)
            return
        if not isinstance(args, dict):
            self.send_json({"error": "control body must be an object"}, 400)
            return
        state = self.state
        if path == "/_sim/reset":
            state.reset()
            self.send_json({"ok": True})
        elif path == "/_sim/release":
            self.send_json({"ok": True, "released": state.release(args.get("action"))})
        elif path == "/_sim/reply":
            action = args.get("action")
            if not action:
                self.send_json({"error": "action missing"}, 400)
                return
            with state.lock:
                if args.get("clear"):
                    state.overrides = [o for o in state.overrides if o[0] != action]
                elif "reply" in args or "body" in args:
                    state.overrides.append((action, args.get("page"), args))
                else:
                    self.send_json({"error": "reply or body missing"}, 400)
                    return
            self.send_json({"ok": True})
        elif path == "/_sim/splash":
            with state.lock:
                state.splash = args
            self.send_json({"ok": True})
        elif path == "/_sim/fault":
            action, fault = args.get("action"), args.get("fault")
            if not action or fault not in FAULTS:
                self.send_json({"error": "action and one of %s needed" % ", ".join(FAULTS)}, 400)
                return
            with state.lock:
                if fault == "none":
                    state.faults.pop(action, None)
                else:
                    state.faults[action] = {"fault": fault, "ms": int(args.get("ms", 0)),
                                            "times": int(args["times"]) if "times" in args else None,
                                            "bytes": int(args.get("bytes", OVERSIZE_DEFAULT)),
                                            "length": bool(args.get("length", True)),
                                            "named": int(args["named"]) if "named" in args else None}
            self.send_json({"ok": True})
        else:
            self.send_bytes(404, "text/plain; charset=utf-8", b"unknown control route")

    def web_interface(self, body):
        state = self.state
        entry = self.make_record(body)
        request = entry["json"]
        if not isinstance(request, dict):
            entry["problems"].append("body is not a JSON object")
            state.record(entry)
            self.send_json({"status": 1, "message": "bad request"})
            return
        action = request.get("actionName")
        entry["problems"] = state.problems(request)
        state.record(entry)

        content_type, reply, raw = state.reply_for(request)
        setup = state.take_fault(action) or {}
        fault = setup.get("fault")
        if fault == "hold":
            event = threading.Event()
            with state.lock:
                state.holds.append((action, event))
            event.wait(HOLD_LIMIT_S)
        elif fault == "delay":
            time.sleep(setup.get("ms", 0) / 1000.0)
        elif fault == "http500":
            self.send_bytes(500, "text/plain; charset=utf-8", b"Internal Server Error")
            return
        elif fault == "nonjson":
            self.send_bytes(200, "text/html; charset=utf-8", b"<html><body>Wartungsarbeiten</body></html>")
            return
        elif fault == "oversize":
            self.send_oversize(setup.get("bytes", OVERSIZE_DEFAULT), setup.get("length", True))
            return
        elif fault == "nototal":
            reply = drop_total(reply)
        elif fault == "single":
            reply = single_items(reply)

        if raw is None:
            raw = json.dumps(reply, ensure_ascii=False).encode("utf-8")
            content_type = "application/json; charset=utf-8"
        if fault == "close":
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(raw) + 100))
            self.end_headers()
            self.wfile.write(raw[: max(1, len(raw) // 2)])
            self.wfile.flush()
            self.close_connection = True
            return
        if fault == "chunked":
            named = setup.get("named")
            self.send_chunked(content_type, raw, len(raw) + 100 if named is None else named)
            return
        self.send_bytes(200, content_type, raw)

    def send_chunked(self, content_type, body, named_length):
        """The body in chunks of up to 16 bytes, with a Content-Length of named_length beside them."""
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Content-Length", str(named_length))
        self.end_headers()
        for i in range(0, len(body), 16):
            piece = body[i:i + 16]
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()


    def send_oversize(self, size, with_length):
        """A JSON object of exactly `size` bytes ({"status":0,"pad":"xxx..."}), written piece by piece."""
        head, tail = b'{"status":0,"pad":"', b'"}'
        pad = max(0, size - len(head) - len(tail))
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        if with_length:
            self.send_header("Content-Length", str(len(head) + pad + len(tail)))
        else:
            self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        piece = b"x" * OVERSIZE_PIECE

        def write(data):
            self.wfile.write(data)
            with self.state.lock:
                self.state.oversize_sent += len(data)

        with self.state.lock:
            self.state.oversize_writing += 1
        try:
            write(head)
            while pad > 0:
                n = min(pad, len(piece))
                write(piece[:n])
                pad -= n
            write(tail)
            self.wfile.flush()
        finally:
            with self.state.lock:
                self.state.oversize_writing -= 1


class PortalServer(httpkit.QuietDisconnects, ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def finish_request(self, request, client_address):
        # With TLS the handshake runs here, on the connection's own thread: in accept it would hold the
        # serve loop, and every other client with it, until the peer finished it. A failed one (a
        # client that refuses the certificate) ends the connection quietly, as a reset does.
        if hasattr(request, "do_handshake"):
            try:
                request.do_handshake()
            except OSError:
                return
        super().finish_request(request, client_address)


def main():
    # Held from the start and taken by the serve loop's owner: SIGTERM or SIGINT at any moment ends the
    # simulator cleanly, without a traceback.
    httpkit.hold_stop_signals()
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Portal simulator")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--fixtures", default=os.path.join(here, "portal_fixtures"))
    parser.add_argument("--stream-base", default="")
    parser.add_argument("--episode", default="")
    parser.add_argument("--tls-cert", default="")
    parser.add_argument("--tls-key", default="")
    parser.add_argument("--catalogue", action="store_true")
    args = parser.parse_args()

    server = PortalServer(("127.0.0.1", args.port), Handler)
    scheme = "http"
    if args.tls_cert:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key or None)
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        scheme = "https"
    server.state = State(args.fixtures)
    if args.catalogue:
        import demo_catalogue
        server.state.catalogue = demo_catalogue.Catalogue()
    port = server.server_address[1]
    server.state.base = "%s://127.0.0.1:%d" % (scheme, port)
    server.state.stream_base = args.stream_base.rstrip("/") or server.state.base + "/stream"
    if args.episode:
        with open(args.episode, "rb") as f:
            server.state.episode = f.read()
    httpkit.serve_until_stopped(server, lambda: print(port, flush=True))


if __name__ == "__main__":
    sys.exit(main())
