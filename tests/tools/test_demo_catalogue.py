"""tools/demo_catalogue.py: one coherent catalogue behind every action of the demo portal, and its
use through portal_sim.py --catalogue (faults and overrides still on top)."""

import datetime
import http.client
import json
import os
import sys
import unittest

from serverkit import SOURCE, Server

sys.path.insert(0, os.path.join(SOURCE, "tools"))
import demo_catalogue as dc  # noqa: E402

NOW = datetime.datetime(2026, 3, 10, 14, 20, 0)
WEB = "/interfaces/kalvoro_mobile_interface.json"


def names(reply, holder="stationList", key="station"):
    return [item["name"] for item in reply[holder][key]]


def stamp(t):
    return t.strftime(dc.TIME_FORMAT)


class CatalogueTest(unittest.TestCase):
    def setUp(self):
        self.c = dc.Catalogue(NOW)

    def ask(self, action, **keys):
        reply = self.c.answer(dict(keys, actionName=action))
        self.assertIsNotNone(reply, action)
        return reply

    def test_station_details_answer_by_their_own_id_with_their_own_tone(self):
        urls = set()
        for sid in (4700, 4701, 4702, 4704, 4729):
            with self.subTest(sid):
                s = self.ask("getStationDetailRaw", channelId=str(sid))
                self.assertEqual((s["status"], s["id"]), (0, sid))
                url = s["orig_streams"]["stream"][0]["url"]
                self.assertIn("/" + dc.stream_file(sid) + "?", url)
                self.assertIn("Sine%%20%d" % dc.tone_hz(sid), url)
                urls.add(url)
        self.assertEqual(len(urls), 5)
        self.assertEqual(dc.tone_hz(4701), 440)
        self.assertEqual(dc.stream_file(4704), "tone_560.aac")
        self.assertEqual(len({hz for _, hz in dc.stream_files()}), dc.STATION_COUNT)
        self.assertEqual(self.ask("getStationDetailRaw", channelId="99")["status"], 1)

    def test_station_lists_honour_filters_keyword_and_paging(self):
        cases = [
            # action, keys, expected total, expected names (None: not checked)
            ("getSkinDependentContent", {"content": "channels", "page": 1}, 30, None),
            ("getSkinDependentContent", {"content": "channels", "page": 2}, 30,
             ["Sinusfunk Bremen 25", "Sinusfunk Dresden 26", "Sinusfunk Stuttgart 27", "Sinusfunk Kiel 28", "Sinusfunk Mainz 29"]),
            ("getSkinDependentContent", {"content": "channels", "page": 1, "stichwort": "BERLIN"}, 3,
             ["Sinusfunk Berlin 0", "Sinusfunk Berlin 10", "Sinusfunk Berlin 20"]),
            ("getSkinDependentContent", {"content": "channels", "page": 1, "genre": 7}, 5, None),
            ("getSenderMobile", {"page": 1, "genre": 7, "land": 1}, 3,
             ["Sinusfunk Hamburg 1", "Sinusfunk Köln 13", "Sinusfunk Bremen 25"]),
            ("getSenderMobile", {"page": 1, "genre": 702}, 2, ["Sinusfunk Stuttgart 7", "Sinusfunk Mainz 19"]),
            ("getSenderMobile", {"page": 1, "sprache": 2}, 2, ["Sinusfunk Bremen 5", "Sinusfunk Köln 23"]),
            ("getSenderMobile", {"page": 1, "sendertyp": 3, "stichwort": "kiel"}, 1, ["Sinusfunk Kiel 8"]),
            ("getSenderMobile", {"page": 1, "stichwort": "gibt es nicht"}, 0, []),
            ("getFavoriten", {"page": 1}, 3, ["Sinusfunk Hamburg 1", "Sinusfunk München 2", "Sinusfunk Bremen 5"]),
            ("getFavoriten", {"page": 1, "stichwort": "userDefinedStationsOnly"}, 0, []),
            ("getRecentSender", {"page": 1}, 2, ["Sinusfunk Hamburg 1", "Sinusfunk Berlin 0"]),
            ("getTopsenderMobile", {"page": 1}, 10, None),
            ("getNearestChannels", {"page": 1, "limit": "25", "genre": 4}, None, None),
        ]
        for action, keys, total, expected in cases:
            with self.subTest(action=action, keys=keys):
                reply = self.ask(action, **keys)
                rows = reply["stationList"]["station"]
                if total is not None:
                    self.assertEqual(reply["total"], total)
                self.assertLessEqual(len(rows), dc.PAGE_SIZE)
                if expected is not None:
                    self.assertEqual(names(reply), expected)
                for row in rows:
                    station = self.c.stations[row["id"]]
                    self.assertTrue(station.matches(keys), row["name"])
        self.assertEqual(len(self.ask("getSenderMobile", page=1)["stationList"]["station"]), 25)

    def test_choice_lists_fill_every_filter(self):
        for liste, count in (("genre", 6), ("sprache", 4), ("sendertyp", 3), ("land", 3)):
            with self.subTest(liste):
                reply = self.ask("getListen", liste=liste)
                self.assertEqual(len(reply["list"]["entry"]), count)
        genre = self.ask("getListen", liste="genre")["list"]["entry"][1]
        self.assertEqual((genre["id"], genre["name"]), (7, "Rock"))
        self.assertEqual([e["id"] for e in genre["sub"]["entry"]], [701, 702])

    def test_user_actions_change_what_the_lists_answer(self):
        self.ask("addToFavoriten", id="4710")
        self.ask("removeFromFavoriten", id="4701,4702")
        self.assertEqual(self.ask("getFavoriteIds")["channel_ids"], "4705,4710")
        self.assertEqual(self.ask("getStationDetailRaw", channelId="4710")["favorite"], 1)
        self.ask("addToRecentSender", id="4703")
        self.assertEqual(names(self.ask("getRecentSender", page=1))[0], "Sinusfunk Köln 3")
        self.ask("removeFromFavoritePodcasts", id="3310")
        self.ask("addToFavoritePodcasts", id="3314")
        self.assertEqual([p["id"] for p in self.ask("getFavoritePodcasts", page=1)["podcastList"]["podcast"]],
                         [3311, 3314])
        added = self.ask("addPodcast", feed_url="https://example.org/feed.xml")
        self.assertEqual(self.ask("getPodcastDetails", id=str(added["podcast_id"]))["status"], 0)
        self.assertEqual(self.ask("addPodcast", feed_url="file:///etc/passwd")["status"], 1)

    def test_broadcasts_of_the_coming_hours_on_the_programme_stations(self):
        reply = self.ask("getSkinDependentContent", content="broadcasts", page=1)
        rows = reply["sendungList"]["sendung"]
        self.assertEqual(len(rows), dc.PAGE_SIZE)
        self.assertGreater(reply["total"], 8 * 20)
        # The running hour first, nothing that ended, nothing beyond a day.
        self.assertEqual(rows[0]["startTime"], 20260310140000)
        for page in (1, 2, 8):
            for b in self.ask("getSkinDependentContent", content="broadcasts", page=page)["sendungList"]["sendung"]:
                start = datetime.datetime.strptime(str(b["startTime"]), dc.TIME_FORMAT)
                self.assertGreater(start + datetime.timedelta(seconds=b["duration"]), NOW)
                self.assertLess(start, NOW + datetime.timedelta(hours=24))
                self.assertLess(b["channelId"], dc.FIRST_STATION + dc.PROGRAMME_STATIONS)
        station = self.ask("getProgrammSuche", channel_ids="4703", page=1)["sendungList"]["sendung"]
        self.assertEqual({b["channelId"] for b in station}, {4703})
        for keys in ({"genre": 21}, {"stichwort": "hörspiel"}):
            with self.subTest(keys):
                tips = self.ask("getProgrammTippsMobile", page=1, **keys)["sendungList"]["sendung"]
                self.assertTrue(tips)
                self.assertEqual(len({b["name"] for b in tips}), 1)

    def test_details_next_dates_and_timer_lookups_follow_the_programme(self):
        first = self.ask("getSkinDependentContent", content="broadcasts", page=1)["sendungList"]["sendung"][5]
        key = first["id"].replace("#", "###")
        detail = self.ask("getBroadcastDetail", broadcastId=key)["broadcast"]
        self.assertEqual(detail, first)
        self.assertEqual(self.ask("getBroadcastDetail", broadcastId="880000#20260310143000")["status"], 1)
        dates = self.ask("getBroadcastNextDates", broadcastId=key, anzItems="4")["broadcast"]
        self.assertEqual(len(dates), 4)
        self.assertEqual({(b["name"], b["channelId"]) for b in dates}, {(first["name"], first["channelId"])})
        self.assertEqual(len(self.ask("getBroadcastNextDates", broadcastId=key, anzItems="SERIES")["broadcast"]), 8)

        # The timer lookup: the broadcast that overlaps the slot most, on that station only.
        slot = (NOW + datetime.timedelta(hours=3)).replace(minute=40)
        found = self.ask("sucheSendung", channel_id="4702", time_start=stamp(slot),
                         time_stop=stamp(slot + datetime.timedelta(minutes=50)))["broadcast"]
        self.assertEqual((found["channelId"], found["startTime"]), (4702, 20260310180000))
        for station, start, stop in (("4720", stamp(slot), stamp(slot + datetime.timedelta(hours=1))),
                                     ("4702", stamp(slot), stamp(slot)), ("4702", "morgen", "übermorgen")):
            with self.subTest(station=station, start=start):
                self.assertNotIn("broadcast", self.ask("sucheSendung", channel_id=station, time_start=start,
                                                       time_stop=stop))

    def test_wish_lists_find_their_broadcasts(self):
        lists = self.ask("getWishLists", page=1)["wishListList"]["wishList"]
        self.assertEqual([w["id"] for w in lists], [610, 611, 612])
        self.assertTrue(all(w["count"] > 0 for w in lists))
        jazz = self.ask("getSkinDependentContent", content="broadcasts", page=1, useSkin="1", wishlist_id=610)
        self.assertEqual(jazz["total"], lists[0]["count"])
        self.assertEqual({b["name"] for b in jazz["sendungList"]["sendung"]}, {"Jazzlaterne"})
        mine = self.ask("getSkinDependentContent", content="broadcasts", page=1, useSkin="1",
                        wishlist_id="MEINPROGRAMM")
        self.assertEqual(mine["total"], sum(w["count"] for w in lists))

        self.ask("addToWishList", stichwort="Charts", genre_id=0)
        self.ask("removeFromWishList", id="610,611")
        lists = self.ask("getWishLists", page=1)["wishListList"]["wishList"]
        self.assertEqual([(w["id"], w["stichwort"], w["genre"]) for w in lists],
                         [(612, "", "Klassik"), (613, "Charts", "")])
        self.assertEqual(self.ask("addToWishList", stichwort=" ", genre_id=0)["status"], 1)

    def test_podcasts_with_episodes_and_filters(self):
        cases = [({}, 6), ({"genre_id": 17}, 2), ({"language_id": 2}, 1), ({"country_id": 3}, 1),
                 ({"stichwort": "jazz", "keyword": "jazz"}, 1)]
        for keys, total in cases:
            with self.subTest(keys):
                self.assertEqual(self.ask("getPodcasts", page=1, **keys)["total"], total)
                self.assertEqual(self.ask("getSkinDependentContent", content="podcasts", page=1, **keys)["total"],
                                 total)
        p = self.ask("getPodcastDetails", id="3312")
        self.assertEqual((p["id"], p["episodeCount"]), (3312, 3))
        episodes = p["episodeList"]["episode"]
        self.assertEqual([e["title"] for e in episodes], ["Folge 3", "Folge 2", "Folge 1"])
        self.assertTrue(all(e["url"].startswith("{base}/podcasts/3312/") for e in episodes))

    def test_other_actions_are_left_to_the_fixtures(self):
        self.assertIsNone(self.c.answer({"actionName": "getVersionInfo"}))
        self.assertIsNone(self.c.answer({"actionName": "getRecordingsList", "page": 1}))


class SimulatorWithCatalogueTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Server("portal_sim.py", "--catalogue", "--stream-base", "http://127.0.0.1:9/stream")

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def post(self, path, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.sim.port, timeout=10)
        try:
            conn.request("POST", path, body=json.dumps(body).encode(), headers={"Content-Type": "application/json"})
            return json.loads(conn.getresponse().read())
        finally:
            conn.close()

    def test_catalogue_answers_with_overrides_faults_and_reset_on_top(self):
        self.post("/_sim/reset", {})
        s = self.post(WEB, {"actionName": "getStationDetailRaw", "channelId": "4702"})
        self.assertEqual(s["id"], 4702)
        self.assertTrue(s["orig_streams"]["stream"][0]["url"].startswith("http://127.0.0.1:9/stream/tone_480.mp3?"))
        # Fixtures answer what the catalogue does not serve.
        self.assertEqual(self.post(WEB, {"actionName": "getVersionInfo", "act_version": "1"})["status"], 0)
        # A wrong-id answer set by a test beats the catalogue.
        self.post("/_sim/reply", {"action": "getStationDetailRaw",
                                  "reply": {"id": 4700, "name": "Sinusfunk Berlin 0", "status": 0}})
        self.assertEqual(self.post(WEB, {"actionName": "getStationDetailRaw", "channelId": "4702"})["id"], 4700)
        self.post(WEB, {"actionName": "addToFavoriten", "id": "4720"})
        self.assertIn("4720", self.post(WEB, {"actionName": "getFavoriteIds"})["channel_ids"])
        self.post("/_sim/reset", {})
        self.assertEqual(self.post(WEB, {"actionName": "getStationDetailRaw", "channelId": "4702"})["id"], 4702)
        self.assertEqual(self.post(WEB, {"actionName": "getFavoriteIds"})["channel_ids"], "4701,4702,4705")


if __name__ == "__main__":
    unittest.main()
