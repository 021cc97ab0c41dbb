"""The demo catalogue: one coherent portal behind the README's run command (standard library only).

portal_sim.py --catalogue answers the list, detail and user actions from here (everything else from
its fixture tables). The catalogue is made of rules, not of stored pages:
- 30 stations 4700..4729 ("Sinusfunk <city> <n>", n = id - 4700), each with a genre and sub-genre, a
  country, a language and a station type from the choice lists ("getListen"), and its own stream:
  a sine of 400 + 40 * n Hz (4701 plays 440 Hz; demo.py moves it by less than 0.05 Hz, so that its
  loop holds whole periods), file tone_<Hz>.mp3 of the stream server (every
  fifth station streams tone_<Hz>.aac, ADTS AAC), with the stream title "Halvana Test - Sine <Hz>".
- An hourly programme on the first 8 stations, at every hour of every day: broadcast series
  880000 + 100 * station + title number, keyed "<series>#yyyyMMddhhmmss" (local time). Lists show
  the hours from the one before now to 24 h ahead; next dates and the timer lookup ("sucheSendung")
  follow the same rule at any time.
- Podcasts 3310..3315 with episodes ({base}/podcasts/<id>/episode_<n>.mp3), 3310 and 3311 subscribed.
- Favourites, recently heard stations, wish lists and subscriptions change with the user's actions.
Every list honours its filter keys ("genre"/"genre_id" matching a genre or sub-genre, "land",
"sprache", "sendertyp", "country_id", "language_id", "wishlist_id", "channel_ids") and the keyword
("stichwort"/"keyword", any case, in names, descriptions, genres and cities), and is paged by "page"
(PAGE_SIZE rows a page; "total" counts all).

Catalogue(now).answer(request) gives the reply object, or None for actions it does not serve.
stream_files() names the audio files with their tone, for the demo's generator.
"""

import datetime
import threading

PAGE_SIZE = 25
TIME_FORMAT = "%Y%m%d%H%M%S"

GENRES = [
    (4, "Pop", [(401, "Charts"), (402, "Oldies")]),
    (7, "Rock", [(701, "Classic Rock"), (702, "Indie")]),
    (12, "Klassik", [(1201, "Oper"), (1202, "Kammermusik")]),
    (17, "Nachrichten", [(1701, "Regional"), (1702, "Welt")]),
    (21, "Jazz", [(2101, "Swing"), (2102, "Modern Jazz")]),
    (25, "Hörspiel", [(2501, "Krimi"), (2502, "Kinder")]),
]
LANGUAGES = [(1, "Deutsch"), (2, "Englisch"), (3, "Französisch"), (4, "Türkisch")]
STATION_TYPES = [(1, "Öffentlich-rechtlich"), (2, "Privatradio"), (3, "Webradio")]
COUNTRIES = [(1, "Deutschland"), (2, "Österreich"), (3, "Schweiz")]
CITIES = ["Berlin", "Hamburg", "München", "Köln", "Leipzig", "Bremen", "Dresden", "Stuttgart", "Kiel", "Mainz"]

FIRST_STATION = 4700
STATION_COUNT = 30
PROGRAMME_STATIONS = 8
# Title, genre id, sub-genre id, description; "tip" marks the broadcast tips. Titles and station
# names are made up for the demo; none is a real broadcaster's.
BROADCASTS = [
    ("Nachrichtenbrise", 17, 1701, "Das Neueste aus der Region und der Welt", False),
    ("Jazzlaterne", 21, 2101, "Swing und Modern Jazz, ausgewählt von der Redaktion", True),
    ("Quendels Fälle", 25, 2501, "Ein Krimi in einer Stunde", True),
    ("Gitarrenwetter", 7, 701, "Gitarren, Hits und Neuentdeckungen", False),
    ("Klangpartitur", 12, 1201, "Oper und Konzert mit Werkeinführung", True),
    ("Zankbank", 17, 1702, "Gespräche über Politik und Gesellschaft", False),
    ("Hitleiter Sieben", 4, 401, "Die Hits der Woche", False),
]
SERIES_BASE = 880000

PODCASTS = [
    # id, name, genre id, language id, country id, episodes, author
    (3310, "Hörspielkammer Quendel", 25, 1, 1, 2, "Redaktion Hörspiel"),
    (3311, "Jazzkellernotizen", 21, 1, 1, 2, "Redaktion Jazz"),
    (3312, "Zeigerstand von gestern", 17, 1, 1, 3, "Redaktion Wissen"),
    (3313, "Wissen in Würfeln", 17, 1, 2, 3, "Redaktion Wissen"),
    (3314, "Notenpult für Neugierige", 12, 1, 3, 3, "Redaktion Klassik"),
    (3315, "Verstärkergeschichten", 7, 2, 1, 2, "Music Desk"),
]


def tone_hz(station_id):
    return 400 + 40 * (station_id - FIRST_STATION)


def stream_file(station_id):
    ext = "aac" if (station_id - FIRST_STATION) % 5 == 4 else "mp3"
    return "tone_%d.%s" % (tone_hz(station_id), ext)


def stream_files():
    """(file name, tone in Hz) of every station's stream."""
    return [(stream_file(i), tone_hz(i)) for i in range(FIRST_STATION, FIRST_STATION + STATION_COUNT)]


def genre_of(genre_id):
    for gid, name, subs in GENRES:
        if gid == genre_id:
            return name
        for sid, sname in subs:
            if sid == genre_id:
                return sname
    return ""


def number(value):
    """A request value as an integer, or None (ids come as numbers or as decimal text)."""
    try:
        return int(str(value).strip())
    except (TypeError, ValueError):
        return None


def id_list(value):
    return [n for n in (number(part) for part in str(value).split(",")) if n is not None]


def has_word(word, *texts):
    word = word.strip().casefold()
    return not word or any(word in str(t).casefold() for t in texts)


def page_of(request, items, holder, key):
    page = max(1, number(request.get("page")) or 1)
    start = (page - 1) * PAGE_SIZE
    return {"status": 0, "total": len(items), holder: {key: items[start:start + PAGE_SIZE]}}


class Station:
    def __init__(self, sid):
        n = sid - FIRST_STATION
        self.id = sid
        self.n = n
        self.city = CITIES[n % len(CITIES)]
        self.name = "Sinusfunk %s %d" % (self.city, n)
        genre = GENRES[n % len(GENRES)]
        self.genre_id, self.genre = genre[0], genre[1]
        self.sub_id, self.sub = genre[2][(n // len(GENRES)) % 2]
        self.country_id, self.country = COUNTRIES[0] if n % 4 != 3 else COUNTRIES[1 + (n // 4) % 2]
        self.language_id, self.language = LANGUAGES[0] if n % 6 != 5 else LANGUAGES[1 + (n // 6) % 3]
        self.type_id, self.type = STATION_TYPES[n % 3]
        self.rating_count = 3 + (n * 7) % 11
        self.rating_sum = self.rating_count * (2 + (n * 5) % 4)

    def matches(self, request, genre_key="genre"):
        for key, own in ((genre_key, (self.genre_id, self.sub_id)), ("land", (self.country_id,)),
                         ("sprache", (self.language_id,)), ("sendertyp", (self.type_id,))):
            if key in request and number(request[key]) not in own:
                return False
        return has_word(request.get("stichwort", ""), self.name, self.city, self.genre, self.sub,
                        self.description())

    def description(self):
        return "Musik & Information aus %s, rund um die Uhr (%s)" % (self.city, self.sub)

    def item(self, favourite):
        f = stream_file(self.id)
        title = "Halvana%%20Test%%20-%%20Sine%%20%d" % tone_hz(self.id)
        return {
            "id": self.id, "name": self.name, "logo": "/images/logos/station_%d.png" % self.id,
            "homepage": "https://radio-%d.example.org/" % self.id, "genre": self.genre,
            "language": self.language, "country": self.country, "rating_count": self.rating_count,
            "rating_sum": self.rating_sum, "favorite": 1 if favourite else 0, "description": self.description(),
            "stationType": self.type,
            "orig_streams": {"stream": [{
                "id": self.id * 10 + 1, "url": "{stream}/%s?station=%d&title=%s" % (f, self.id, title),
                "format": "AAC" if f.endswith(".aac") else "MP3", "bitrate": 128}]},
        }


class Broadcast:
    def __init__(self, station, start):
        self.station = station
        self.start = start.replace(minute=0, second=0, microsecond=0)
        self.title_no = (self.start.hour + 3 * station.n) % len(BROADCASTS)
        self.name, self.genre_id, self.sub_id, self.text, self.tip = BROADCASTS[self.title_no]
        self.series = SERIES_BASE + 100 * station.n + self.title_no
        self.duration = 3600

    @property
    def end(self):
        return self.start + datetime.timedelta(seconds=self.duration)

    def key(self):
        return "%d#%s" % (self.series, self.start.strftime(TIME_FORMAT))

    def matches(self, request, genre_key):
        if genre_key in request and (number(request[genre_key]) or 0) > 0 \
                and number(request[genre_key]) not in (self.genre_id, self.sub_id):
            return False
        return has_word(request.get("stichwort", ""), self.name, self.text, self.station.name,
                        genre_of(self.genre_id), genre_of(self.sub_id))

    def item(self):
        rating = 1 + self.title_no % 5
        return {
            "id": self.key(), "name": self.name, "description": "%s. Auf %s." % (self.text, self.station.name),
            "startTime": int(self.start.strftime(TIME_FORMAT)), "duration": self.duration,
            "channelId": self.station.id, "senderName": self.station.name,
            "logo": "/images/broadcasts/%d.png" % self.series,
            "genreList": {"genre": [{"id": self.genre_id, "name": genre_of(self.genre_id)},
                                    {"id": self.sub_id, "name": genre_of(self.sub_id)}]},
            "rating_count": 2, "rating_sum": 2 * rating, "currentPart": 1, "numberOfParts": 1,
        }


class Catalogue:
    def __init__(self, now=None):
        self.fixed_now = now
        self.lock = threading.Lock()
        self.stations = {sid: Station(sid) for sid in range(FIRST_STATION, FIRST_STATION + STATION_COUNT)}
        self.favourites = [4701, 4702, 4705]
        self.recent = [4701, 4700]
        self.wishlists = [{"id": 610, "stichwort": "Jazz", "genre_id": 0},
                          {"id": 611, "stichwort": "Hörspiel", "genre_id": 0},
                          {"id": 612, "stichwort": "", "genre_id": 12}]
        self.next_wishlist = 613
        self.podcasts = {p[0]: p for p in PODCASTS}
        self.subscribed = [3310, 3311]
        self.next_podcast = 3390

    def now(self):
        return self.fixed_now or datetime.datetime.now()

    # -- stations
    def station_items(self, ids, request, genre_key="genre"):
        with self.lock:
            favourites = set(self.favourites)
        return [self.stations[i].item(i in favourites) for i in ids
                if i in self.stations and self.stations[i].matches(request, genre_key)]

    # -- broadcasts
    def programme_station(self, sid):
        station = self.stations.get(sid)
        return station if station is not None and station.n < PROGRAMME_STATIONS else None

    def broadcasts_between(self, station, start, stop):
        """The broadcasts of a station that overlap [start, stop), in time order."""
        out = []
        t = start.replace(minute=0, second=0, microsecond=0)
        while t < stop and len(out) < 24 * 8:
            b = Broadcast(station, t)
            if b.end > start:
                out.append(b)
            t += datetime.timedelta(hours=1)
        return out

    def upcoming(self, station_ids=None):
        now = self.now()
        start = now - datetime.timedelta(hours=1)
        stop = now + datetime.timedelta(hours=24)
        rows = []
        for sid in sorted(self.stations):
            station = self.programme_station(sid)
            if station is None or (station_ids is not None and sid not in station_ids):
                continue
            rows += [b for b in self.broadcasts_between(station, start, stop) if b.end > now]
        rows.sort(key=lambda b: (b.start, b.station.id))
        return rows

    def find_broadcast(self, key):
        series, _, when = str(key).replace("###", "#").partition("#")
        series = number(series)
        try:
            start = datetime.datetime.strptime(when, TIME_FORMAT)
        except ValueError:
            return None
        if series is None:
            return None
        station = self.programme_station(FIRST_STATION + (series - SERIES_BASE) // 100)
        if station is None:
            return None
        b = Broadcast(station, start)
        return b if b.series == series and b.start == start else None

    def next_dates(self, key, count):
        first = self.find_broadcast(key)
        if first is None:
            return []
        out = []
        t = max(first.start, self.now().replace(minute=0, second=0, microsecond=0))
        limit = t + datetime.timedelta(days=14)
        while len(out) < count and t < limit:
            b = Broadcast(first.station, t)
            if b.series == first.series and b.start >= self.now():
                out.append(b)
            t += datetime.timedelta(hours=1)
        return out

    def wishlist_matches(self, wish, rows):
        request = {"stichwort": wish["stichwort"]}
        if wish["genre_id"]:
            request["genre"] = wish["genre_id"]
        return [b for b in rows if b.matches(request, "genre")]

    # -- podcasts
    def podcast_item(self, pid):
        _, name, genre_id, language_id, country_id, episodes, author = self.podcasts[pid]
        today = self.now().date()
        items = [{"title": "Folge %d" % n, "date": (today - datetime.timedelta(days=7 * (episodes - n))).isoformat(),
                  "url": "{base}/podcasts/%d/episode_%d.mp3" % (pid, n),
                  "description": "Folge %d von %s" % (n, name)} for n in range(episodes, 0, -1)]
        return {"id": pid, "name": name, "url": "{base}/feeds/%d.xml" % pid, "image": "/images/podcasts/%d.png" % pid,
                "author": author, "description": "%s: jede Woche eine neue Folge." % name,
                "genres": genre_of(genre_id), "language": dict(LANGUAGES)[language_id],
                "country": dict(COUNTRIES)[country_id], "rating_sum": 12, "rating_count": 4,
                "episodeCount": episodes, "episodeList": {"episode": items}}

    def podcast_matches(self, pid, request):
        p = self.podcasts[pid]
        for key, own in (("genre_id", (p[2],)), ("language_id", (p[3],)), ("country_id", (p[4],))):
            if key in request and number(request[key]) not in own:
                return False
        word = request.get("stichwort") or request.get("keyword") or ""
        return has_word(word, p[1], p[6], genre_of(p[2]))

    # -- the actions
    def answer(self, request):
        action = request.get("actionName")
        handler = getattr(self, "do_" + str(action), None)
        return handler(request) if handler else None

    def do_getListen(self, request):
        name = request.get("liste")
        if name == "genre":
            entries = [{"id": gid, "name": gname, "sub": {"entry": [{"id": sid, "name": sname} for sid, sname in subs]}}
                       for gid, gname, subs in GENRES]
        else:
            table = {"sprache": LANGUAGES, "sendertyp": STATION_TYPES, "land": COUNTRIES}.get(name, [])
            entries = [{"id": i, "name": n} for i, n in table]
        return {"status": 0, "total": len(entries), "list": {"entry": entries}}

    def do_getMobileId(self, request):
        return {"result": 1, "mobileId": 987654, "predefinedChannelId": 4701}

    def do_getStationDetailRaw(self, request):
        station = self.stations.get(number(request.get("channelId")))
        if station is None:
            return {"status": 1, "message": "Sender unbekannt"}
        with self.lock:
            favourite = station.id in self.favourites
        return dict(station.item(favourite), status=0)

    def do_getSenderMobile(self, request):
        return page_of(request, self.station_items(sorted(self.stations), request), "stationList", "station")

    def do_getTopsenderMobile(self, request):
        ids = sorted(self.stations, key=lambda i: (-self.stations[i].rating_sum, i))[:10]
        return page_of(request, self.station_items(ids, request), "stationList", "station")

    def do_getNearestChannels(self, request):
        ids = [i for i in sorted(self.stations) if self.stations[i].country_id == 1][:25]
        return page_of(request, self.station_items(ids, request), "stationList", "station")

    def do_getFavoriten(self, request):
        if request.get("stichwort") == "userDefinedStationsOnly":
            return page_of(request, [], "stationList", "station")  # own stations live in the program
        with self.lock:
            ids = list(self.favourites)
        return page_of(request, self.station_items(ids, request), "stationList", "station")

    def do_getRecentSender(self, request):
        with self.lock:
            ids = list(self.recent)
        return page_of(request, self.station_items(ids, request), "stationList", "station")

    def do_getFavoriteIds(self, request):
        with self.lock:
            return {"status": 0, "channel_ids": ",".join(str(i) for i in self.favourites)}

    def do_addToFavoriten(self, request):
        with self.lock:
            for sid in id_list(request.get("id")):
                if sid in self.stations and sid not in self.favourites:
                    self.favourites.append(sid)
        return {"status": 0}

    def do_removeFromFavoriten(self, request):
        gone = set(id_list(request.get("id")))
        with self.lock:
            self.favourites = [i for i in self.favourites if i not in gone]
        return {"status": 0}

    def do_addToRecentSender(self, request):
        sid = number(request.get("id"))
        if sid in self.stations:
            with self.lock:
                self.recent = [sid] + [i for i in self.recent if i != sid][:19]
        return {"status": 0}

    def do_getSkinDependentContent(self, request):
        content = request.get("content")
        if content == "channels":
            return page_of(request, self.station_items(sorted(self.stations), request), "stationList", "station")
        if content == "podcasts":
            items = [self.podcast_item(p) for p in sorted(self.podcasts) if self.podcast_matches(p, request)]
            return page_of(request, items, "podcastList", "podcast")
        if content != "broadcasts":
            return {"status": 0, "total": 0}
        genre_key = "genre_id" if request.get("useSkin") == "1" else "genre"
        rows = [b for b in self.upcoming() if b.matches(request, genre_key)]
        if "wishlist_id" in request:
            with self.lock:
                wishes = list(self.wishlists)
            chosen = number(request["wishlist_id"])
            if chosen is not None:
                wishes = [w for w in wishes if w["id"] == chosen]
            rows = [b for b in rows if any(self.wishlist_matches(w, [b]) for w in wishes)]
        return page_of(request, [b.item() for b in rows], "sendungList", "sendung")

    def do_getProgrammSuche(self, request):
        rows = [b for b in self.upcoming(set(id_list(request.get("channel_ids", "")))) if b.matches(request, "genre")]
        return page_of(request, [b.item() for b in rows], "sendungList", "sendung")

    def do_getProgrammTippsMobile(self, request):
        rows = [b for b in self.upcoming() if b.tip and b.matches(request, "genre")]
        return page_of(request, [b.item() for b in rows], "sendungList", "sendung")

    def do_getBroadcastDetail(self, request):
        b = self.find_broadcast(request.get("broadcastId"))
        if b is None:
            return {"status": 1, "message": "Sendung unbekannt"}
        return {"status": 0, "broadcast": b.item()}

    def do_getBroadcastNextDates(self, request):
        count = 8 if str(request.get("anzItems")) == "SERIES" else (number(request.get("anzItems")) or 4)
        rows = self.next_dates(request.get("broadcastId"), count)
        return {"status": 0, "broadcast": [b.item() for b in rows]}

    def do_sucheSendung(self, request):
        station = self.programme_station(number(request.get("channel_id")))
        try:
            start = datetime.datetime.strptime(str(request.get("time_start")), TIME_FORMAT)
            stop = datetime.datetime.strptime(str(request.get("time_stop")), TIME_FORMAT)
        except ValueError:
            return {"status": 0}
        if station is None or stop <= start:
            return {"status": 0}
        rows = self.broadcasts_between(station, start, stop)

        def overlap(b):
            return (min(b.end, stop) - max(b.start, start)).total_seconds()

        if not rows:
            return {"status": 0}
        return {"status": 0, "broadcast": max(rows, key=overlap).item()}

    def do_getWishLists(self, request):
        rows = self.upcoming()
        with self.lock:
            wishes = list(self.wishlists)
        items = [{"id": w["id"], "stichwort": w["stichwort"], "genre": genre_of(w["genre_id"]),
                  "count": len(self.wishlist_matches(w, rows))} for w in wishes]
        return page_of(request, items, "wishListList", "wishList")

    def do_addToWishList(self, request):
        word = str(request.get("stichwort", "")).strip()
        genre_id = number(request.get("genre_id")) or 0
        if not word and genre_id <= 0:
            return {"status": 1, "message": "leere Wunschliste"}
        with self.lock:
            self.wishlists.append({"id": self.next_wishlist, "stichwort": word, "genre_id": genre_id})
            self.next_wishlist += 1
        return {"status": 0}

    def do_removeFromWishList(self, request):
        gone = set(id_list(request.get("id")))
        with self.lock:
            self.wishlists = [w for w in self.wishlists if w["id"] not in gone]
        return {"status": 0}

    def do_getPodcasts(self, request):
        items = [self.podcast_item(p) for p in sorted(self.podcasts) if self.podcast_matches(p, request)]
        return page_of(request, items, "podcastList", "podcast")

    def do_getPodcastDetails(self, request):
        pid = number(request.get("id"))
        if pid not in self.podcasts:
            return {"status": 1, "message": "Podcast unbekannt"}
        return dict(self.podcast_item(pid), status=0)

    def do_getFavoritePodcasts(self, request):
        with self.lock:
            ids = list(self.subscribed)
        return page_of(request, [self.podcast_item(p) for p in ids if p in self.podcasts], "podcastList", "podcast")

    def do_addToFavoritePodcasts(self, request):
        pid = number(request.get("id"))
        with self.lock:
            if pid in self.podcasts and pid not in self.subscribed:
                self.subscribed.append(pid)
        return {"status": 0}

    def do_removeFromFavoritePodcasts(self, request):
        gone = set(id_list(request.get("id")))
        with self.lock:
            self.subscribed = [p for p in self.subscribed if p not in gone]
        return {"status": 0}

    def do_addPodcast(self, request):
        feed = str(request.get("feed_url", "")).strip()
        if not feed.startswith(("http://", "https://")):
            return {"status": 1, "message": "keine Feed-Adresse"}
        with self.lock:
            pid = self.next_podcast
            self.next_podcast += 1
            name = "Eigener Podcast %d" % (pid - 3389)
            self.podcasts[pid] = (pid, name, 25, 1, 1, 2, "Eigener Feed")
            self.subscribed.append(pid)
        return {"status": 0, "podcast_id": pid}
