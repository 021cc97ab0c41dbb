#!/usr/bin/env python3
"""Dropouts at the sink: Halvana beside Goodvibes and ffplay on the same stream, idle and under load.

Start:  bench/bench_dropouts.py --build build [--seconds 15] [--rounds 2] [--players halvana,goodvibes,ffplay]
        [--loads idle,busy] [--streams paced,burst] [--busy 3] [--cpus 6,7] [--listen-ms 2000]
        [--sound-timeout 90] [--other-build DIR] [--no-install]

Same desktop as bench_players.py (private Xvfb and window manager, a private PulseAudio with a null sink, here
at debug log level, and the 128 kbit/s MP3 ICY stream of tools/stream_server.py). Streams: paced (no burst on
connect), and burst: the first 64 KB (4 s) at once, as Icecast sends by default, then paced.
The sink's monitor is recorded once per trial, without a break, from before the player starts, at --listen-ms
latency: above what any player asks, so the listener does not drive the sink. Over --seconds of play, from
--settle s after the first sound (from the first sound itself on the burst stream, where a player that drops
the burst falls silent right after it), tests/support/continuity.py measures:
  near silence   % of the 10 ms windows that are near silent (RMS below -60 dBFS)
  gaps           runs of near-silent samples of 20 ms or more, a second, and the longest
  underruns/s    the sound server's "underrun of" lines (each an underflow and a restart of a stream)
  rewinds/s      the sink's rewinds because an underrun ended
  first sound    seconds from the player's start to its first sound at the sink
Loads: idle, and busy (--busy loops spinning). Every process of the bench (players, sound servers, stream
server, listener, loops) runs on the cores --cpus, so the loops compete with the player for them. Each trial
starts and ends its own loops; players and loads alternate their order each round, so every peer is measured
in the same run. Goodvibes and ffplay come from the distribution's packages (installed as in bench_players.py).
Nothing here is run by CTest or CI. Python 3 standard library only.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_players as bp  # noqa: E402

sys.path.insert(0, os.path.join(bp.ROOT, "tests/support"))
import continuity as ct  # noqa: E402

RATE = ct.RATE


def log_counts(path, start, end):
    """Underrun and rewind lines of the server's log between two offsets."""
    try:
        with open(path, "rb") as f:
            f.seek(start)
            text = f.read(max(0, end - start)).decode("utf-8", "replace")
    except OSError:
        return 0, 0
    return text.count("underrun of '"), text.count("Requesting rewind due to end of underrun")


def log_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def busy_loops(count):
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]


BURST_BYTES = 65536


def stream_url(url, stream):
    return url + "&prebuf=%d" % BURST_BYTES if stream == "burst" else url


def trial(name, load, stream, args, infra, work, url, portal_url):
    loops = busy_loops(args.busy) if load == "busy" else []
    # Not the player's, and not to be ended with the round's processes before the trial is done.
    infra.servers.update(p.pid for p in loops)
    desk = bp.Desktop(infra, work)
    rec = None
    try:
        env = desk.start()
        rec = ct.MonitorRecording("halvana_test.monitor", args.listen_ms, env=env).start()
        infra.pids.add(rec.pid)
        if not rec.wait_frames(1, 10 + args.listen_ms / 1000.0):
            bp.log("%s: the listener got nothing" % name)
            return None
        # The recording's frame 0, on the clock: the monitor runs in real time from the first frame on.
        rec_t0 = time.monotonic() - rec.seconds()
        cmd, penv = bp.player_command(name, args, env, stream_url(url, stream), portal_url)
        t0 = time.monotonic()
        bp.launch(desk, cmd, penv)
        start_frame = int((t0 - rec_t0) * RATE) // 441 * 441
        first, pos = -1, start_frame
        deadline = time.monotonic() + args.sound_timeout + args.listen_ms / 1000.0
        while first < 0 and time.monotonic() < deadline:
            rec.wait_frames(rec.frames() + RATE // 10, 1.0)
            end = rec.frames() // 441 * 441
            found = ct.first_sound(rec.samples(pos, end))
            first = pos + found if found >= 0 else -1
            pos = max(pos, end)
        if first < 0:
            bp.log("%s (%s): no sound within %.0f s" % (name, load, args.sound_timeout))
            return None
        a = first + (0 if stream == "burst" else int(args.settle * RATE))
        b = a + int(args.seconds * RATE)
        plog = os.path.join(desk.pulse_dir, "pulse.log")
        time.sleep(max(0.0, rec_t0 + a / float(RATE) - time.monotonic()))
        log_a = log_size(plog)
        time.sleep(max(0.0, rec_t0 + b / float(RATE) - time.monotonic()))
        log_b = log_size(plog)
        if not rec.wait_frames(b, 10 + args.listen_ms / 1000.0):
            bp.log("%s (%s): the listener fell behind" % (name, load))
            return None
        heard = ct.continuity(rec.samples(a, b))
        underruns, rewinds = log_counts(plog, log_a, log_b)
        if heard.longest_ms >= 1000:
            # A player that fell silent: is it still there, and what does the server hold of it?
            inputs = subprocess.run(["pactl", "list", "sink-inputs"], env=env, capture_output=True, text=True).stdout
            state = [line.strip() for line in inputs.splitlines()
                     if line.strip().startswith(("Sink Input #", "Corked", "Buffer Latency", "application.name"))]
            bp.log("%s (%s): silent for %.1f s; its processes: %s; sink inputs: %s"
                   % (name, load, heard.longest_ms / 1000.0, ", ".join(bp.label(p) for p in infra.player_pids()),
                      "; ".join(state) or "none"))
        return {"sound": first / float(RATE) - (t0 - rec_t0), "near": heard.near_silent_pct,
                "gaps": len(heard.long_gaps()) / args.seconds, "longest": heard.longest_ms,
                "underruns": underruns / args.seconds, "rewinds": rewinds / args.seconds, "summary": heard.summary(4)}
    finally:
        if rec is not None:
            rec.stop()
        desk.stop_all()
        for p in loops:
            p.kill()
            p.wait()
            infra.servers.discard(p.pid)


def main():
    ap = bp.player_args(__doc__, "halvana,goodvibes,ffplay", "seconds from the first sound to the measured play")
    ap.set_defaults(seconds=15.0, rounds=2)
    ap.add_argument("--loads", default="idle,busy")
    ap.add_argument("--streams", default="paced,burst", help="paced, burst (64 KB at once, then paced)")
    ap.add_argument("--busy", type=int, default=3, help="busy loops of the load busy")
    allowed = sorted(os.sched_getaffinity(0))
    ap.add_argument("--cpus", default=",".join(str(c) for c in allowed[-2:]),
                    help="the cores every process of the bench runs on (default: the last two)")
    ap.add_argument("--listen-ms", type=int, default=2000, help="the listener's latency")
    ap.add_argument("--sound-timeout", type=float, default=90.0, help="seconds a player may take to its first sound")
    args = ap.parse_args()
    players = bp.player_list(args)
    loads = [x for x in args.loads.split(",") if x]
    if any(x not in ("idle", "busy") for x in loads):
        sys.exit("--loads: idle, busy")
    streams = [x for x in args.streams.split(",") if x]
    if not streams or any(x not in ("paced", "burst") for x in streams):
        sys.exit("--streams: paced, burst")
    cpus = {int(c) for c in args.cpus.split(",") if c}
    os.sched_setaffinity(0, cpus)
    os.environ["HALVANA_PULSE_LOG_LEVEL"] = "debug"
    trials = ["%s@%s@%s" % (p, x, st) for st in streams for x in loads for p in players]

    def run_one(r, key, infra, work, url, portal_url):
        name, load, stream = key.split("@")
        res = trial(name, load, stream, args, infra, work, url, portal_url)
        if res:
            bp.log("round %d %s, %s, %s stream: sound after %.2f s; %s; underruns %.1f/s, rewinds %.1f/s"
                   % (r + 1, name, load, stream, res["sound"], res["summary"], res["underruns"], res["rewinds"]))
        return res

    runs = bp.run_rounds(args, trials, "halvana-bench-dropouts-", run_one)
    med = bp.med

    print("The same 128 kbit/s MP3 ICY stream, paced (no burst) and/or bursting %d KB on connect; %d rounds of "
          "%.0f s from %.0f s after the first sound (burst: from the first sound); listener at %d ms; cores %s%s"
          % (BURST_BYTES // 1024, args.rounds, args.seconds, args.settle, args.listen_ms, args.cpus,
             "; busy: %d loops on those cores" % args.busy if "busy" in loads else ""))
    print("median (worst) over the rounds; first sound: median (worst)")
    print("| player | stream | load | near-silent 10 ms windows | gaps of 20 ms or more | longest gap "
          "| server underruns | rewinds | first sound |")
    print("|---|---|---|---|---|---|---|---|---|")
    for key in trials:
        name, load, stream = key.split("@")
        res = runs[key]
        if not res:
            print("| %s | %s | %s | no sound | | | | | |" % (name, stream, load))
            continue

        def col(k, fmt):
            vals = [r[k] for r in res]
            return (fmt + " (" + fmt + ")") % (med(vals), max(vals))

        print("| %s | %s | %s | %s %% | %s /s | %s ms | %s /s | %s /s | %s s |"
              % (name, stream, load, col("near", "%.1f"), col("gaps", "%.1f"), col("longest", "%.0f"),
                 col("underruns", "%.1f"), col("rewinds", "%.1f"), col("sound", "%.2f")))


if __name__ == "__main__":
    main()
