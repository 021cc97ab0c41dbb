#!/usr/bin/python3
"""Three demo stations in turn, each heard with its own tone.

   tones_e2e.py <halvanaRecorder>          (run under tests/support/run-xvfb.sh --atspi, with run-e2e.sh)

Starts the program in a temporary HOME against the demo portal (tools/demo.py), clicks the tiles of
three stations of the first page one after the other (found on the accessibility bus, clicked with
the pointer), and after each click listens at the private sound server's sink until that station's
own sine (tools/demo_catalogue.py: 400 + 40 * n Hz for "Sinusfunk <city> n") is heard. Then it ends the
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
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))

import demo_catalogue  # noqa: E402
from shell_e2e import (RATE, alive, ask, end_leftovers, measure, private_env, record, recorder_pids,  # noqa: E402
                       start_demo, wait_for, wait_mapped)

# Not the start-up station (4701) first, so the first click is heard as a change.
STATIONS = [4702, 4700, 4701]
TOLERANCE_HZ = 10.0


def station_name(sid):
    return demo_catalogue.Station(sid).name


# What the last looks heard, for the report of a failure: [(rms, Hz)] and the last second's samples.
heard_lately = []
last_samples = ()


def hear(hz, seconds):
    """Listens in 1 s pieces until the tone is heard; returns (heard, (rms, frequency))."""
    global last_samples
    deadline = time.monotonic() + seconds
    last = (0.0, 0.0)
    del heard_lately[:]
    while time.monotonic() < deadline:
        last_samples = record(1.0)
        last = measure(last_samples)
        heard_lately.append(last)
        if last[0] > 0.01 and abs(last[1] - hz) < TOLERANCE_HZ:
            return True, last
    return False, last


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
    out = ["looks (rms, Hz), %d in all, the last ones: " % len(heard_lately)
           + ", ".join("(%.4f, %.1f)" % got for got in heard_lately[-12:])]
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
    demo = window = None
    recorder = 0
    try:
        env, runtime = private_env(work)
        demo, started = start_demo(env)
        if not started:
            print("FAIL: the demo portal did not start", file=sys.stderr)
            return 1
        window = subprocess.Popen([program], env=env)
        app_name = os.path.basename(program)
        wait_mapped(window, env)

        # The start-up station plays first (the demo's predefined 4701); the clicks follow.
        ok, got = hear(demo_catalogue.tone_hz(4701), 90)
        if window.poll() is not None:
            print("FAIL: the window ended early (%s)" % window.returncode, file=sys.stderr)
            return 1
        if not ok:
            print("FAIL: the start-up station was not heard (rms %.4f, %.1f Hz)" % got, file=sys.stderr)
            report_failure(env)
            return 1
        print("start-up station heard: %.1f Hz (rms %.4f) at look %d" % (got[1], got[0], len(heard_lately)))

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
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, env=env)
            subprocess.run(["xdotool", "mousemove", "1500", "900"], check=True, env=env)
            ok, got = hear(hz, 60)
            if not ok:
                print("FAIL: %s was not heard at %d Hz (rms %.4f, %.1f Hz)" % ((name, hz) + got), file=sys.stderr)
                report_failure(env)
                return 1
            print("%s heard: %.1f Hz (its tone: %d Hz)" % (name, got[1], hz))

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
        print("PASS: three stations, three tones")
        return 0
    finally:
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
