#!/usr/bin/env python3
"""The sound path of a playing player, thread by thread, beside a peer in the same run.

Start:  bench/bench_pulse_threads.py --build build [--seconds 30] [--rounds 3]
        [--players halvana,goodvibes] [--other-build DIR]

Same desktop as bench_players.py (private Xvfb, window manager, a private PulseAudio with a null
sink, the paced 128 kbit/s MP3 ICY stream, window visible). The sound server logs at debug level
here, so its own CPU is not a figure of this bench. Per player and round, over the steady window:
  per thread of the player's main process (Halvana: the window process): % of one core
  (schedstat run time), time slices a second and voluntary context switches a minute
  underruns/s   the server's "underrun of" lines for the player's stream (each one an underflow
                message and a restart: more messages on both sides; audible when the server could
                not rewind the silence it had rendered)
  rewinds/s     the sink's rewinds because an underrun ended
With --other-build DIR and the player "halvana-other", a second build of Halvana runs in the same
rounds (before and after a change). Players alternate their order each round. Nothing here is run
by CTest or CI. Python 3 standard library only.
"""

import argparse
import ctypes
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_players as bp  # noqa: E402


def threads(pid):
    """{name: [run ns, slices, voluntary switches]} summed over threads of the same name."""
    out = {}
    for task in glob.glob("/proc/%d/task/*" % pid):
        try:
            with open(task + "/comm") as f:
                name = f.read().strip()
            with open(task + "/schedstat") as f:
                run, _, slices = (int(x) for x in f.read().split())
            with open(task + "/status") as f:
                vol = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration, ValueError):
            continue
        acc = out.setdefault(name, [0, 0, 0])
        acc[0] += run
        acc[1] += slices
        acc[2] += vol
    return out


def log_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def log_counts(path, offset):
    with open(path, "rb") as f:
        f.seek(offset)
        text = f.read().decode("utf-8", "replace")
    return text.count("underrun of '"), text.count("Requesting rewind due to end of underrun")


def run_player(name, args, infra, work, url, portal_url):
    desk = bp.Desktop(infra, work)
    env = desk.start()
    try:
        if name.startswith("halvana"):
            env = dict(env, HALVANA_PORTAL_URL=portal_url, HALVANA_KEYRING="memory")
            build = args.build if name == "halvana" else args.other_build
            cmd = [os.path.join(build, "bin/halvanaRecorder"), "dazivid|CUSTOMURL|%s||Bench" % url]
        else:
            cmd = ["goodvibes", url]
        t0 = time.monotonic()
        desk.spawn(["dbus-run-session", "--"] + cmd, env)
        infra.pids.discard(desk.procs[-1].pid)
        if desk.wait_for_sound(t0) is None:
            bp.log("%s: no sound within 60 s" % name)
            return None
        time.sleep(args.settle)
        main = [p for p in infra.player_pids() if bp.label(p) in ("window", "goodvibes")]
        if not main:
            bp.log("%s: main process not found" % name)
            return None
        pid = main[0]
        plog = os.path.join(desk.pulse_dir, "pulse.log")
        offset = log_size(plog)
        before = threads(pid)
        start = time.monotonic()
        time.sleep(args.seconds)
        after = threads(pid)
        elapsed = time.monotonic() - start
        underruns, rewinds = log_counts(plog, offset)
        per = {}
        for tname, (run, slices, vol) in after.items():
            b = before.get(tname, [0, 0, 0])
            per[tname] = (100.0 * (run - b[0]) / 1e9 / elapsed, (slices - b[1]) / elapsed, (vol - b[2]) * 60.0 / elapsed)
        return {"threads": per, "total": sum(v[0] for v in per.values()),
                "underruns": underruns / elapsed, "rewinds": rewinds / elapsed}
    finally:
        desk.stop_all()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(bp.ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=30.0)
    ap.add_argument("--settle", type=float, default=3.0)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--players", default="halvana,goodvibes")
    ap.add_argument("--other-build", default="")
    args = ap.parse_args()
    players = [p for p in args.players.split(",") if p]
    if "halvana-other" in players and not args.other_build:
        sys.exit("halvana-other needs --other-build")
    bp.ensure_packages(False)
    os.environ["HALVANA_PULSE_LOG_LEVEL"] = "debug"
    ctypes.CDLL(None, use_errno=True).prctl(bp.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    work = tempfile.mkdtemp(prefix="halvana-bench-pulse-threads-")
    infra = bp.Infra()
    streams = portal = None
    runs = {p: [] for p in players}
    try:
        bp.make_stream_file(work)
        streams, sport = bp.start_server([sys.executable, "-u", os.path.join(bp.ROOT, "tools/stream_server.py"),
                                          "--port", "0", "--fixtures", work])
        portal, pport = bp.start_server([sys.executable, "-u", os.path.join(bp.ROOT, "tools/portal_sim.py"),
                                         "--port", "0"])
        infra.servers.update({streams.pid, portal.pid})
        url = "http://127.0.0.1:%d/stream/bench_128k.mp3?metaint=16000&title=Bench%%20-%%20Noise" % sport
        for r in range(args.rounds):
            order = players[r % len(players):] + players[: r % len(players)]
            for name in order:
                res = run_player(name, args, infra, work, url, "http://127.0.0.1:%d" % pport)
                if not res:
                    continue
                runs[name].append(res)
                busy = sorted(res["threads"].items(), key=lambda kv: -kv[1][0])[:4]
                bp.log("round %d %s: total %.2f %%, underruns %.1f/s, rewinds %.1f/s; %s"
                       % (r + 1, name, res["total"], res["underruns"], res["rewinds"],
                          ", ".join("%s %.2f %% %.0f vcs/min" % (t, v[0], v[2]) for t, v in busy)))
    finally:
        bp.stop(streams)
        bp.stop(portal)
        shutil.rmtree(work, ignore_errors=True)

    def med(values):
        return statistics.median(values) if values else float("nan")

    print("median over %d rounds, %.0f s each (main process of the player; sound server at debug log level)"
          % (args.rounds, args.seconds))
    for name in players:
        res = runs[name]
        if not res:
            print("%-14s no result" % name)
            continue
        print("%-14s total %.2f %%  underruns %.1f/s  rewinds %.1f/s"
              % (name, med([r["total"] for r in res]), med([r["underruns"] for r in res]),
                 med([r["rewinds"] for r in res])))
        names = sorted({t for r in res for t in r["threads"]}, key=lambda t: -med([r["threads"].get(t, (0, 0, 0))[0]
                                                                                   for r in res]))
        for t in names[:6]:
            vals = [r["threads"].get(t, (0, 0, 0)) for r in res]
            print("  %-18s %.3f %%  %5.1f slices/s  %5.0f voluntary switches/min"
                  % (t, med([v[0] for v in vals]), med([v[1] for v in vals]), med([v[2] for v in vals])))


if __name__ == "__main__":
    main()
