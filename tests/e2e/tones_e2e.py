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
from shell_e2e import (alive, ask, end_leftovers, listen, private_env, recorder_pids, start_demo, wait_for,  # noqa: E402
                       wait_mapped)

# Not the start-up station (4701) first, so the first click is heard as a change.
STATIONS = [4702, 4700, 4701]
TOLERANCE_HZ = 10.0


def station_name(sid):
    return demo_catalogue.Station(sid).name


def hear(hz, seconds):
    """Listens in 1 s pieces until the tone is heard; returns (heard, (rms, frequency))."""
    deadline = time.monotonic() + seconds
    last = (0.0, 0.0)
    while time.monotonic() < deadline:
        last = listen(1.0)
        if last[0] > 0.01 and abs(last[1] - hz) < TOLERANCE_HZ:
            return True, last
    return False, last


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
            return 1
        print("start-up station heard: %.1f Hz" % got[1])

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
