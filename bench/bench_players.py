#!/usr/bin/env python3
"""Halvana beside Goodvibes and Clementine, playing the same paced 128 kbit/s MP3 ICY stream.

Start:  bench/bench_players.py --build build [--seconds 30] [--rounds 3] [--players halvana,goodvibes,clementine]
        [--no-install]          (ffplay is a player too: --players halvana,goodvibes,ffplay)
        (several builds in one run: --players halvana,halvana=OLD1/build,halvana=OLD2/build,goodvibes)

Each player gets, per round, its own X server (Xvfb, with openbox as window manager and trayer as
system tray), its own PulseAudio with a null sink (scripts/pulse-private.sh), its own session bus and
a throw-away HOME. Halvana talks to the portal simulator (tools/portal_sim.py) and plays the stream at
once through a "CUSTOMURL" command. The stream comes from tools/stream_server.py at the stream's own
byte rate, with ICY metadata.

Per player it prints the median over the rounds (players alternate their order each round):
  time to sound  from the start of the player to the first non-silent samples at the sink's monitor
  CPU            % of one core, all the player's processes, over the steady window after sound
  PSS            all the player's processes (smaps_rollup) at the end of the steady window
  private        the same processes' memory that no other process shares (Private_Clean + Private_Dirty):
                 unlike PSS it does not depend on what else runs on the machine with the same libraries
  pulse CPU      the sound server's own CPU over the same window
Halvana is also measured with its window minimised, and hidden to the tray (minimised with "minimise to
tray" switched on). With --other-build DIR and the player "halvana-other", a second build of Halvana runs
in the same rounds (before and after a change); the player "halvana=DIR" runs the build in DIR, so any
number of builds share one run.

Goodvibes, Clementine, ffmpeg (ffplay), openbox and trayer come from the distribution's packages, installed by this
bench (apt-get --no-install-recommends, as root) unless --no-install is given. Nothing here is run by
CTest or CI. Python 3 standard library only.
"""

import argparse
import ctypes
import os
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PACKAGES = {"goodvibes": "goodvibes", "clementine": "clementine", "openbox": "openbox", "trayer": "trayer",
            "xdotool": "xdotool", "Xvfb": "xvfb", "parec": "pulseaudio-utils", "dbus-run-session": "dbus-bin",
            "ffmpeg": "ffmpeg", "ffplay": "ffmpeg"}
CLK_TCK = os.sysconf("SC_CLK_TCK")
PR_SET_CHILD_SUBREAPER = 36
# The session bus and what it starts for any GTK or Qt program (accessibility bus, settings store)
# are the desktop's, not the player's; the bench's own helpers neither.
DESKTOP_SERVICES = {"dbus-daemon", "dbus-run-sessio", "at-spi-bus-laun", "at-spi2-registr", "dconf-service",
                    "xdotool", "parec", "xprop"}


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def ensure_packages(install, players=()):
    """The programs the bench needs; of the peers only those of the run (players)."""
    peers = {"goodvibes", "clementine", "ffplay"}
    missing = sorted({pkg for prog, pkg in PACKAGES.items()
                      if (prog not in peers or prog in players) and shutil.which(prog) is None})
    if not missing:
        return
    if not install:
        sys.exit("missing programs; install: apt-get install --no-install-recommends " + " ".join(missing))
    cmd = ["apt-get", "install", "-y", "--no-install-recommends"] + missing
    if os.geteuid() != 0:
        cmd = ["sudo"] + cmd
    log("installing:", " ".join(missing))
    subprocess.run(cmd, check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def make_stream_file(folder):
    """60 s of pink noise with a slow tremolo: every band of a spectrum display moves."""
    path = os.path.join(folder, "bench_128k.mp3")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "anoisesrc=color=pink:sample_rate=44100:duration=60:amplitude=0.5,"
                    "volume='0.55+0.45*sin(2*PI*t*0.7)':eval=frame",
                    "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0",
                    path], check=True)
    return path


def start_server(cmd):
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
    port = proc.stdout.readline().strip()
    if not port.isdigit():
        proc.kill()
        sys.exit("could not start: " + " ".join(cmd))
    return proc, int(port)


def stop(proc, wait=5.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(wait)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def kill_pid(pid, sig=signal.SIGTERM):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


# ---- process readings

def children_of():
    """{parent pid: [child pids]} over all processes."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        tree.setdefault(ppid, []).append(int(entry))
    return tree


def descendants(root):
    tree = children_of()
    out, todo = [], [root]
    while todo:
        for child in tree.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def label(pid):
    """The process's name; Halvana's recorder is the same program with the argument "daemon"."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        argv = []
    name = comm(pid)
    if name == "halvanaRecorder":
        return "recorder" if len(argv) > 1 and argv[1] == b"daemon" else "window"
    return name


def cpu_ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def rollup_kb(pid, *fields):
    """The sum of the named smaps_rollup fields (kB)."""
    total = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                name = line.split(":", 1)[0]
                if name in fields:
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def pss_kb(pid):
    return rollup_kb(pid, "Pss")


def private_kb(pid):
    return rollup_kb(pid, "Private_Clean", "Private_Dirty")


class Infra:
    """Pids that belong to the bench's set-up, not to the player."""

    def __init__(self):
        self.pids = set()
        self.servers = set()  # the stream server and the portal: they outlive every round

    def player_pids(self):
        # The bench is the subreaper: a player's detached processes (Halvana's recorder) land here.
        return [p for p in self.round_pids() if p not in self.pids and comm(p) not in DESKTOP_SERVICES]

    def round_pids(self):
        """Every process of this round: the bench's descendants but its servers and theirs."""
        servers = set(self.servers)
        for pid in self.servers:
            servers.update(descendants(pid))
        return [p for p in descendants(os.getpid()) if p not in servers]


def measure(infra, pulse_pid, seconds):
    start = {p: cpu_ticks(p) or 0 for p in infra.player_pids()}
    pulse0 = cpu_ticks(pulse_pid) or 0
    t0 = time.monotonic()
    time.sleep(seconds)
    pids = infra.player_pids()
    elapsed = time.monotonic() - t0
    ticks = sum(max(0, (cpu_ticks(p) or 0) - start.get(p, 0)) for p in pids)
    pulse = (cpu_ticks(pulse_pid) or 0) - pulse0
    per, private = {}, 0
    for p in pids:
        per[label(p)] = per.get(label(p), 0) + pss_kb(p)
        private += private_kb(p)
    return {"cpu": 100.0 * ticks / CLK_TCK / elapsed, "pss": sum(per.values()) / 1024.0,
            "per": {k: v / 1024.0 for k, v in per.items()}, "private": private / 1024.0,
            "pulse": 100.0 * pulse / CLK_TCK / elapsed}


# ---- one player's private desktop

class Desktop:
    def __init__(self, infra, work):
        self.infra = infra
        self.work = work
        self.procs = []
        self.pulse_pid = None
        self.pulse_dir = None
        self.env = {}

    def spawn(self, cmd, env):
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        self.infra.pids.add(proc.pid)
        return proc

    def start(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.work)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER",
                            "QT_QPA_PLATFORM", "SESSION_MANAGER", "XDG_SESSION_TYPE")}
        env.update({"HOME": home, "XDG_DATA_HOME": home + "/data", "XDG_CONFIG_HOME": home + "/config",
                    "XDG_CACHE_HOME": home + "/cache", "XDG_RUNTIME_DIR": home + "/runtime",
                    "TMPDIR": home + "/tmp", "LANG": "C.UTF-8"})
        for sub in ("data", "config", "cache", "runtime", "tmp"):
            os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
        # The display.
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        self.procs.append(xvfb)
        self.infra.pids.add(xvfb.pid)
        with os.fdopen(rfd) as f:
            display = f.readline().strip()
        env["DISPLAY"] = ":" + display
        self.spawn(["openbox", "--sm-disable"], env)
        self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--height", "24"], env)
        # The sound server, started by the tests' own script; its daemon is reparented to this bench.
        out = subprocess.run(["bash", "-c", 'source "$1" >/dev/null && echo "$HALVANA_PULSE_DIR $HALVANA_PULSE_PID"',
                              "bash", os.path.join(ROOT, "scripts/pulse-private.sh")],
                             env=dict(env, HALVANA_PULSE_FIXED_DIR="", HALVANA_PULSE_AVOID_RESAMPLING="yes"),
                             capture_output=True, text=True)
        parts = out.stdout.split()
        if len(parts) != 2:
            raise RuntimeError("private PulseAudio did not start: " + out.stderr)
        self.pulse_dir, self.pulse_pid = parts[0], int(parts[1])
        self.infra.pids.add(self.pulse_pid)
        env["PULSE_SERVER"] = "unix:%s/runtime/native" % self.pulse_dir
        # Wait for the window manager and the tray, so every player meets the same desktop.
        for _ in range(100):
            if subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                              text=True).stdout.count("window id") and self._tray_owned(env):
                break
            time.sleep(0.1)
        self.env = env
        return env

    @staticmethod
    def _tray_owned(env):
        # xdotool finds trayer's dock window once it runs.
        return subprocess.run(["xdotool", "search", "--class", "trayer"], env=env,
                              capture_output=True).returncode == 0

    def wait_for_sound(self, t0, timeout=60.0):
        """Seconds from t0 to the first non-silent samples at the sink's monitor; None when none came."""
        rec = subprocess.Popen(["parec", "--device=halvana_test.monitor", "--format=s16le", "--rate=44100",
                                "--channels=2", "--raw", "--latency-msec=20"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.infra.pids.add(rec.pid)
        found = []

        def read():
            import array
            while True:
                chunk = rec.stdout.read(1764)  # 10 ms
                if not chunk:
                    return
                samples = array.array("h", chunk[: len(chunk) // 2 * 2])
                if samples and max(abs(min(samples)), max(samples)) > 64:
                    found.append(time.monotonic() - t0)
                    return

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(timeout)
        stop(rec)
        return found[0] if found else None

    def stop_all(self):
        for proc in reversed(self.procs):
            stop(proc)
        if self.pulse_pid:
            kill_pid(self.pulse_pid)
        # Whatever the player left (Halvana's recorder, a session bus) goes too, then the reaping.
        for pid in self.infra.round_pids():
            kill_pid(pid)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.infra.round_pids():
            try:
                os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            time.sleep(0.05)
        for pid in self.infra.round_pids():
            kill_pid(pid, signal.SIGKILL)
        try:
            while os.waitpid(-1, os.WNOHANG)[0]:
                pass
        except ChildProcessError:
            pass
        if self.pulse_dir:
            shutil.rmtree(self.pulse_dir, ignore_errors=True)
        self.infra.pids.clear()


# ---- the players

def halvana_window(env):
    """The main window: the largest visible window of the program's class."""
    best, size = None, 0
    for win in subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "halvanaRecorder"], env=env,
                              capture_output=True, text=True).stdout.split():
        info = subprocess.run(["xwininfo", "-id", win], env=env, capture_output=True, text=True).stdout
        dims = [int(line.split(":")[1]) for line in info.splitlines()
                if line.strip().startswith(("Width:", "Height:"))]
        if len(dims) == 2 and dims[0] * dims[1] > size:
            best, size = win, dims[0] * dims[1]
    return best


def halvana_build(name, args):
    """The build folder of a Halvana player: --build, --other-build for halvana-other, DIR for halvana=DIR."""
    if name.startswith("halvana="):
        return name.split("=", 1)[1]
    return args.build if name == "halvana" else args.other_build


def player_command(name, args, env, stream_url, portal_url):
    """The command that starts the player on the stream, and its environment."""
    if name.startswith("halvana"):
        env = dict(env, HALVANA_PORTAL_URL=portal_url, HALVANA_KEYRING="memory")
        cmd = [os.path.join(halvana_build(name, args), "bin/halvanaRecorder"),
               "dazivid|CUSTOMURL|%s||Bench" % stream_url]
    elif name == "goodvibes":
        cmd = ["goodvibes", stream_url]
    elif name == "ffplay":
        env = dict(env, SDL_AUDIODRIVER="pulseaudio")
        cmd = ["ffplay", "-nodisp", "-hide_banner", "-loglevel", "error", stream_url]
    else:
        cmd = ["clementine", "--load", stream_url]
    return cmd, env


def launch(desk, cmd, env):
    """Starts a player's command in a session bus of its own on the desktop."""
    desk.spawn(["dbus-run-session", "--"] + cmd, env)
    desk.infra.pids.discard(desk.procs[-1].pid)  # the session's launcher is the player's


def start_player(name, args, desk, env, stream_url, portal_url):
    """Starts the player on the stream in its desktop; seconds to its first sound, None without sound.
    Returns the player's environment too."""
    cmd, env = player_command(name, args, env, stream_url, portal_url)
    t0 = time.monotonic()
    launch(desk, cmd, env)
    sound = desk.wait_for_sound(t0)
    if sound is None:
        log("%s: no sound within 60 s" % name)
    return sound, env


def run_player(name, args, infra, work, stream_url, portal_url):
    desk = Desktop(infra, work)
    env = desk.start()
    result = {}
    try:
        sound, env = start_player(name, args, desk, env, stream_url, portal_url)
        if sound is None:
            return None
        time.sleep(args.settle)
        result["sound"] = sound
        result["visible"] = measure(infra, desk.pulse_pid, args.seconds)
        if name.startswith("halvana"):
            win = halvana_window(env)
            if win is None:
                log("halvana: window not found; minimised and tray rounds skipped")
                return result
            subprocess.run(["xdotool", "windowminimize", win], env=env)
            time.sleep(args.settle)
            result["minimised"] = measure(infra, desk.pulse_pid, args.seconds)
            subprocess.run(["xdotool", "windowactivate", win], env=env)
            time.sleep(args.settle)
            # "Minimise to tray" on: the next minimising hides the window to the tray.
            db = os.path.join(env["XDG_DATA_HOME"], "kalvoro-Player", "halvana_db.db")
            with sqlite3.connect(db, timeout=10) as con:
                con.execute("insert into sys_val (key,value) values ('gn_getMinimizeToTray','1')")
            subprocess.run(["xdotool", "windowminimize", win], env=env)
            time.sleep(args.settle)
            state = subprocess.run(["xwininfo", "-id", win], env=env, capture_output=True, text=True).stdout
            if "IsUnMapped" not in state:
                log("halvana: the window did not hide to the tray")
            result["tray"] = measure(infra, desk.pulse_pid, args.seconds)
        return result
    finally:
        desk.stop_all()


def player_args(doc, players, settle_help="pause before each window"):
    """The arguments every player bench takes; the parser, for more of a bench's own."""
    ap = argparse.ArgumentParser(description=doc.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=30.0, help="steady window after sound")
    ap.add_argument("--settle", type=float, default=3.0, help=settle_help)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--players", default=players,
                    help="also halvana-other: the build given with --other-build (a before/after run), "
                    "and halvana=DIR: the build in DIR")
    ap.add_argument("--other-build", default="")
    ap.add_argument("--no-install", action="store_true")
    return ap


def player_list(args):
    players = [p for p in args.players.split(",") if p]
    if "halvana-other" in players and not args.other_build:
        sys.exit("halvana-other needs --other-build")
    for p in players:
        build = p.split("=", 1)[1] if p.startswith("halvana=") else ""
        if build and not os.access(os.path.join(build, "bin/halvanaRecorder"), os.X_OK):
            sys.exit("%s: no bin/halvanaRecorder there" % p)
    return players


def run_rounds(args, players, prefix, run_one):
    """The stream and the portal simulator, then run_one(name, infra, work, stream_url, portal_url) for
    every player in every round, the players' order turning each round; {player: [results]}."""
    ensure_packages(not args.no_install, {p.split("@")[0] for p in players})
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    work = tempfile.mkdtemp(prefix=prefix)
    infra = Infra()
    streams = portal = None
    runs = {p: [] for p in players}
    try:
        make_stream_file(work)
        streams, sport = start_server([sys.executable, "-u", os.path.join(ROOT, "tools/stream_server.py"),
                                       "--port", "0", "--fixtures", work])
        portal, pport = start_server([sys.executable, "-u", os.path.join(ROOT, "tools/portal_sim.py"), "--port", "0"])
        infra.servers.update({streams.pid, portal.pid})
        stream_url = "http://127.0.0.1:%d/stream/bench_128k.mp3?metaint=16000&title=Bench%%20-%%20Noise" % sport
        portal_url = "http://127.0.0.1:%d" % pport
        for r in range(args.rounds):
            order = players[r % len(players):] + players[: r % len(players)]
            for name in order:
                res = run_one(r, name, infra, work, stream_url, portal_url)
                if res:
                    runs[name].append(res)
    finally:
        stop(streams)
        stop(portal)
        shutil.rmtree(work, ignore_errors=True)
    return runs


def main():
    args = player_args(__doc__, "halvana,goodvibes,clementine").parse_args()
    players = player_list(args)

    def run_one(r, name, infra, work, stream_url, portal_url):
        log("round %d: %s" % (r + 1, name))
        res = run_player(name, args, infra, work, stream_url, portal_url)
        if res:
            v = res["visible"]
            log("  sound %.2f s, CPU %.2f %%, PSS %.1f MiB, private %.1f MiB, pulse %.2f %%  %s"
                % (res["sound"], v["cpu"], v["pss"], v["private"], v["pulse"],
                   ", ".join("%s %.1f" % kv for kv in sorted(v["per"].items()))))
            for extra in ("minimised", "tray"):
                if extra in res:
                    log("  %s: CPU %.2f %%, pulse %.2f %%" % (extra, res[extra]["cpu"], res[extra]["pulse"]))
        return res

    report(run_rounds(args, players, "halvana-bench-players-", run_one), args)


def med(values):
    return statistics.median(values) if values else float("nan")


def report(runs, args):
    print("Players on the same paced 128 kbit/s MP3 ICY stream; median of %d rounds, %.0f s steady window"
          % (args.rounds, args.seconds))
    print("| player | time to sound | CPU (% of a core) | PSS (all its processes) | private | sound server CPU |")
    print("|---|---|---|---|---|---|")
    for name, res in runs.items():
        if not res:
            print("| %s | no sound | | | | |" % name)
            continue
        per = {}
        for r in res:
            for k, v in r["visible"]["per"].items():
                per.setdefault(k, []).append(v)
        detail = ", ".join("%s %.0f" % (k, med(v)) for k, v in sorted(per.items()))
        print("| %s, window visible | %.2f s | %.2f | %.0f MiB (%s) | %.0f MiB | %.2f |"
              % (name, med([r["sound"] for r in res]), med([r["visible"]["cpu"] for r in res]),
                 med([r["visible"]["pss"] for r in res]), detail, med([r["visible"]["private"] for r in res]),
                 med([r["visible"]["pulse"] for r in res])))
        for extra, label in (("minimised", "window minimised"), ("tray", "hidden to the tray")):
            got = [r[extra] for r in res if extra in r]
            if got:
                print("| %s, %s | | %.2f | %.0f MiB | %.0f MiB | %.2f |"
                      % (name, label, med([g["cpu"] for g in got]), med([g["pss"] for g in got]),
                         med([g["private"] for g in got]), med([g["pulse"] for g in got])))


if __name__ == "__main__":
    main()
