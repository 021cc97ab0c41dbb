#!/usr/bin/env python3
"""A sound server that stands still, and one that is killed and started again: Halvana beside Goodvibes.

Start:  bench/bench_serverloss.py --build build [--rounds 1] [--players halvana,goodvibes] [--freeze 25]
        [--no-install]

Same desktop as bench_players.py (private Xvfb and window manager, a private PulseAudio with a null sink).
  frozen     while the player plays, its sound server is stopped (SIGSTOP) for --freeze seconds, which covers
             Halvana's wait for its buffers (10 s) and its new queue's wait for the server's answers; meanwhile
             the controls are given every 0.5 s: volume to a quarter and back, mute and unmute; then pause,
             play, stop. Per control, how long it kept the player's window thread, median (worst):
             halvana    bin/bench_controlbar's own figure: the press of the real player bar's control
             goodvibes  the round trip of its D-Bus call (gdbus, its start included), which its main loop
                        answers (Volume and Mute properties, MPRIS2 Pause and Play, Stop); 25 s is gdbus's
                        timeout: no answer at all
             Pause, play, stop and play again come 14 s into the stop, while Halvana opens a new queue.
  restart    while the player plays a paced HTTP stream (tools/stream_server.py), its sound server is killed
             (SIGKILL) and, 3 s later, started again on the same socket, as a desktop does: seconds from the new
             server's start to the first sound at its sink (recorded from its start, at --listen-ms), and
             what Halvana's bar said while there was no server.
  cold       the player starts while no sound server runs (killed before the start, as at a login or while the
             desktop restarts it): a station (the paced stream), and in Halvana a local file too (Goodvibes plays
             no file); 3 s later a server starts on the same socket: seconds from its start to the first sound,
             and what Halvana's bar said before and after.
  stopped    Play is pressed while the server stands still (SIGSTOP) for --freeze seconds: seconds from its
             SIGCONT to the first sound (a station), and what Halvana's bar said (a station, a file).
Goodvibes comes from the distribution (apt-get --no-install-recommends goodvibes, as root) unless --no-install is
given; without it the bench says the peer is missing and measures Halvana alone. Nothing here is run by CTest or CI.
Python 3 standard library only.
"""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_controls as bc  # noqa: E402
import bench_players as bp  # noqa: E402

ct = bc.ct
RATE = ct.RATE
CONTROLS = ["volume down", "volume up", "mute", "unmute", "pause", "play", "stop"]


def restart_server(desk):
    """A new daemon on the desktop's socket (the tests' script with its folder fixed)."""
    try:
        os.remove(os.path.join(desk.pulse_dir, "pid"))
    except OSError:
        pass
    out = subprocess.run(["bash", "-c", 'source "$1" >/dev/null && echo "$HALVANA_PULSE_PID"', "bash",
                          os.path.join(bp.ROOT, "scripts/pulse-private.sh")],
                         env=dict(desk.env, HALVANA_PULSE_FIXED_DIR=desk.pulse_dir,
                                  HALVANA_PULSE_AVOID_RESAMPLING="yes"),
                         capture_output=True, text=True)
    desk.pulse_pid = int(out.stdout.split()[0])
    desk.infra.pids.add(desk.pulse_pid)


def make_player(name, args, desk, env, work):
    if name == "halvana":
        return bc.Halvana(args.build, desk, env)
    return bc.Goodvibes(desk, env, work, args.url)


def window_time(player, what, arg):
    """Seconds the control kept the player's window thread."""
    if isinstance(player, bc.Halvana):
        if what == "play":
            player.play(arg)
        else:
            player.control(what)
        return player.took
    t = time.monotonic()
    if what == "play":
        player.resume(arg)
    else:
        player.control(what)
    return time.monotonic() - t


def frozen(name, args, infra, work, tone):
    desk = bp.Desktop(infra, work)
    took = {c: [] for c in CONTROLS}
    try:
        env = desk.start()
        player = make_player(name, args, desk, env, work)
        player.play(tone if name == "halvana" else args.url)
        time.sleep(4.0)
        os.kill(desk.pulse_pid, signal.SIGSTOP)
        try:
            start = time.monotonic()
            paused = False
            while time.monotonic() < start + args.freeze:
                for what in ("volume down", "volume up", "mute", "unmute"):
                    took[what].append(window_time(player, what, None))
                time.sleep(0.5)
                # Pause, Play and stop while Halvana opens its new queue on the stopped server.
                if not paused and time.monotonic() >= start + 14.0:
                    paused = True
                    took["pause"].append(window_time(player, "pause", None))
                    took["play"].append(window_time(player, "play", tone))
                    time.sleep(1.0)
                    took["stop"].append(window_time(player, "stop", None))
                    took["play"].append(window_time(player, "play", tone))
        finally:
            os.kill(desk.pulse_pid, signal.SIGCONT)
        return took
    finally:
        desk.stop_all()


def restart(name, args, infra, work):
    desk = bp.Desktop(infra, work)
    rec = None
    result = {}
    try:
        env = desk.start()
        player = make_player(name, args, desk, env, work)
        if isinstance(player, bc.Halvana):
            player._ask("station " + args.url)
        else:
            player.play(args.url)
        time.sleep(5.0)
        os.kill(desk.pulse_pid, signal.SIGKILL)
        infra.pids.discard(desk.pulse_pid)
        time.sleep(3.0)
        note_said(player, result, "said")
        restart_server(desk)
        back = time.monotonic()
        rec = ct.MonitorRecording("halvana_test.monitor", args.listen_ms, env=env).start()
        infra.pids.add(rec.pid)
        clock = bc.Clock(rec)
        clock.wait(15.0)
        samples = rec.samples()
        first = ct.first_sound(samples)
        if first >= 0 and clock.arrivals:
            zero = min(a - f / float(RATE) for a, f in clock.arrivals)
            result["sound"] = max(0.0, zero + first / float(RATE) - back)
        else:
            result["sound"] = None
        note_said(player, result, "said after")
        return result
    finally:
        if rec is not None:
            rec.stop()
        desk.stop_all()


def listen_for_sound(desk, env, args, infra, since, seconds=15.0):
    """Seconds from `since` (time.monotonic()) to the first sound at the desktop's sink; None when none came."""
    rec = ct.MonitorRecording("halvana_test.monitor", args.listen_ms, env=env).start()
    infra.pids.add(rec.pid)
    try:
        clock = bc.Clock(rec)
        clock.wait(seconds)
        samples = rec.samples()
        first = ct.first_sound(samples)
        if first >= 0 and clock.arrivals:
            zero = min(a - f / float(RATE) for a, f in clock.arrivals)
            return max(0.0, zero + first / float(RATE) - since)
        return None
    finally:
        rec.stop()


def note_said(player, result, key):
    """What Halvana's bar says now, under key (other players say nothing)."""
    if isinstance(player, bc.Halvana):
        player._ask("status")
        result[key] = player.said


def start_playing(player, what, args, tone):
    if isinstance(player, bc.Halvana):
        player._ask(("station " + args.url) if what == "station" else ("file " + tone))
    else:
        player.play(args.url)


def cold(name, what, args, infra, work, tone):
    """Started while no server runs; a server starts 3 s later."""
    desk = bp.Desktop(infra, work)
    result = {}
    try:
        env = desk.start()
        player = make_player(name, args, desk, env, work)
        os.kill(desk.pulse_pid, signal.SIGKILL)
        infra.pids.discard(desk.pulse_pid)
        time.sleep(0.5)
        start_playing(player, what, args, tone)
        time.sleep(3.0)
        note_said(player, result, "said")
        restart_server(desk)
        result["sound"] = listen_for_sound(desk, env, args, infra, time.monotonic())
        note_said(player, result, "said after")
        return result
    finally:
        desk.stop_all()


def stopped_play(name, what, args, infra, work, tone):
    """Play pressed while the server stands still for --freeze seconds."""
    desk = bp.Desktop(infra, work)
    result = {}
    try:
        env = desk.start()
        player = make_player(name, args, desk, env, work)
        os.kill(desk.pulse_pid, signal.SIGSTOP)
        try:
            start_playing(player, what, args, tone)
            time.sleep(args.freeze)
        finally:
            os.kill(desk.pulse_pid, signal.SIGCONT)
        back = time.monotonic()
        note_said(player, result, "said")
        result["sound"] = listen_for_sound(desk, env, args, infra, back)
        note_said(player, result, "said after")
        return result
    finally:
        desk.stop_all()


def main():
    ap = bp.player_args(__doc__, "halvana,goodvibes")
    ap.set_defaults(rounds=1)
    ap.add_argument("--freeze", type=float, default=25.0, help="seconds the server stands still")
    ap.add_argument("--listen-ms", type=int, default=1000, help="the listener's latency")
    ap.add_argument("--cases", default="frozen,restart,cold,stopped", help="which cases to run")
    args = ap.parse_args()
    cases = args.cases.split(",")
    players = [p for p in args.players.split(",") if p in ("halvana", "goodvibes")]
    if "goodvibes" in players and shutil.which("goodvibes") is None and args.no_install:
        bp.log("the peer is missing: goodvibes is not installed (apt-get install --no-install-recommends "
               "goodvibes); Halvana alone")
        players.remove("goodvibes")
    bp.ensure_packages(not args.no_install, set(players))
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(bp.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    work = tempfile.mkdtemp(prefix="halvana-bench-serverloss-")
    infra = bp.Infra()
    took = {p: {c: [] for c in CONTROLS} for p in players}
    restarts = {p: [] for p in players}
    starts = {p: [] for p in players}  # (case, what, result)
    streams = None
    try:
        tone = bc.make_tone(work)
        streams, sport = bp.start_server([sys.executable, "-u", os.path.join(bp.ROOT, "tools/stream_server.py"),
                                          "--port", "0", "--fixtures", work])
        infra.servers.add(streams.pid)
        args.url = "http://127.0.0.1:%d/stream/tone_440.mp3" % sport
        for r in range(args.rounds):
            for name in players:
                if "frozen" in cases:
                    got = frozen(name, args, infra, work, tone)
                    bp.log("round %d %s frozen: %s" % (r + 1, name, ", ".join(
                        "%s %.3f s" % (k, max(v)) for k, v in got.items() if v)))
                    for k, v in got.items():
                        took[name][k] += v
                if "restart" in cases:
                    res = restart(name, args, infra, work)
                    bp.log("round %d %s restart: %s" % (r + 1, name, res))
                    restarts[name].append(res)
                kinds = ("station", "file") if name == "halvana" else ("station",)
                for case, run in (("cold", cold), ("stopped", stopped_play)):
                    if case not in cases:
                        continue
                    for what in kinds:
                        res = run(name, what, args, infra, work, tone)
                        bp.log("round %d %s %s %s: %s" % (r + 1, name, case, what, res))
                        starts[name].append((case, what, res))
    finally:
        bp.stop(streams)
        shutil.rmtree(work, ignore_errors=True)

    if "frozen" in cases:
        print("Server stopped for %.0f s: seconds each control kept the window thread, median (worst), all rounds"
              % args.freeze)
        print("| player | " + " | ".join(CONTROLS) + " |")
        print("|---|" + "---|" * len(CONTROLS))
        for name in players:
            cells = ["%.3f (%.3f)" % (statistics.median(v), max(v)) if v else "-"
                     for v in (took[name][c] for c in CONTROLS)]
            print("| %s | %s |" % (name, " | ".join(cells)))
        print()
    if "restart" in cases:
        print("Server killed and started again on the same socket 3 s later: seconds from its start to sound at its "
              "sink")
        print("| player | sound after restart | bar without a server | bar after |")
        print("|---|---|---|---|")
        for name in players:
            for res in restarts[name]:
                sound = res.get("sound")
                print("| %s | %s | %s | %s |" % (name, "none in 15 s" if sound is None else "%.2f" % sound,
                                               res.get("said", "-") or "(empty)",
                                               res.get("said after", "-") or "(empty)"))
        print()
    if "cold" in cases or "stopped" in cases:
        print("Started while no server runs (cold: a server starts 3 s later) or while it stands still %.0f s "
              "(stopped):" % args.freeze)
        print("seconds from the server's start (cold) or SIGCONT (stopped) to sound at its sink")
        print("| player | case | what | sound | bar before | bar after |")
        print("|---|---|---|---|---|---|")
        for name in players:
            for case, what, res in starts[name]:
                sound = res.get("sound")
                print("| %s | %s | %s | %s | %s | %s |" % (name, case, what, "none in 15 s" if sound is None else
                                                           "%.2f" % sound, res.get("said", "-") or "(empty)",
                                                           res.get("said after", "-") or "(empty)"))
    if "goodvibes" not in players:
        print("(the peer is missing: goodvibes not measured)")


if __name__ == "__main__":
    main()
