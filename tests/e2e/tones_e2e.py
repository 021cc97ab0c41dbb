#!/usr/bin/python3
"""Three demo stations in turn, each heard whole with its own tone.

   tones_e2e.py <halvanaRecorder>          (run under tests/support/run-xvfb.sh --atspi, with run-e2e.sh)

Starts the program in a temporary HOME against the demo portal (tools/demo.py), clicks the tiles of
three stations of the first page one after the other (found on the accessibility bus, clicked with
the pointer), and after each click listens at the private sound server's sink until that station's
own sine (tools/demo_catalogue.py: 400 + 40 * n Hz for "Sinusfunk <city> n") is heard. The sink's
monitor is recorded once, without a break, for the whole test at a latency above the player's own, as a
user hears it; from each station's first sound on, some seconds must play whole (tests/support/continuity.py:
under 1 % near-silent 10 ms windows, no gap of 20 ms or more) with that station's tone. Then it ends the
window by SIGTERM and the recorder it started by a byte to the recorder's socket.
"""
import json
import math
import os
import signal
import shutil
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests/support"))

import continuity  # noqa: E402
import demo_catalogue  # noqa: E402
from shell_e2e import (RATE, alive, ask, end_leftovers, private_env, recorder_pids,  # noqa: E402
                       start_demo, wait_for, wait_mapped)

# Not the start-up station (4701) first, so the first click is heard as a change.
STATIONS = [4702, 4700, 4701]
TOLERANCE_HZ = 10.0
# Above what the player asks of the sink, so the listener leaves the sink's latency to the player.
LISTEN_LATENCY_MS = 1000
# How long each station is heard from its first sound on.
LISTEN_SECONDS = 6.0


def station_name(sid):
    return demo_catalogue.Station(sid).name


# What the last looks heard, for the report of a failure: [(seconds into the recording, rms, Hz)], and
# the last second heard.
heard_lately = []
last_samples = ()


def wait_for_tone(rec, hz, since, seconds):
    """From frame since on, the start of the sound whose 100 ms look first has the tone, or None after seconds."""
    global last_samples
    del heard_lately[:]
    onset = continuity.find_tone(rec, hz, since, seconds, TOLERANCE_HZ,
                                 on_look=lambda pos, rms, pitch: heard_lately.append((pos / float(RATE), rms, pitch)))
    if onset is None:
        last_samples = rec.samples(max(since, rec.frames() - RATE))
    return onset


def hear_whole(rec, hz, since, seconds):
    """Waits for the tone after frame since, then listens LISTEN_SECONDS from its first sound on.
    Returns None when it played whole with that tone, else what went wrong."""
    global last_samples
    onset = wait_for_tone(rec, hz, since, seconds)
    if onset is None:
        last = heard_lately[-1] if heard_lately else (0.0, 0.0, 0.0)
        return "not heard at %d Hz (the last look: rms %.4f, %.1f Hz)" % (hz, last[1], last[2])
    end = onset + int(LISTEN_SECONDS * RATE)
    if not rec.wait_frames(end, LISTEN_SECONDS + LISTEN_LATENCY_MS / 1000.0 + 30):
        last_samples = rec.samples(max(onset, rec.frames() - RATE))
        return "the recording of the sink stopped %.1f s after the first sound" % ((rec.frames() - onset) / RATE)
    stretch = rec.samples(onset, end)
    last_samples = stretch[-RATE:]
    heard = continuity.continuity(stretch)
    pitch = continuity.tone_hz(stretch)
    print("  heard from %.2f s into the recording: %.1f Hz; %s" % (onset / float(RATE), pitch, heard.summary()))
    if abs(pitch - hz) >= TOLERANCE_HZ:
        return "%.1f Hz heard after the first sound instead of %d Hz" % (pitch, hz)
    if not heard.whole():
        return "did not play whole at the sink: " + heard.summary()
    return None


def tone_level(samples, hz):
    """The amplitude of one frequency in samples (Goertzel)."""
    k = 2.0 * math.cos(2.0 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for v in samples:
        s1, s2 = v + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    return 2.0 * math.sqrt(max(power, 0.0)) / max(len(samples), 1)


def sound_report(samples):
    """What the last second held: the strongest demo tones, the silent stretches, the periods."""
    lines = []
    if not samples:
        return ["no samples"]
    tones = sorted(((tone_level(samples, demo_catalogue.tone_hz(sid)), sid)
                    for sid in range(demo_catalogue.FIRST_STATION,
                                     demo_catalogue.FIRST_STATION + demo_catalogue.STATION_COUNT)), reverse=True)
    lines.append("strongest demo tones: " + ", ".join(
        "%d Hz (station %d) %.4f" % (demo_catalogue.tone_hz(sid), sid, level) for level, sid in tones[:3]))
    quiet = [abs(v) < 1e-4 for v in samples]
    longest = run = 0
    for q in quiet:
        run = run + 1 if q else 0
        longest = max(longest, run)
    lines.append("near silence: %.1f %% of the samples, longest stretch %.1f ms"
                 % (100.0 * sum(quiet) / len(samples), 1000.0 * longest / RATE))
    crossings = [i for i in range(1, len(samples)) if samples[i - 1] < 0.0 <= samples[i]]
    periods = {}
    for a, b in zip(crossings, crossings[1:]):
        periods[b - a] = periods.get(b - a, 0) + 1
    common = sorted(periods.items(), key=lambda p: -p[1])[:6]
    lines.append("periods between rising crossings (samples: count): " + ", ".join("%d: %d" % p for p in common))
    return lines


def report_failure(env):
    """Everything that tells why a tone was not heard, on stderr."""
    out = ["100 ms looks (s into the recording, rms, Hz), %d in all, the last ones: " % len(heard_lately)
           + ", ".join("(%.2f, %.4f, %.1f)" % got for got in heard_lately[-12:])]
    out.append("the last second heard:")
    out += sound_report(last_samples)
    inputs = subprocess.run(["pactl", "list", "sink-inputs"], env=env, capture_output=True, text=True)
    wanted = ("Sink Input #", "Corked", "Volume:", "Sample Specification", "Buffer Latency", "Sink Latency",
              "application.name",
              "application.process.id", "application.process.binary", "media.name")
    listed = [line.strip() for line in inputs.stdout.splitlines() if line.strip().startswith(wanted)]
    out.append("sink inputs of the private sound server (%d):" % inputs.stdout.count("Sink Input #"))
    out += ["  " + line for line in listed]
    pids = [line.split("=", 1)[1].strip().strip('"') for line in listed if line.startswith("application.process.id")]
    if pids:
        ps = subprocess.run(["ps", "-o", "pid,ppid,etime,args", "-p", ",".join(pids)], capture_output=True, text=True)
        out += ["  " + line for line in ps.stdout.splitlines()]
    log = os.path.join(env["XDG_DATA_HOME"], "kalvoro-Player/interfaceOut/daemon.log")
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            tail = [line for line in f.read().splitlines() if line.strip()][-30:]
        out.append("end of %s:" % log)
        out += ["  " + line for line in tail]
    except OSError:
        out.append("no log at %s" % log)
    print("\n".join(out), file=sys.stderr)


def tile(app_name, name):
    for role in ("list item", "table cell"):
        rc, out = ask("--find", app_name, role, name)
        if rc == 0:
            box = json.loads(out)
            if box.get("width", 0) > 0:
                return box
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="halvana-e2e-tones-")
    demo = window = rec = None
    recorder = 0
    try:
        env, runtime = private_env(work)
        demo, started = start_demo(env)
        if not started:
            print("FAIL: the demo portal did not start", file=sys.stderr)
            return 1
        rec = continuity.MonitorRecording("halvana_test.monitor", LISTEN_LATENCY_MS, env=env).start()
        window = subprocess.Popen([program], env=env)
        app_name = os.path.basename(program)
        wait_mapped(window, env)

        # The start-up station plays first (the demo's predefined 4701); the clicks follow.
        failed = hear_whole(rec, demo_catalogue.tone_hz(4701), 0, 90)
        if window.poll() is not None:
            print("FAIL: the window ended early (%s)" % window.returncode, file=sys.stderr)
            return 1
        if failed:
            print("FAIL: the start-up station %s" % failed, file=sys.stderr)
            report_failure(env)
            return 1
        print("start-up station heard whole at %d Hz" % demo_catalogue.tone_hz(4701))

        for sid in STATIONS:
            name, hz = station_name(sid), demo_catalogue.tone_hz(sid)
            box = {}

            def shown():
                nonlocal box
                box = tile(app_name, name) or {}
                return bool(box)

            if not wait_for(shown, 60):
                print("FAIL: no tile named %r on the bus" % name, file=sys.stderr)
                return 1
            x, y = box["x"] + box["width"] // 2, box["y"] + box["height"] // 2
            # What the recording holds so far was played before the click.
            since = rec.frames()
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, env=env)
            subprocess.run(["xdotool", "mousemove", "1500", "900"], check=True, env=env)
            failed = hear_whole(rec, hz, since, 60)
            if failed:
                print("FAIL: %s %s" % (name, failed), file=sys.stderr)
                report_failure(env)
                return 1
            print("%s heard whole at its tone, %d Hz" % (name, hz))

        recorder = (recorder_pids(env["XDG_DATA_HOME"]) or [0])[-1]
        window.send_signal(signal.SIGTERM)
        try:
            rc = window.wait(30)
        except subprocess.TimeoutExpired:
            print("FAIL: the window did not end on SIGTERM", file=sys.stderr)
            return 1
        window = None
        if rc != 0:
            print("FAIL: the window ended with %d" % rc, file=sys.stderr)
            return 1
        if recorder and alive(recorder):
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(os.path.join(runtime, "kalvoro-Zurovo4DaemonHalvana"))
                s.sendall(b"x")
            if not wait_for(lambda: not alive(recorder), 30):
                print("FAIL: the recorder did not end", file=sys.stderr)
                return 1
        recorder = 0
        print("PASS: three stations, three tones, each heard whole")
        return 0
    finally:
        if rec is not None:
            rec.stop()
        end_leftovers(window, os.path.join(work, "home", ".local/share"))
        if demo is not None:
            demo.terminate()
            try:
                demo.wait(20)
            except subprocess.TimeoutExpired:
                demo.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
