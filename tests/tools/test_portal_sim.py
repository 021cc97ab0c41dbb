"""Routes and fault switches of tools/portal_sim.py."""

import base64
import http.client
import json
import os
import threading
import time
import unittest

from serverkit import end_server, start_server

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("HALVANA_SOURCE_DIR", os.path.join(HERE, "..", ".."))
FIXTURES = os.path.join(SOURCE, "tools", "portal_fixtures")
WEB = "/interfaces/kalvoro_mobile_interface.json"
ENVELOPE = {"client": "MacOSDesktop", "platform": "MacOSDesktop", "skin_id": "2019101", "client_id": "",
            "pixelRatio": "2", "anz_items": "25"}


class PortalSimTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc, cls.port = start_server("portal_sim.py")

    @classmethod
    def tearDownClass(cls):
        try:
            end_server(cls.proc, 5)
        finally:
            cls.proc.stdout.close()
            cls.proc.stderr.close()

    def setUp(self):
        self.call("POST", "/_sim/reset", {})

    # -- helpers
    def raw(self, method, path, body=None, content_type="application/json", timeout=10):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode("utf-8")
            headers = {"Content-Type": content_type} if data is not None else {}
            conn.request(method, path, body=data, headers=headers)
            resp = conn.getresponse()
            return resp.status, resp.getheader("Content-Type", ""), resp.read()
        finally:
            conn.close()

    def call(self, method, path, body=None):
        status, _, data = self.raw(method, path, body)
        self.assertEqual(status, 200, data)
        return json.loads(data.decode("utf-8"))

    def action(self, name, **keys):
        request = dict(ENVELOPE, actionName=name, **keys)
        return self.raw("POST", WEB, request)

    # -- tests
    def test_every_fixture_is_an_action_with_a_request_table_and_a_reply(self):
        names = sorted(f[:-5] for f in os.listdir(FIXTURES) if f.endswith(".json"))
        self.assertGreaterEqual(len(names), 37)
        for name in names:
            with open(os.path.join(FIXTURES, name + ".json"), encoding="utf-8") as f:
                fixture = json.load(f)
            self.assertEqual(fixture["actionName"], name)
            self.assertIn(fixture["road"], ("list", "direct", "feedback", "posted"))
            self.assertIsInstance(fixture["request"], dict)
            status, _, data = self.action(name, page=1)
            self.assertEqual(status, 200, name)
            self.assertIsInstance(json.loads(data.decode("utf-8")), dict, name)

    def test_routes(self):
        # (what, method, path, body, expected status, check of the reply)
        def json_reply(check):
            return lambda ctype, data: check(json.loads(data.decode("utf-8")))

        routes = [
            ("list page 1", "POST", WEB, dict(ENVELOPE, actionName="getSenderMobile", page=1), 200,
             json_reply(lambda r: r["total"] == 27 and len(r["stationList"]["station"]) == 25)),
            ("list page 2", "POST", WEB, dict(ENVELOPE, actionName="getSenderMobile", page=2), 200,
             json_reply(lambda r: len(r["stationList"]["station"]) == 2)),
            ("page past the end", "POST", WEB, dict(ENVELOPE, actionName="getSenderMobile", page=3), 200,
             json_reply(lambda r: r["total"] == 27 and r["stationList"]["station"] == [])),
            ("variant by content", "POST", WEB,
             dict(ENVELOPE, actionName="getSkinDependentContent", content="podcasts", page=1), 200,
             json_reply(lambda r: "podcastList" in r)),
            ("variant by filter", "POST", WEB, dict(ENVELOPE, actionName="getRecordingsList", filter=2, page=1), 200,
             json_reply(lambda r: r["quota"] == 3600 and r["recordingList"]["recording"][0]["status"] == 2)),
            ("choice list", "POST", WEB, dict(ENVELOPE, actionName="getListen", liste="land"), 200,
             json_reply(lambda r: r["list"]["entry"][0]["name"] == "Deutschland")),
            ("unknown action", "POST", WEB, dict(ENVELOPE, actionName="noSuchThing"), 200,
             json_reply(lambda r: r["status"] == 1)),
            ("body not JSON", "POST", WEB, b"not json", 200, json_reply(lambda r: r["status"] == 1)),
            ("base substituted", "POST", WEB, dict(ENVELOPE, actionName="getPodcastDetails", id="3301"), 200,
             json_reply(lambda r: r["url"].startswith("http://127.0.0.1:%d/" % self.port))),
            ("scanner", "POST", "/interfaces/scanner_interface", b"<x/>", 200, lambda c, d: d == b"OK"),
            ("kick_me_to", "GET", "/kick_me_to?site=channel&id=4711", None, 200,
             lambda c, d: c.startswith("text/html") and b"site=channel&amp;id=4711" in d),
            ("image", "GET", "/images/logos/station_4711.png", None, 200,
             lambda c, d: c == "image/png" and d.startswith(b"\x89PNG\r\n\x1a\n")),
            ("other path", "GET", "/nothing", None, 404, lambda c, d: True),
        ]
        for what, method, path, body, expected, check in routes:
            with self.subTest(what):
                status, ctype, data = self.raw(method, path, body)
                self.assertEqual(status, expected)
                self.assertTrue(check(ctype, data), data[:300])

    def test_requests_are_recorded_in_order_with_headers_and_problems(self):
        self.action("getFavoriteIds")
        self.raw("POST", WEB, {"actionName": "getSenderMobile", "page": "1", "client": 5})
        self.raw("POST", "/interfaces/scanner_interface", "<url>M\xfcller</url>".encode("latin-1"),
                 content_type="application/xml; charset=UTF-8")
        records = self.call("GET", "/_sim/requests")
        self.assertEqual([r["seq"] for r in records], [1, 2, 3])
        self.assertEqual(records[0]["json"]["actionName"], "getFavoriteIds")
        self.assertEqual(records[0]["problems"], [])
        self.assertEqual(records[0]["headers"]["content-type"], "application/json")
        problems = records[1]["problems"]
        self.assertIn("key page is text, expected number", problems)
        self.assertIn("envelope key client is number, not text", problems)
        self.assertIn("envelope key pixelRatio missing", problems)
        scanner = records[2]
        self.assertEqual(scanner["contentType"], "application/xml; charset=UTF-8")
        self.assertEqual(base64.b64decode(scanner["bodyBase64"]), b"<url>M\xfcller</url>")
        self.assertEqual(scanner["body"], "<url>M\xfcller</url>")
        only = self.call("GET", "/_sim/requests?action=getSenderMobile")
        self.assertEqual([r["seq"] for r in only], [2])
        self.call("POST", "/_sim/reset", {})
        self.assertEqual(self.call("GET", "/_sim/requests"), [])

    def test_reply_overrides(self):
        self.call("POST", "/_sim/reply", {"action": "getMobileId", "reply": {"result": 0, "base": "{base}"}})
        self.call("POST", "/_sim/reply", {"action": "getSenderMobile", "page": 2, "reply": {"total": 0}})
        self.call("POST", "/_sim/reply", {"action": "getVersionInfo", "body": "plain", "contentType": "text/plain"})
        self.assertEqual(json.loads(self.action("getMobileId")[2]),
                         {"result": 0, "base": "http://127.0.0.1:%d" % self.port})
        self.assertEqual(json.loads(self.action("getSenderMobile", page=2)[2]), {"total": 0})
        self.assertEqual(json.loads(self.action("getSenderMobile", page=1)[2])["total"], 27)
        self.assertEqual(self.action("getVersionInfo", act_version="4.00.9")[1:], ("text/plain", b"plain"))
        self.call("POST", "/_sim/reply", {"action": "getMobileId", "clear": True})
        self.assertEqual(json.loads(self.action("getMobileId")[2])["result"], 1)
        # One answer per station: a matched override answers only its own requests.
        for station in ("42", "43"):
            self.call("POST", "/_sim/reply", {"action": "getStationDetailRaw", "match": {"channelId": station},
                                              "reply": {"id": int(station)}})
        for station, answered in (("42", 42), ("43", 43), ("4701", 4701)):
            self.assertEqual(json.loads(self.action("getStationDetailRaw", channelId=station)[2])["id"], answered)

    def test_fault_switches(self):
        # (fault, action, keys, check of (status, content type, body) or of the exception)
        def reply(check):
            return lambda result, exc: exc is None and check(*result)

        table = [
            ("http500", "getMobileId", {}, reply(lambda s, c, d: s == 500)),
            ("nonjson", "getMobileId", {}, reply(lambda s, c, d: s == 200 and c.startswith("text/html"))),
            ("nototal", "getTopsenderMobile", {"page": 1},
             reply(lambda s, c, d: "total" not in json.loads(d) and "stationList" in json.loads(d))),
            ("single", "getTopsenderMobile", {"page": 1},
             reply(lambda s, c, d: isinstance(json.loads(d)["stationList"]["station"], dict))),
            ("single", "getListen", {"liste": "genre"},
             reply(lambda s, c, d: isinstance(json.loads(d)["list"]["entry"], dict))),
            ("close", "getMobileId", {}, lambda result, exc: isinstance(exc, http.client.IncompleteRead)),
            ("chunked", "getMobileId", {}, reply(lambda s, c, d: s == 200 and json.loads(d)["result"] == 1)),
        ]
        for fault, name, keys, check in table:
            with self.subTest(fault=fault, action=name):
                self.call("POST", "/_sim/fault", {"action": name, "fault": fault})
                result, exc = None, None
                try:
                    result = self.action(name, **keys)
                except Exception as e:  # noqa: BLE001 - the table says which one
                    exc = e
                self.assertTrue(check(result, exc), (result, exc))
                self.call("POST", "/_sim/fault", {"action": name, "fault": "none"})

    def test_oversize_answer(self):
        # With and without Content-Length: a JSON object of exactly the asked size, counted as sent.
        for with_length in (True, False):
            with self.subTest(length=with_length):
                self.call("POST", "/_sim/reset", {})
                self.call("POST", "/_sim/fault", {"action": "getMobileId", "fault": "oversize", "bytes": 200000,
                                                  "length": with_length, "times": 1})
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
                try:
                    conn.request("POST", WEB, body=json.dumps(dict(ENVELOPE, actionName="getMobileId")).encode(),
                                 headers={"Content-Type": "application/json"})
                    resp = conn.getresponse()
                    self.assertEqual(resp.getheader("Content-Length"), "200000" if with_length else None)
                    data = resp.read()
                finally:
                    conn.close()
                self.assertEqual(len(data), 200000)
                self.assertEqual(json.loads(data)["status"], 0)
                # The client can hold the last piece before the writer has counted it.
                deadline = time.monotonic() + 10
                state = self.call("GET", "/_sim/state")
                while state["oversizeWriting"] and time.monotonic() < deadline:
                    time.sleep(0.01)
                    state = self.call("GET", "/_sim/state")
                self.assertEqual(state["oversizeWriting"], 0)
                self.assertEqual(state["oversizeSent"], 200000)
        self.assertEqual(json.loads(self.action("getMobileId")[2])["result"], 1)

    def test_delay_times_and_wildcard(self):
        self.call("POST", "/_sim/fault", {"action": "*", "fault": "delay", "ms": 400, "times": 1})
        self.assertEqual(self.call("GET", "/_sim/state")["faults"], {"*": 1})
        t0 = time.monotonic()
        self.assertEqual(self.action("getMobileId")[0], 200)
        self.assertGreaterEqual(time.monotonic() - t0, 0.35)
        # Used up by that request, so the next is answered at once: the server says so, as a clock
        # on a loaded machine cannot.
        self.assertEqual(self.call("GET", "/_sim/state")["faults"], {})
        self.assertEqual(self.action("getMobileId")[0], 200)

    def test_hold_until_release(self):
        self.call("POST", "/_sim/fault", {"action": "getFavoriteIds", "fault": "hold"})
        done = []
        worker = threading.Thread(target=lambda: done.append(self.action("getFavoriteIds")))
        worker.start()
        deadline = time.monotonic() + 5
        while self.call("GET", "/_sim/state")["held"] < 1 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.call("GET", "/_sim/state")["held"], 1)
        self.assertEqual(done, [])
        self.assertEqual(self.call("POST", "/_sim/release", {})["released"], 1)
        worker.join(5)
        self.assertEqual(done[0][0], 200)
        self.assertIn("channel_ids", json.loads(done[0][2]))

    def test_bad_control_requests(self):
        for path, body in (("/_sim/fault", {"action": "x", "fault": "explode"}), ("/_sim/reply", {"reply": {}}),
                           ("/_sim/reply", {"action": "x"}), ("/_sim/fault", b"[1]")):
            with self.subTest(path=path, body=body):
                self.assertEqual(self.raw("POST", path, body)[0], 400)

    def test_splash_page_follows_the_control_route_and_escapes_its_texts(self):
        status, ctype, body = self.raw("GET", "/desktop/splash_screen/")
        self.assertEqual((status, ctype.split(";")[0]), (200, "text/html"))
        self.assertIn(b"<title>Halvana</title>", body)
        self.call("POST", "/_sim/splash", {
            "titles": ["a|b|<50>", "a|b|0"], "intervalMs": 50,
            "links": [{"id": "go", "href": "dazivid:%7Cchannelid%7C42\"x", "target": "_blank"}],
            "opens": [{"id": "win", "url": "https://example.org/</script>"}], "openOnLoad": "http://x.test/"})
        body = self.raw("GET", "/desktop/splash_screen/")[2].decode("utf-8")
        self.assertIn("<title>a|b|&lt;50&gt;</title>", body)
        self.assertIn('href="dazivid:%7Cchannelid%7C42&quot;x" target="_blank"', body)
        self.assertIn('onclick="window.open(&quot;https://example.org/&lt;\\/script&gt;&quot;)"', body)
        self.assertEqual(body.count("</script>"), 1)
        self.assertIn("window.open(\"http://x.test/\")", body)
        self.assertEqual(len(self.call("GET", "/_sim/requests?path=/desktop/splash_screen/")), 2)
        self.call("POST", "/_sim/reset", {})
        self.assertIn(b"<title>Halvana</title>", self.raw("GET", "/desktop/splash_screen/")[2])


if __name__ == "__main__":
    unittest.main()
