#!/usr/bin/env python3
"""Demo catalogue for running the program without the real portal.

Start:  demo.py --port 0 [--stream-port 0] [--or-any-port]
Generates the audio material with ffmpeg into a temporary folder (each station's own sine tone,
tools/demo_catalogue.py names them, and the podcast episode), starts the stream server on it and
the portal simulator with the demo catalogue (portal_sim.py --catalogue), whose stations stream
that audio and whose podcast episodes are the generated MP3, so a recorder pointed at it refreshes
its subscribed podcasts and downloads their newest episodes. The first stdout line is the portal
simulator's port alone; stderr says "stream server on 127.0.0.1:<port>, audio in <folder>" once the
stream server is up. SIGTERM, SIGINT or SIGHUP at any moment, also while the audio is made or the
servers start, ends every process it started and removes the folder.

--port and --stream-port ask for the portal simulator's and the stream server's ports (0: any free one).
The podcast episodes' addresses carry the portal's port and key the episodes in the program's store, so a
demo that keeps its port keeps what was downloaded and heard; with --or-any-port a port that is taken is
replaced by a free one (said on stderr).

With HALVANA_DEMO_AUDIO naming a folder that `demo.py --make-audio <folder>` filled, the audio is
copied from there instead (the test suite makes it once for all its runs of the demo).
"""

import argparse
import contextlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import demo_catalogue  # noqa: E402  (found next to this file)

EPISODE = "episode.mp3"
RATE = 44100
STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
# Samples per frame, and the frame walker, of each looped format.
MP3_FRAME = 1152
AAC_FRAME = 1024
# Frames encoded before and after the loop, so that the loop's frames are cut from the encoder's
# steady state (its start-up and its end padding stay outside).
MARGIN_FRAMES = 16
LOOP_SECONDS = 10
MP3_KBPS = (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320)


class Stopped(Exception):
    """A stop signal arrived."""


stopping = False


def on_signal(*_):
    # The first stop signal ends the demo; a later one (a second Ctrl+C at a demo run by itself, another
    # SIGTERM) must not cut its clean-up short or land as a traceback at exit.
    global stopping
    if not stopping:
        stopping = True
        raise Stopped()


@contextlib.contextmanager
def signals_held():
    """Holds the stop signals back while a resource is made and noted, so none is made and lost."""
    old = signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, old)


def port_free(port):
    """Whether a server may listen on 127.0.0.1:port now (as the servers bind: a port in TIME_WAIT is free)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def port_to_use(port, or_any, what):
    """port, or 0 (any free one) where it is taken and or_any allows that."""
    if port and or_any and not port_free(port):
        print("port %d for the %s is taken; it gets another one (the podcast episodes get new addresses)"
              % (port, what), file=sys.stderr, flush=True)
        return 0
    return port


def release_signals():
    # A child inherits the signal mask through exec: it must hear the stop signals.
    signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)


def mp3_frames(data):
    """(offset, size) of every frame of an MPEG-1 layer III file without tags."""
    frames, pos = [], 0
    while pos + 4 <= len(data):
        if data[pos] != 0xFF or (data[pos + 1] & 0xFE) != 0xFA:
            raise ValueError("no MPEG-1 layer III frame at byte %d" % pos)
        size = 144 * MP3_KBPS[data[pos + 2] >> 4] * 1000 // RATE + ((data[pos + 2] >> 1) & 1)
        if size <= 4:
            raise ValueError("free-format or bad frame at byte %d" % pos)
        frames.append((pos, size))
        pos += size
    return frames


def adts_frames(data):
    """(offset, size) of every ADTS frame."""
    frames, pos = [], 0
    while pos + 7 <= len(data):
        if data[pos] != 0xFF or (data[pos + 1] & 0xF6) != 0xF0:
            raise ValueError("no ADTS frame at byte %d" % pos)
        size = ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
        if size < 7:
            raise ValueError("bad ADTS frame at byte %d" % pos)
        frames.append((pos, size))
        pos += size
    return frames


def loop_plan(name, hz):
    """(frames in the loop, tone in Hz) of a station's loop: a whole number of frames that holds a
    whole number of the tone's periods, so that the loop's end runs on into its start. The tone
    moves by less than 0.05 Hz for that."""
    frame = AAC_FRAME if name.endswith(".aac") else MP3_FRAME
    frames = int(round(LOOP_SECONDS * RATE / float(frame)))
    seconds = frames * frame / float(RATE)
    return frames, round(hz * seconds) / seconds


class Demo:
    def __init__(self):
        self.procs = []
        self.work = None

    def spawn(self, cmd, **kwargs):
        with signals_held():
            proc = subprocess.Popen(cmd, preexec_fn=release_signals, **kwargs)
            self.procs.append(proc)
        return proc

    def make_folder(self):
        with signals_held():
            self.work = tempfile.mkdtemp(prefix="halvana-demo-")
        return self.work

    def take_audio(self, folder):
        """The audio from HALVANA_DEMO_AUDIO when that folder holds all of it, else made here."""
        made = os.environ.get("HALVANA_DEMO_AUDIO")
        names = [name for name, _ in demo_catalogue.stream_files()] + [EPISODE]
        if made and all(os.path.isfile(os.path.join(made, name)) for name in names):
            for name in names:
                shutil.copyfile(os.path.join(made, name), os.path.join(folder, name))
        else:
            self.make_audio(folder)

    def make_audio(self, folder):
        """Every station's loop and the episode in one ffmpeg run (its start-up is the slow part).

        A looped file must join without a gap: an MP3 or AAC encoder adds silence before the first
        sample and pads the last frame, which a player hears as a gap at every join. So each
        station's tone is encoded with margins before and after the loop, and the loop is cut from
        between them on frame boundaries; the MP3 carries no bit reservoir, so no frame needs bytes of
        the one before it (at the join that one is the loop's last)."""
        stations = demo_catalogue.stream_files()
        plans = [loop_plan(name, hz) for name, hz in stations]
        cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
        for (name, _), (frames, hz) in zip(stations, plans):
            frame = AAC_FRAME if name.endswith(".aac") else MP3_FRAME
            samples = (frames + 2 * MARGIN_FRAMES) * frame
            cmd += ["-f", "lavfi", "-i", "sine=frequency=%r:sample_rate=%d:duration=%r" % (hz, RATE, samples / RATE)]
        cmd += ["-f", "lavfi", "-i", "sine=frequency=523:sample_rate=%d:duration=%d" % (RATE, LOOP_SECONDS)]
        for n, (name, _) in enumerate(stations):
            cmd += ["-map", "%d:a" % n, "-ac", "2"]
            if name.endswith(".aac"):
                cmd += ["-c:a", "aac", "-b:a", "128k", "-f", "adts"]
            else:
                cmd += ["-c:a", "libmp3lame", "-b:a", "128k", "-reservoir", "0", "-write_xing", "0",
                        "-id3v2_version", "0", "-f", "mp3"]
            cmd.append(os.path.join(folder, name + ".whole"))
        cmd += ["-map", "%d:a" % len(stations), "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
                "-id3v2_version", "0", os.path.join(folder, EPISODE)]
        # What ffmpeg says is shown only when it fails by itself: stopped with the demo's process group,
        # it complains about every file it leaves unfinished.
        with tempfile.TemporaryFile("w+") as said:
            proc = self.spawn(cmd, stdin=subprocess.DEVNULL, stderr=said)
            if proc.wait() != 0:
                said.seek(0)
                sys.stderr.write(said.read())
                raise subprocess.CalledProcessError(proc.returncode, "ffmpeg")
        for (name, _), (frames, _) in zip(stations, plans):
            whole = os.path.join(folder, name + ".whole")
            with open(whole, "rb") as f:
                data = f.read()
            walk = adts_frames(data) if name.endswith(".aac") else mp3_frames(data)
            if len(walk) <= frames + MARGIN_FRAMES:
                raise ValueError("%s: %d frames, fewer than the loop needs" % (name, len(walk)))
            start, end = walk[MARGIN_FRAMES][0], walk[MARGIN_FRAMES + frames][0]
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data[start:end])
            os.remove(whole)

    def start(self, cmd):
        proc = self.spawn(cmd, stdout=subprocess.PIPE, text=True)
        port = proc.stdout.readline().strip()
        if not port.isdigit():
            raise RuntimeError("could not start: %s" % " ".join(cmd))
        return proc, int(port)

    def close(self):
        """Ends every process started and removes the folder; no signal cuts this short."""
        # Not SIG_IGN: a signal already noted but not yet handled would then be reported as ignored.
        global stopping
        stopping = True
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
        for p in self.procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            if p.stdout:
                p.stdout.close()
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)


def audio_into(step, folder):
    """0 once step(folder) has put the audio there, else 1 with the reason said."""
    try:
        step(folder)
        return 0
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        print("could not make the demo audio (ffmpeg): %s" % e, file=sys.stderr)
        return 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--stream-port", type=int, default=0)
    ap.add_argument("--or-any-port", action="store_true",
                    help="a port that is taken is replaced by any free one")
    ap.add_argument("--make-audio", metavar="FOLDER",
                    help="only make the audio into FOLDER (for HALVANA_DEMO_AUDIO) and end")
    args = ap.parse_args()
    if args.make_audio:
        os.makedirs(args.make_audio, exist_ok=True)
        return audio_into(Demo().make_audio, args.make_audio)

    for sig in STOP_SIGNALS:
        signal.signal(sig, on_signal)
    demo = Demo()
    try:
        work = demo.make_folder()
        if audio_into(demo.take_audio, work) != 0:
            return 1
        streams, sport = demo.start([sys.executable, "-u", os.path.join(HERE, "stream_server.py"),
                                     "--port", str(port_to_use(args.stream_port, args.or_any_port, "stream server")),
                                     "--fixtures", work])
        print("stream server on 127.0.0.1:%d, audio in %s" % (sport, work), file=sys.stderr, flush=True)
        portal, pport = demo.start([sys.executable, "-u", os.path.join(HERE, "portal_sim.py"),
                                    "--port", str(port_to_use(args.port, args.or_any_port, "portal simulator")),
                                    "--stream-base", "http://127.0.0.1:%d/stream" % sport, "--catalogue",
                                    "--episode", os.path.join(work, EPISODE)])
        print(pport, flush=True)
        # Runs until a stop signal (or the portal's own end); the servers are stopped and reaped in
        # one place, so nobody finds a port still open once this process is gone.
        portal.wait()
        return 0
    except RuntimeError as e:
        print(e, file=sys.stderr)
        return 1
    except Stopped:
        return 0
    finally:
        while True:
            try:
                demo.close()
                break
            except Stopped:  # arrived before close() could set the signals aside
                continue


if __name__ == "__main__":
    sys.exit(main())
