#!/usr/bin/env python3
"""The sound path of a playing player, thread by thread, beside a peer in the same run.

Start:  bench/bench_pulse_threads.py --build build [--seconds 30] [--rounds 3]
        [--players halvana,goodvibes] [--other-build DIR] [--no-install]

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

import glob
import os
import sys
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
        if bp.start_player(name, args, desk, env, url, portal_url)[0] is None:
            return None
        time.sleep(args.settle)
        main = [p for p in infra.player_pids() if bp.label(p) in ("window", "goodvibes", "ffplay")]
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
    args = bp.player_args(__doc__, "halvana,goodvibes", "pause after sound").parse_args()
    players = bp.player_list(args)
    os.environ["HALVANA_PULSE_LOG_LEVEL"] = "debug"

    def run_one(r, name, infra, work, url, portal_url):
        res = run_player(name, args, infra, work, url, portal_url)
        if res:
            busy = sorted(res["threads"].items(), key=lambda kv: -kv[1][0])[:4]
            bp.log("round %d %s: total %.2f %%, underruns %.1f/s, rewinds %.1f/s; %s"
                   % (r + 1, name, res["total"], res["underruns"], res["rewinds"],
                      ", ".join("%s %.2f %% %.0f vcs/min" % (t, v[0], v[2]) for t, v in busy)))
        return res

    runs = bp.run_rounds(args, players, "halvana-bench-pulse-threads-", run_one)
    med = bp.med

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
