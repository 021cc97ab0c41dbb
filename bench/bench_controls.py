#!/usr/bin/env python3
"""Control latencies at the sink: Halvana's player bar beside Goodvibes and ffplay.

Start:  bench/bench_controls.py --build build [--rounds 3] [--players halvana,goodvibes,ffplay]
        [--other-build DIR] [--listen-ms 1000] [--norewinds] [--no-install]
        (a before/after run: --players halvana,halvana-other,goodvibes,ffplay --other-build OLD)

Same desktop as bench_players.py (private Xvfb and window manager, a private PulseAudio with a null sink). Each
player plays the same local MP3 (60 s of a 440 Hz sine at -9 dBFS) and is driven from outside; the sink's monitor
is recorded once per trial, without a break, from before the player starts, at --listen-ms latency. Each piece
of the recording arrives after the sink played it, so the earliest arrival less the frames before it ties the
recording to the clock; a null sink mixes ahead by its configured latency (pactl, read before each control),
which a rewind takes back when a stream's volume, mute or buffer changes, so the frame played at a control's
moment (the clock just before it was given) is the one that arrived that much later.
  file start   from the command that plays the file to its first sound
  volume down  full volume to a quarter (-12 dB): to the first 10 ms window past the middle (in dB) between
               the level before and the level 0.4-0.9 s after; volume up: back again
  mute         to the first 10 ms window below -60 dBFS; unmute: to the middle between silence and the level
  pause, stop  to the first 10 ms window below -60 dBFS
Clicks: the largest one-sample step from 0.1 s before each control (but the file start) to 1 s after it, as a
multiple of the tone's own at full level (measured before the first control); above 1.5 is a click. With
--norewinds the null sink never takes back what it mixed ahead (norewinds=1), as PipeWire's pulse server: a
change placed in what the sink mixed already is heard as a step there.
How each player is driven:
  halvana    bin/bench_controlbar: the real player bar (playerWidget) in a process of its own, its controls
             pressed on commands from this bench (volume slider, mute, pause and stop buttons); the file is
             played as a local recording through the bar's audio player. The time is the bar's own clock
             right before the press.
  goodvibes  it plays no local file: the same tone as a paced 128 kbit/s HTTP stream (tools/stream_server.py)
             given on its command line, so its start counts from the start of its process; then its own D-Bus
             interface over its session bus (gdbus): the Volume and Mute properties, Stop; pause is its MPRIS2
             Pause, and MPRIS2 Play to go on.
  ffplay     its own keys, sent with xdotool to its focused window: "9" x 16 and "0" x 16 (0.75 dB each),
             "m", "p" and "q" (stop is quitting); the file start is the start of the process.
The peers' times include starting gdbus, pactl or xdotool (a few ms). Nothing here is run by CTest or CI.
Python 3 standard library only.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_players as bp  # noqa: E402

sys.path.insert(0, os.path.join(bp.ROOT, "tests/support"))
import continuity as ct  # noqa: E402

RATE = ct.RATE
WIN = RATE // 100  # 10 ms
SILENT_DB = -60.0
CONTROLS = ["file start", "volume down", "volume up", "mute", "unmute", "pause", "stop"]
GOODVIBES = ["--dest", "io.gitlab.Goodvibes", "--object-path", "/io/gitlab/Goodvibes"]
MPRIS = ["--dest", "io.gitlab.Goodvibes", "--object-path", "/org/mpris/MediaPlayer2"]
GV_PLAYER = "io.gitlab.Goodvibes.Player"


def make_tone(folder):
    path = os.path.join(folder, "tone_440.mp3")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=60", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k",
                    path], check=True)
    return path


def db(samples):
    r = ct.rms(samples)
    return 20.0 * __import__("math").log10(r) if r > 1e-9 else -180.0


def mix_ahead(env, sink="halvana_test"):
    """The sink's configured latency in seconds: how far ahead of the moment it mixes."""
    ours = False
    for line in subprocess.run(["pactl", "list", "sinks"], env=env, capture_output=True, text=True).stdout.splitlines():
        t = line.strip()
        if t.startswith("Name:"):
            ours = t[5:].strip() == sink
        if ours and t.startswith("Latency:") and "configured " in t:
            return float(t.split("configured ")[1].split()[0]) / 1e6
    return 0.0


class Clock:
    """Frames of a running recording against time.monotonic(): the earliest arrival, less the frames before
    it, over the two seconds around a moment bounds when frame 0 was mixed."""

    def __init__(self, rec):
        self.rec, self.arrivals, self.last = rec, [], 0

    def poll(self):
        frames = self.rec.frames()
        if frames != self.last:
            self.last = frames
            self.arrivals.append((time.monotonic(), frames))

    def frame(self, t):
        near = [a - f / float(RATE) for a, f in self.arrivals if abs(a - t) < 2.0]
        zero = min(near or [a - f / float(RATE) for a, f in self.arrivals])
        return int((t - zero) * RATE)

    def wait(self, seconds):
        """Sleeps, polling the recording's growth."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.poll()
            time.sleep(0.001)


# ---- the players, driven from outside

class Halvana:
    def __init__(self, build, desk, env):
        exe = os.path.join(build, "bin/bench_controlbar")
        if not os.path.exists(exe):
            exe = os.path.join(build, "bench/bench_controlbar")
        self.proc = subprocess.Popen([exe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        desk.procs.append(self.proc)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("bench_controlbar did not start")
        self._ask("volume 100")

    def _ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().split()
        if len(answer) < 3 or answer[0] != "ok":
            raise RuntimeError("bench_controlbar: %r" % answer)
        self.took = float(answer[2])  # how long the press kept the window's thread
        self.said = " ".join(answer[3:])
        return float(answer[1])

    def play(self, path):
        return self._ask("file " + path)

    def control(self, what):
        return self._ask({"volume down": "volume 25", "volume up": "volume 100"}.get(what, what))

    def resume(self, path):
        self._ask("file " + path)


class Goodvibes:
    """Plays no local file: the same tone as a paced HTTP stream (tools/stream_server.py), given on its command
    line, so its start counts from the start of its process."""

    def __init__(self, desk, env, work, url):
        self.desk, self.env, self.url = desk, dict(env), url
        self.bus_file = os.path.join(work, "goodvibes-bus")
        if os.path.exists(self.bus_file):
            os.remove(self.bus_file)

    def _call(self, method, *args, path=GOODVIBES):
        return subprocess.run(["gdbus", "call", "--session"] + path + ["--method", method] + list(args),
                              env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def _set(self, prop, value):
        self._call("org.freedesktop.DBus.Properties.Set", GV_PLAYER, prop, value)

    def play(self, path):
        t = time.monotonic()
        bp.launch(self.desk, ["sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0"; exec goodvibes "$1"',
                              self.bus_file, self.url], self.env)
        for _ in range(300):
            if os.path.exists(self.bus_file) and open(self.bus_file).read().strip():
                break
            time.sleep(0.05)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = open(self.bus_file).read().strip()
        return t

    def control(self, what):
        t = time.monotonic()
        if what == "volume down":
            self._set("Volume", "<uint32 25>")
        elif what == "volume up":
            self._set("Volume", "<uint32 100>")
        elif what in ("mute", "unmute"):
            self._set("Mute", "<%s>" % ("true" if what == "mute" else "false"))
        elif what == "pause":
            self._call("org.mpris.MediaPlayer2.Player.Pause", path=MPRIS)
        elif what == "stop":
            self._call(GV_PLAYER + ".Stop")
        return t

    def resume(self, path):
        self._call("org.mpris.MediaPlayer2.Player.Play", path=MPRIS)


class Ffplay:
    def __init__(self, desk, env):
        self.desk, self.env, self.proc = desk, dict(env, SDL_AUDIODRIVER="pulseaudio"), None

    def play(self, path):
        self.title = os.path.basename(path)
        t = time.monotonic()
        self.proc = subprocess.Popen(["ffplay", "-hide_banner", "-loglevel", "error", "-x", "320", "-y", "120",
                                      path], env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.desk.procs.append(self.proc)
        return t

    def focus(self):
        for _ in range(100):
            # SDL names its window after the file; it may not carry the process id.
            wins = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", self.title], env=self.env,
                                  capture_output=True, text=True).stdout.split()
            if wins:
                subprocess.run(["xdotool", "windowactivate", "--sync", wins[0]], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                subprocess.run(["xdotool", "windowfocus", "--sync", wins[0]], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                return
            time.sleep(0.05)

    def control(self, what):
        keys = {"volume down": ["9"] * 16, "volume up": ["0"] * 16, "mute": ["m"], "unmute": ["m"],
                "pause": ["p"], "stop": ["q"]}[what]
        t = time.monotonic()
        subprocess.run(["xdotool", "key", "--delay", "0"] + keys, env=self.env)
        return t

    def resume(self, path):
        subprocess.run(["xdotool", "key", "p"], env=self.env)


# ---- one trial

def change_latency(samples, at, kind):
    """Seconds from frame at to the first 10 ms window past the middle of the change; None when none."""
    before = db(samples[max(0, at - RATE // 2): at - RATE // 10])
    after = db(samples[at + int(0.4 * RATE): at + int(0.9 * RATE)])
    if kind == "silence":
        target, falling = SILENT_DB, True
    else:
        if abs(after - before) < 3.0:
            return None
        target, falling = (max(before, -90.0) + max(after, -90.0)) / 2.0, after < before
    start = max(0, at - RATE // 10) // WIN * WIN
    for w in range(start, len(samples) - WIN, WIN):
        level = db(samples[w: w + WIN])
        if (level < target) if falling else (level > target):
            return (w - at) / float(RATE)
    return None


def largest_step(samples, start, end):
    step = 0.0
    for n in range(max(1, start), min(end, len(samples))):
        step = max(step, abs(samples[n] - samples[n - 1]))
    return step


def trial(name, args, infra, work, tone, url):
    desk = bp.Desktop(infra, work)
    rec = None
    times = {}
    try:
        env = desk.start()
        rec = ct.MonitorRecording("halvana_test.monitor", args.listen_ms, env=env).start()
        infra.pids.add(rec.pid)
        if not rec.wait_frames(1, 10 + args.listen_ms / 1000.0):
            bp.log("%s: the listener got nothing" % name)
            return None
        clock = Clock(rec)
        if name.startswith("halvana"):
            player = Halvana(bp.halvana_build(name, args), desk, env)
        elif name == "goodvibes":
            player = Goodvibes(desk, env, work, url)
        else:
            player = Ffplay(desk, env)
        clock.wait(1.5)
        started = player.play(tone)
        # Until the first sound, then some steady play before the controls.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and ct.first_sound(rec.samples(clock.frame(started))) < 0:
            clock.wait(0.2)
        clock.wait(2.5)
        moments = [("file start", started - mix_ahead(env))]
        if isinstance(player, Ffplay):
            player.focus()
            clock.wait(1.0)
        for what in ("volume down", "volume up", "mute", "unmute", "pause"):
            ahead = mix_ahead(env)
            moments.append((what, player.control(what) - ahead))
            clock.wait(1.5)
        player.resume(tone)
        clock.wait(2.5)
        ahead = mix_ahead(env)
        moments.append(("stop", player.control("stop") - ahead))
        clock.wait(1.5 + args.listen_ms / 1000.0)
        if not rec.wait_frames(clock.frame(time.monotonic() - args.listen_ms / 1000.0), 10):
            bp.log("%s: the listener fell behind" % name)
        samples = rec.samples()
        first = clock.frame(moments[1][1])
        own = largest_step(samples, first - RATE, first - RATE // 10)
        for what, t in moments:
            at = clock.frame(t)
            if what != "file start" and own > 0:
                times["step " + what] = largest_step(samples, at - RATE // 10, at + RATE) / own
            if what == "file start":
                found = ct.first_sound(samples[at:])
                times[what] = found / float(RATE) if found >= 0 else None
            else:
                kind = "silence" if what in ("mute", "pause", "stop") else "level"
                times[what] = change_latency(samples, at, kind)
        return times
    finally:
        if rec is not None:
            rec.stop()
        desk.stop_all()


def main():
    ap = bp.player_args(__doc__, "halvana,goodvibes,ffplay")
    ap.add_argument("--listen-ms", type=int, default=1000, help="the listener's latency")
    ap.add_argument("--norewinds", action="store_true", help="a null sink that never rewinds (norewinds=1)")
    args = ap.parse_args()
    if args.norewinds:
        os.environ["HALVANA_PULSE_NOREWINDS"] = "yes"  # the desktops' sound servers (scripts/pulse-private.sh)
    players = bp.player_list(args)
    bp.ensure_packages(not args.no_install, set(players))
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(bp.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    work = tempfile.mkdtemp(prefix="halvana-bench-controls-")
    infra = bp.Infra()
    runs = {p: [] for p in players}
    streams = None
    try:
        tone = make_tone(work)
        streams, sport = bp.start_server([sys.executable, "-u", os.path.join(bp.ROOT, "tools/stream_server.py"),
                                          "--port", "0", "--fixtures", work])
        infra.servers.add(streams.pid)
        url = "http://127.0.0.1:%d/stream/tone_440.mp3" % sport
        for r in range(args.rounds):
            order = players[r % len(players):] + players[: r % len(players)]
            for name in order:
                res = trial(name, args, infra, work, tone, url)
                if res:
                    bp.log("round %d %s: %s" % (r + 1, name, ", ".join(
                        "%s %s" % (k, "-" if v is None else ("%.2f x" if k.startswith("step") else "%.3f s") % v)
                        for k, v in res.items())))
                    runs[name].append(res)
    finally:
        bp.stop(streams)
        shutil.rmtree(work, ignore_errors=True)

    print("Control latencies at the sink (its monitor recorded without a break at %d ms); median (worst) of %d "
          "rounds, seconds from the command; the tie of the recording to the clock is good to about 0.1 s (a "
          "change the sink takes back from what it mixed ahead can show below 0)" % (args.listen_ms, args.rounds))
    print("| player | " + " | ".join(CONTROLS) + " |")
    print("|---|" + "---|" * len(CONTROLS))
    for name in players:
        cells = []
        for what in CONTROLS:
            vals = [r.get(what) for r in runs[name]]
            got = [v for v in vals if v is not None]
            if not got:
                cells.append("-")
                continue
            cell = "%.3f (%.3f)" % (statistics.median(got), max(got))
            if len(got) < len(vals):
                cell += " [%d missed]" % (len(vals) - len(got))
            cells.append(cell)
        label = name if name != "halvana-other" else "halvana (%s)" % args.other_build
        print("| %s | %s |" % (label, " | ".join(cells)))

    changes = CONTROLS[1:]
    print()
    print("Largest one-sample step around each control, times the tone's own (a click above 1.5), on a sink that %s;"
          " median (worst) of %d rounds, and the changes that clicked" % (
              "never rewinds" if args.norewinds else "rewinds", args.rounds))
    print("| player | " + " | ".join(changes) + " | clicks |")
    print("|---|" + "---|" * (len(changes) + 1))
    for name in players:
        cells, clicks, total = [], 0, 0
        for what in changes:
            got = [r["step " + what] for r in runs[name] if r.get("step " + what) is not None]
            clicks += sum(1 for v in got if v > 1.5)
            total += len(got)
            cells.append("%.2f (%.2f)" % (statistics.median(got), max(got)) if got else "-")
        label = name if name != "halvana-other" else "halvana (%s)" % args.other_build
        print("| %s | %s | %d of %d |" % (label, " | ".join(cells), clicks, total))


if __name__ == "__main__":
    main()
