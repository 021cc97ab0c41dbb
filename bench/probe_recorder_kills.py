#!/usr/bin/env python3
"""Fault probe of the recorder: random kill -9 and SIGTERM rounds under a store locked for 10-40 s.

Start:  bench/probe_recorder_kills.py [--bin build/bin/halvanaRecorder] [--rounds 12] [--seed N]
        [--parallel 1] [--keep] [--round-seed N]
The seed is printed first, each round's own seed on its line: --round-seed runs that one round again.

Each round runs in a fresh home of its own (HOME, XDG folders, runtime folder for the recorder's sockets):
  1. a recorder started once makes the store ("halvana_db.db" in the data folder) and is told to quit on its
     presence socket; the recording folder, the file format (MP3) and an own station playing
     tools/stream_server.py's endless MP3 (127.0.0.1) are written into the store;
  2. one to three due recordings (sometimes two of one title, back to back or overlapping) are added, either
     while the first recorder runs or before it starts with the store already locked ("before the take");
  3. another connection holds the store locked (BEGIN EXCLUSIVE in WAL mode: writers wait, readers go on)
     for a random 10-40 s at a random moment;
  4. the recorder gets kill -9 or SIGTERM at a random moment (in most rounds one while the store is locked),
     and once it has gone a successor is started;
  5. once the recordings are over, the lock released and every row final, the successor is told to quit.
Then the round is checked: every file in the recording folder has exactly one file row, that row belongs to
the recording named by the file's mark (user attribute "user.halvana.recording"), every row's files are
numbered 1..n and point at files on disk, and every row's status is the one the moment of the kill calls
for: 2 for a recording over before it, or begun only after the successor was up; -3 for one cut while it
was being written; at the edges (within a few seconds of a start or end) either, or -2 when cut before its
stream came. One line per round with what was done and the verdict, then "N rounds, M good".
A round's home is kept when it is bad (its path is printed), or always with --keep.
Python 3 standard library only; a tool of the test bed, nothing here is run by CTest or CI.
"""

import argparse
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
DATA_SUBDIR = ".local/share/kalvoro-Player"
SOCKET_NAME = "kalvoro-Zurovo4DaemonHalvana"
MARK = "user.halvana.recording"
FINAL = {2, 3, 4, -2, -3, -4, -5, -6, -8, -50}
EDGE = 2.5  # seconds around a start or end where the kill may fall either way
TIME_FORMAT = "%Y%m%d%H%M%S"


def stamp(t):
    return time.strftime(TIME_FORMAT, time.localtime(t))


class StreamServer:
    def __init__(self, fixtures):
        self.proc = subprocess.Popen(
            [sys.executable, "-u", os.path.join(SOURCE, "tools", "stream_server.py"), "--port", "0",
             "--fixtures", fixtures],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.isdigit():
            self.stop()
            raise RuntimeError("stream server did not report its port")
        self.port = int(line)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)


class Home:
    """One round's own home, store and recorders."""

    def __init__(self, base, binary):
        self.path = tempfile.mkdtemp(prefix="halvana-probe-", dir=base)
        self.binary = binary
        for d in (".local/share", ".config", ".cache", "runtime", "Aufnahmen"):
            os.makedirs(os.path.join(self.path, d), exist_ok=True)
        os.chmod(os.path.join(self.path, "runtime"), 0o700)
        self.recordings = os.path.join(self.path, "Aufnahmen")
        self.data = os.path.join(self.path, DATA_SUBDIR)
        self.store = os.path.join(self.data, "halvana_db.db")
        self.log = os.path.join(self.data, "interfaceOut", "daemon.log")
        self.socket = os.path.join(self.path, "runtime", SOCKET_NAME)
        self.procs = []
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update({
            "HOME": self.path,
            "XDG_DATA_HOME": os.path.join(self.path, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(self.path, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.path, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.path, "runtime"),
            "HALVANA_AUDIO": "null",
            "HALVANA_KEYRING": "memory",
            "HALVANA_PORTAL_URL": "http://127.0.0.1:9",
            "PULSE_SERVER": "unix:" + os.path.join(self.path, "runtime", "no-pulse-server"),
        })

    def start(self):
        out = open(os.path.join(self.path, "recorder-%d.out" % len(self.procs)), "wb")
        p = subprocess.Popen([self.binary, "daemon"], env=self.env, stdout=out, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
        out.close()
        self.procs.append(p)
        return p

    def log_texts(self):
        try:
            with open(self.log, "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return []
        return [ln.strip().split(" ", 1)[1] for ln in lines if " " in ln.strip()]

    def count(self, text):
        return sum(1 for t in self.log_texts() if t == text)

    def quit_recorder(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(2)
        try:
            s.connect(self.socket)
            s.sendall(b"x")
            return True
        except OSError:
            return False
        finally:
            s.close()

    def connect(self):
        db = sqlite3.connect(self.store, timeout=60, isolation_level=None, check_same_thread=False)
        return db

    def stop_all(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(10)


def wait_until(cond, seconds, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        if cond():
            return True
        time.sleep(step)
    return cond()


class Locker(threading.Thread):
    """Holds the store's write lock from `at` for `hold` seconds."""

    def __init__(self, home, at, hold):
        super().__init__(daemon=True)
        self.home, self.at, self.hold = home, at, hold
        self.taken = None
        self.released = None
        self.error = None
        self.ready = threading.Event()

    def run(self):
        try:
            time.sleep(max(0.0, self.at - time.time()))
            db = self.home.connect()
            db.execute("PRAGMA busy_timeout = 20000")
            db.execute("BEGIN EXCLUSIVE")
            self.taken = time.time()
            self.ready.set()
            time.sleep(max(0.0, self.taken + self.hold - time.time()))
            db.execute("COMMIT")
            self.released = time.time()
            db.close()
        except Exception as e:  # noqa: BLE001 - the round reports it
            self.error = repr(e)
            self.released = time.time()
            self.ready.set()


def make_store(home, stream_url):
    """Lets a recorder make the store, then writes the settings and the station the rounds need."""
    p = home.start()
    if not wait_until(lambda: home.count("daemon found") >= 1 and os.path.exists(home.store), 30):
        raise RuntimeError("first recorder did not come up")
    home.quit_recorder()
    try:
        p.wait(30)
    except subprocess.TimeoutExpired:
        raise RuntimeError("first recorder did not quit")
    db = home.connect()
    for key, value in (("re_getRecFolder", home.recordings), ("re_getFormat", "MP3")):
        db.execute("insert into sys_val (key,value) values (?,?)", (key, value))
    db.execute("insert into rdb_user_stations (name,homepage,genre_id,genre_txt,stream_url) "
               "values ('Teststation','',0,'',?)", (stream_url,))
    channel = str(-db.execute("select max(id) from rdb_user_stations").fetchone()[0])
    db.close()
    return channel


def add_rows(home, channel, plan):
    db = home.connect()
    ids = []
    for title, s, e in plan:
        cur = db.execute(
            "insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,"
            "postTime,title,description,format) values ('',0,?,'Teststation',?,?,0,0,?,'','')",
            (channel, stamp(s), stamp(e), title))
        ids.append(cur.lastrowid)
    db.close()
    return ids


def expected(s, e, kill_at, successor_up):
    """The statuses a recording from s to e may end with, and why."""
    if e < kill_at - EDGE:
        return {2}, "over before the kill"
    if s > kill_at + EDGE and s > successor_up + EDGE:
        return {2}, "begun after the successor"
    if s + EDGE < kill_at < e - EDGE:
        return {-3}, "cut while written"
    if s + EDGE >= kill_at and s <= successor_up + EDGE and s > kill_at:
        return {2, -3}, "begun while no recorder was up"
    return {2, -3, -2}, "cut at an edge"


def check(home, ids, plan, kill_at, successor_up):
    faults = []
    db = sqlite3.connect("file:%s?mode=ro" % home.store, uri=True, timeout=30)
    rows = {r[0]: r[1] for r in db.execute("select id, status from localRecordings")}
    files = db.execute("select localRecordingId, filename, index_nr from localRecording_files").fetchall()
    db.close()
    on_disk = sorted(os.path.join(home.recordings, n) for n in os.listdir(home.recordings))
    by_name = {}
    for rid, name, n in files:
        by_name.setdefault(name, []).append((rid, n))
    for path in on_disk:
        try:
            mark = os.getxattr(path, MARK).decode()
        except OSError:
            mark = None
        have = by_name.get(path, [])
        if len(have) != 1:
            faults.append("%s: %d file rows %s" % (os.path.basename(path), len(have), have))
        elif mark is None or str(have[0][0]) != mark:
            faults.append("%s: row of %s, mark %s" % (os.path.basename(path), have[0][0], mark))
    for name in by_name:
        if name not in on_disk:
            faults.append("file row without a file: %s %s" % (name, by_name[name]))
    verdicts = []
    for rid, (title, s, e) in zip(ids, plan):
        numbers = sorted(n for r, _, n in files if r == rid)
        if numbers != list(range(1, len(numbers) + 1)):
            faults.append("row %d: files numbered %s" % (rid, numbers))
        status = rows.get(rid)
        allowed, why = expected(s, e, kill_at, successor_up)
        verdicts.append("%d:%s/%df" % (rid, status, len(numbers)))
        if status not in allowed:
            faults.append("row %d (%s %+.1f..%+.1f s from the kill, %s): status %s, expected %s"
                          % (rid, title, s - kill_at, e - kill_at, why, status, sorted(allowed)))
        elif status not in FINAL:
            faults.append("row %d: status %s is not final" % (rid, status))
    return faults, verdicts


def plan_round(rng, base):
    """Titles and times of one to three recordings, the first starting 6-14 s after base."""
    n = rng.choice((1, 1, 2, 2, 3))
    same = n > 1 and rng.random() < 0.6
    plan = []
    s = base + rng.uniform(6, 14)
    for i in range(n):
        length = rng.uniform(10, 28)
        s, e = round(s), round(s + length)
        title = "Quendelabend" if same or i == 0 else "Sendung %d" % i
        plan.append((title, s, e))
        if rng.random() < 0.5:
            s = e + rng.uniform(0, 3)  # back to back
        else:
            s = s + rng.uniform(2, max(3, length - 2))  # overlapping
    return plan


def run_round(k, seed, args, stream):
    rng = random.Random(seed)
    home = Home(args.base, args.bin)
    locker = None
    what = []
    good = False
    try:
        channel = make_store(home, stream.url("/stream/stream_10s_128k.mp3"))
        before_take = rng.random() < 0.35
        sig = rng.choice((signal.SIGKILL, signal.SIGTERM))
        hold = rng.uniform(10, 40)
        if before_take:
            plan = plan_round(rng, time.time())
            ids = add_rows(home, channel, plan)
            locker = Locker(home, time.time(), hold)
            locker.start()
            locker.ready.wait(30)
            old = home.start()
            what.append("locked %.0f s from before the take" % hold)
        else:
            old = home.start()
            if not wait_until(lambda: home.count("daemon found") >= 2, 30):
                raise RuntimeError("recorder did not come up")
            plan = plan_round(rng, time.time())
            ids = add_rows(home, channel, plan)
            first, last = plan[0][1], max(e for _, _, e in plan)
            lock_at = rng.uniform(first - 6, last - 2)
            locker = Locker(home, lock_at, hold)
            locker.start()
            what.append("locked %.0f s at %+.0f s" % (hold, lock_at - first))
        first, last = plan[0][1], max(e for _, _, e in plan)
        kill_plan = rng.uniform(first - 4, last + 4)
        # Mostly while the store is locked: the writes of the moment then wait in the journal.
        lock_from = (locker.taken or time.time()) if before_take else locker.at
        lo, hi = max(first - 4, lock_from + 1, time.time()), min(last + 4, lock_from + hold - 1)
        if lo < hi and rng.random() < 0.7:
            kill_plan = rng.uniform(lo, hi)
        titles = ",".join("%s %+.0f..%+.0f" % (t[:4], s - first, e - first) for t, s, e in plan)
        time.sleep(max(0.0, kill_plan - time.time()))
        kill_at = time.time()
        old.send_signal(sig)
        try:
            old.wait(60)
        except subprocess.TimeoutExpired:
            old.kill()
            old.wait(10)
            what.append("old recorder ignored the signal for 60 s")
        gone = time.time()
        delay = rng.choice((0, 0, rng.uniform(0.5, 4)))
        time.sleep(delay)
        found = home.count("daemon found")
        new = home.start()
        successor_start = time.time()
        wait_until(lambda: home.count("daemon found") > found or new.poll() is not None, 30)
        successor_up = time.time()
        what.insert(0, "%s at %+.1f s (gone %.1f s later), successor up %.1f s after start"
                    % ("kill -9" if sig == signal.SIGKILL else "SIGTERM", kill_at - first, gone - kill_at,
                       successor_up - successor_start))

        def over():
            if time.time() < last + 4 or (locker and locker.released is None):
                return False
            db = sqlite3.connect("file:%s?mode=ro" % home.store, uri=True, timeout=5)
            try:
                st = [r[0] for r in db.execute("select status from localRecordings")]
            except sqlite3.Error:
                return False
            finally:
                db.close()
            return all(s in FINAL for s in st)

        deadline = max(last, time.time()) + 90
        settled = wait_until(over, deadline - time.time(), 0.5)
        if not settled:
            what.append("rows not final %.0f s after the last end" % (time.time() - last))
        if new.poll() is not None:
            what.append("successor exited by itself (%s)" % new.returncode)
        elif home.quit_recorder():
            try:
                new.wait(30)
            except subprocess.TimeoutExpired:
                what.append("successor did not quit in 30 s")
        if locker:
            locker.join(60)
            if locker.error:
                what.append("lock: " + locker.error)
        if locker.taken and locker.taken <= kill_at <= (locker.released or kill_at):
            what.insert(1, "killed under the lock")
        faults, verdicts = check(home, ids, plan, kill_at, successor_up)
        if not settled:
            faults.append("rows did not end")
        running = [p.pid for p in home.procs if p.poll() is None]
        if running:
            faults.append("recorders still running: %s" % running)
        good = not faults
        line = "round %2d seed %d: %s; rows %s; %s -> %s" % (
            k, seed, "; ".join(what), titles, " ".join(verdicts), "good" if good else "BAD")
        if faults:
            line += "\n    " + "\n    ".join(faults) + "\n    home kept: " + home.path
        return good, line
    except Exception as e:  # noqa: BLE001 - a round that could not run is a bad round
        return False, "round %2d seed %d: could not run: %r; home kept: %s" % (k, seed, e, home.path)
    finally:
        home.stop_all()
        if locker and locker.is_alive():
            locker.join(45)
        if not args.keep and good:
            shutil.rmtree(home.path, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(SOURCE, "build", "bin", "halvanaRecorder"))
    ap.add_argument("--fixtures", default=os.environ.get("HALVANA_FIXTURES", ""))
    ap.add_argument("--rounds", type=int, default=12)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--parallel", type=int, default=1)
    ap.add_argument("--base", default=tempfile.gettempdir())
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--round-seed", type=int, default=None, help="run the one round of this seed")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    if not args.fixtures:
        args.fixtures = os.path.join(os.path.dirname(os.path.dirname(args.bin)), "fixtures")
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 10**9)
    master = random.Random(seed)
    seeds = [master.randrange(1, 10**9) for _ in range(args.rounds)]
    if args.round_seed is not None:
        seeds = [args.round_seed]
    print("probe_recorder_kills seed %d, %d rounds, %s (built %s)"
          % (seed, len(seeds), args.bin, time.strftime("%H:%M:%S", time.localtime(os.path.getmtime(args.bin)))),
          flush=True)
    stream = StreamServer(args.fixtures)
    results = []
    try:
        with ThreadPoolExecutor(max_workers=max(1, args.parallel)) as pool:
            futures = [pool.submit(run_round, k + 1, s, args, stream) for k, s in enumerate(seeds)]
            for f in futures:
                good, line = f.result()
                results.append(good)
                print(line, flush=True)
    finally:
        stream.stop()
    print("%d rounds, %d good" % (len(results), sum(results)), flush=True)
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
