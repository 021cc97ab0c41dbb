#!/usr/bin/env python3
"""Demo catalogue for running the program without the real portal.

Start:  demo.py --port 0
Generates the audio material with ffmpeg into a temporary folder (each station's own sine tone,
tools/demo_catalogue.py names them, and the podcast episode), starts the stream server on it and
the portal simulator with the demo catalogue (portal_sim.py --catalogue), whose stations stream
that audio and whose podcast episodes are the generated MP3, so a recorder pointed at it refreshes
its subscribed podcasts and downloads their newest episodes. The first stdout line is the portal
simulator's port alone. Stops both servers on SIGTERM/SIGINT.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import demo_catalogue  # noqa: E402  (found next to this file)

EPISODE = "episode.mp3"


def make_audio(folder, seconds=10):
    """Every station's sine and the episode in one ffmpeg run (its start-up is the slow part). Whole
    seconds of a whole-Hz sine are whole cycles, so the stream server's loop joins without a click."""
    jobs = demo_catalogue.stream_files() + [(EPISODE, 523)]
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
    for _, hz in jobs:
        cmd += ["-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=44100:duration=%d" % (hz, seconds)]
    for n, (name, _) in enumerate(jobs):
        cmd += ["-map", "%d:a" % n, "-ac", "2"]
        if name.endswith(".aac"):
            cmd += ["-c:a", "aac", "-b:a", "128k", "-f", "adts"]
        else:
            cmd += ["-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"]
        cmd.append(os.path.join(folder, name))
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL)


def start(cmd, env=None):
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, env=env, text=True)
    port = proc.stdout.readline().strip()
    if not port.isdigit():
        proc.kill()
        sys.exit("could not start: %s" % " ".join(cmd))
    return proc, int(port)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="halvana-demo-")
    try:
        make_audio(work)
    except (OSError, subprocess.CalledProcessError) as e:
        shutil.rmtree(work, ignore_errors=True)
        sys.exit("could not make the demo audio (ffmpeg): %s" % e)

    streams, sport = start([sys.executable, "-u", os.path.join(HERE, "stream_server.py"),
                            "--port", "0", "--fixtures", work])
    portal, pport = start([sys.executable, "-u", os.path.join(HERE, "portal_sim.py"),
                           "--port", str(args.port),
                           "--stream-base", "http://127.0.0.1:%d/stream" % sport, "--catalogue",
                           "--episode", os.path.join(work, EPISODE)])
    print(pport, flush=True)
    print("stream server on 127.0.0.1:%d, audio in %s" % (sport, work), file=sys.stderr, flush=True)

    # The handler only ends the wait below; the servers are stopped and reaped in one place,
    # so nobody finds a port still open once this process is gone.
    def stop(*_):
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        portal.wait()
    finally:
        for p in (portal, streams):
            p.terminate()
        for p in (portal, streams):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
