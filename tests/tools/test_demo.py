"""tools/demo.py, the catalogue behind the README's run command: its stations stream generated audio,
and a recorder pointed at it stores the subscribed podcasts and downloads their newest episodes."""

import http.client
import json
import os
import re
import select
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import urlsplit

from serverkit import SOURCE, fetch

WEB = "/interfaces/kalvoro_mobile_interface.json"


class DemoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([sys.executable, "-u", os.path.join(SOURCE, "tools", "demo.py"), "--port", "0"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # The demo generates its audio first; that takes a while on a loaded machine.
        r, _, _ = select.select([cls.proc.stdout], [], [], 240)
        line = cls.proc.stdout.readline() if r else b""
        if not line.strip().isdigit():
            cls.proc.kill()
            cls.proc.wait()
            raise RuntimeError("demo.py did not report its port: %r %r" % (line, cls.proc.stderr.read()))
        cls.port = int(line)

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            # As the run command stops it, so that it stops its servers and removes its folder.
            cls.proc.terminate()
            try:
                cls.proc.wait(20)
            except subprocess.TimeoutExpired:
                cls.proc.kill()
                cls.proc.wait()
        cls.proc.stdout.close()
        cls.proc.stderr.close()

    def ask(self, **request):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request("POST", WEB, body=json.dumps(request).encode(), headers={"Content-Type": "application/json"})
            resp = conn.getresponse()
            self.assertEqual(resp.status, 200)
            return json.loads(resp.read())
        finally:
            conn.close()

    def stations(self):
        reply = self.ask(actionName="getSkinDependentContent", content="channels", page=1)
        self.assertEqual(reply["status"], 0)
        return reply["stationList"]["station"]

    def test_looped_tones_join_without_a_gap(self):
        """Each station's file is looped by the stream server: its decoded sound runs on across the joins,
        with no stretch of 5 ms quieter than half the tone (an encoder's delay and padding were ~25 ms)."""
        rate, window = 44100, 220
        stations = {st["id"]: st for st in self.stations()}
        for sid, kind in ((4701, "mp3"), (4704, "aac")):
            with self.subTest(kind):
                url = urlsplit(stations[sid]["orig_streams"]["stream"][0]["url"])
                self.assertTrue(url.path.endswith("." + kind), url.path)
                # Two joins and a bit: 10 s loops at 128 kbit/s, as fast as the server sends.
                r = fetch(url.port, url.path + "?" + url.query + "&pace=burst", max_body=370000, timeout=30)
                self.assertEqual(r.code, 200, r.head)
                decoded = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "mp3" if kind == "mp3"
                                          else "aac", "-i", "-", "-ac", "1", "-f", "f32le", "-"],
                                         input=r.body, capture_output=True, check=True).stdout
                samples = struct.unpack("<%df" % (len(decoded) // 4), decoded[:len(decoded) // 4 * 4])
                self.assertGreater(len(samples), 21 * rate)
                # Without the first and last 50 ms: the decoder's own start, the frame cut off by the fetch.
                levels = [(sum(v * v for v in samples[i:i + window]) / window) ** 0.5
                          for i in range(rate // 20, len(samples) - rate // 20, window)]
                tone = sorted(levels)[len(levels) // 2]
                self.assertGreater(tone, 0.05)
                gaps = ["%.3f s: %.4f" % ((rate // 20 + n * window) / float(rate), level)
                        for n, level in enumerate(levels) if level < tone / 2]
                self.assertEqual(gaps, [], "quiet 5 ms stretches (tone level %.4f)" % tone)

    def test_recorder_refreshes_podcasts_and_downloads(self):
        program = os.environ.get("HALVANA_BIN", "")
        if not os.access(program, os.X_OK):
            self.skipTest("the program is not built (HALVANA_BIN=%r)" % program)
        with tempfile.TemporaryDirectory() as home:
            runtime = os.path.join(home, "runtime")
            os.mkdir(runtime, 0o700)
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                       XDG_RUNTIME_DIR=runtime, HALVANA_PORTAL_URL="http://127.0.0.1:%d" % self.port,
                       HALVANA_AUDIO="null", HALVANA_KEYRING="memory")
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                env.pop(name, None)
            recorder = subprocess.Popen([program, "daemon"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            database = os.path.join(home, "share", "kalvoro-Player", "halvana_db.db")
            try:
                downloaded = []
                deadline = time.monotonic() + 120
                while time.monotonic() < deadline and recorder.poll() is None:
                    time.sleep(0.5)
                    if not os.path.exists(database):
                        continue
                    try:
                        db = sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=5)
                        try:
                            podcasts = [r[0] for r in db.execute("select id from podcasts order by id")]
                            downloaded = db.execute("select podcast_id, titel, datei_pfad from podcasts_folgen "
                                                    "where datei_pfad <> '' order by podcast_id").fetchall()
                        finally:
                            db.close()
                    except sqlite3.Error:
                        continue
                    if podcasts == [3310, 3311] and len(downloaded) == 2:
                        break
                self.assertEqual(podcasts, [3310, 3311])
                # The newest episode of each, a real MP3 file.
                self.assertEqual([(r[0], r[1]) for r in downloaded], [(3310, "Folge 2"), (3311, "Folge 2")])
                for _, _, path in downloaded:
                    with open(path, "rb") as f:
                        head = f.read(2)
                    self.assertEqual(head[0], 0xFF)
                    self.assertEqual(head[1] & 0xE0, 0xE0)
            finally:
                recorder.send_signal(signal.SIGTERM)
                try:
                    recorder.wait(20)
                except subprocess.TimeoutExpired:
                    recorder.kill()
                    recorder.wait()

    def test_stations_stream_audio_and_stop_ends_everything(self):
        stations = self.stations()
        self.assertGreaterEqual(len(stations), 3)
        urls = [s["url"] for st in stations for s in st["orig_streams"]["stream"]]
        hosts = {urlsplit(u).netloc for u in urls}
        self.assertEqual(len(hosts), 1, urls)
        stream_port = urlsplit(urls[0]).port
        self.assertEqual(urlsplit(urls[0]).hostname, "127.0.0.1")
        self.assertNotEqual(stream_port, self.port)

        for kind, sync in (("mp3", lambda b: b[0] == 0xFF and (b[1] & 0xE0) == 0xE0),
                           ("aac", lambda b: b[0] == 0xFF and (b[1] & 0xF6) == 0xF0)):
            with self.subTest(kind):
                url = next(u for u in urls if urlsplit(u).path.endswith("." + kind))
                parts = urlsplit(url)
                r = fetch(stream_port, parts.path + "?" + parts.query, max_body=4096)
                self.assertEqual(r.code, 200, r.head)
                self.assertGreaterEqual(len(r.body), 4096)
                self.assertTrue(sync(r.body[:2]), r.body[:4])

        # Each station's details come by its own id and stream its own material.
        heads = set()
        for station in stations[:4]:
            with self.subTest(station["name"]):
                detail = self.ask(actionName="getStationDetailRaw", channelId=str(station["id"]))
                self.assertEqual((detail["id"], detail["name"]), (station["id"], station["name"]))
                parts = urlsplit(detail["orig_streams"]["stream"][0]["url"])
                r = fetch(stream_port, parts.path + "?" + parts.query, max_body=16384)
                self.assertEqual(r.code, 200, r.head)
                heads.add(r.body[4096:16384])
        self.assertEqual(len(heads), 4)

        # SIGTERM (what the run command sends) stops both servers and removes the audio.
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(10), 0)
        err = self.proc.stderr.read().decode("utf-8", "replace")
        work = re.search(r"audio in (\S+)", err)
        self.assertTrue(work, err)
        self.assertFalse(os.path.exists(work.group(1)))
        for port in (self.port, stream_port):
            with self.assertRaises(OSError):
                socket.create_connection(("127.0.0.1", port), timeout=2).close()


if __name__ == "__main__":
    unittest.main()
