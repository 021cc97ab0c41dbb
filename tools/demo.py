#!/usr/bin/env python3
"""Demo catalogue for running the program without the real portal.

Start:  demo.py --port 0
Generates the audio material (tests/support/make_fixtures.sh) into a temporary folder, starts
the stream server on it and the portal simulator with its fixture catalogue, whose stations
stream that generated audio and whose podcast episodes are a generated MP3, so a recorder
pointed at it refreshes its subscribed podcasts and downloads their newest episodes. The first stdout line is the portal simulator's port alone.
Stops both servers on SIGTERM/SIGINT.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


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
    subprocess.run(["bash", os.path.join(ROOT, "tests/support/make_fixtures.sh"), work], check=True)
    # The catalogue's stations name these files.
    for name, target in (("mp3_128.mp3", "stream_10s_128k.mp3"), ("aac_64.aac", "stream_10s.aac")):
        link = os.path.join(work, name)
        if not os.path.exists(link):
            os.symlink(target, link)

    streams, sport = start([sys.executable, "-u", os.path.join(HERE, "stream_server.py"),
                            "--port", "0", "--fixtures", work])
    portal, pport = start([sys.executable, "-u", os.path.join(HERE, "portal_sim.py"),
                           "--port", str(args.port),
                           "--stream-base", "http://127.0.0.1:%d/stream" % sport,
                           "--episode", os.path.join(work, "sine440_128k_stereo.mp3")])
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
