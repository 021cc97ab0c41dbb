"""Hearing a sink as a listener does: one continuous recording of its monitor, and whether it played whole.

MonitorRecording records a sound server's source (a sink's monitor) without a break from start() to stop(),
at a latency of 250 ms or more. A listener that asks for less pulls the sink's latency down below what a
player asks for, and a player that starves the sink at its usual latency then plays whole while it is heard.

continuity() measures a stretch of samples in 10 ms windows: the share of near-silent windows, and every gap
(a run of near-silent samples of 5 ms or more) with its place and length. A stretch plays whole when under
1 % of its windows are near silent and no gap lasts 20 ms or more.

Mono float samples (parec downmixes the sink's channels), Python 3 standard library only.
"""

import array
import math
import statistics
import subprocess
import threading
import time

RATE = 44100
MIN_LATENCY_MS = 250
SILENCE = 1e-3            # a sample, or a window's RMS, below this (-60 dBFS) is near silence
WINDOW_MS = 10
SHORTEST_GAP_MS = 5.0     # shorter runs of near silence are not listed
MAX_NEAR_SILENT_PCT = 1.0
MAX_GAP_MS = 20.0


class MonitorRecording:
    """parec on a source, read without a break into memory by a thread of its own."""

    def __init__(self, device, latency_ms=1000, env=None, rate=RATE):
        if latency_ms < MIN_LATENCY_MS:
            raise ValueError("a listener below %d ms drives the sink's latency down" % MIN_LATENCY_MS)
        self.device, self.latency_ms, self.env, self.rate = device, latency_ms, env, rate
        self._samples = array.array("f")
        self._lock = threading.Condition()
        self._proc = None
        self._reader = None
        self._ended = False

    def start(self):
        cmd = ["parec", "-d", self.device, "--raw", "--format=float32le", "--rate=%d" % self.rate,
               "--channels=1", "--latency-msec=%d" % self.latency_ms]
        self._proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        return self

    @property
    def pid(self):
        return self._proc.pid if self._proc else None

    def _read(self):
        rest = b""
        while True:
            chunk = self._proc.stdout.read1(65536)
            if not chunk:
                break
            data = rest + chunk
            whole = len(data) // 4 * 4
            rest = data[whole:]
            with self._lock:
                self._samples.frombytes(data[:whole])  # float32le: the machine's own order on x86 and arm
                self._lock.notify_all()
        with self._lock:
            self._ended = True
            self._lock.notify_all()

    def running(self):
        with self._lock:
            return self._proc is not None and not self._ended

    def frames(self):
        with self._lock:
            return len(self._samples)

    def seconds(self):
        return self.frames() / float(self.rate)

    def samples(self, start=0, end=None):
        """A copy of frames [start, end) recorded so far."""
        with self._lock:
            return self._samples[max(0, start):end]

    def wait_frames(self, count, timeout):
        """Until count frames are in (True), the recording ends or timeout seconds pass (False)."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while len(self._samples) < count and not self._ended:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._lock.wait(min(left, 0.5))
            return len(self._samples) >= count

    def stop(self):
        if self._proc is None:
            return
        if self._proc.poll() is None:
            self._proc.terminate()
            try:
                self._proc.wait(5)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        if self._reader is not None:
            self._reader.join(5)
        self._proc.stdout.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()


class Continuity:
    """What continuity() found in a stretch of samples."""

    def __init__(self, seconds, windows, near_silent, gaps):
        self.seconds = seconds
        self.windows = windows
        self.near_silent = near_silent
        self.gaps = gaps  # [(start in s from the stretch's start, length in ms)]

    @property
    def near_silent_pct(self):
        return 100.0 * self.near_silent / self.windows if self.windows else 0.0

    @property
    def longest_ms(self):
        return max((g[1] for g in self.gaps), default=0.0)

    def long_gaps(self, ms=MAX_GAP_MS):
        return [g for g in self.gaps if g[1] >= ms]

    def whole(self, max_near_silent_pct=MAX_NEAR_SILENT_PCT, max_gap_ms=MAX_GAP_MS):
        return self.windows > 0 and self.near_silent_pct < max_near_silent_pct and self.longest_ms < max_gap_ms

    def summary(self, listed=12):
        text = ("%.2f s: near-silent %d ms windows %.1f %% (%d of %d), %d gaps of %d ms or more, the longest %.0f ms"
                % (self.seconds, WINDOW_MS, self.near_silent_pct, self.near_silent, self.windows,
                   len(self.long_gaps()), MAX_GAP_MS, self.longest_ms))
        if self.gaps:
            text += "; gaps at (s: ms) " + ", ".join("%.2f: %.0f" % g for g in self.gaps[:listed])
            if len(self.gaps) > listed:
                text += ", ... (%d in all)" % len(self.gaps)
        return text


def continuity(samples, rate=RATE, window_ms=WINDOW_MS, silence=SILENCE, shortest_gap_ms=SHORTEST_GAP_MS):
    """Near-silent windows and gaps of a stretch of mono samples."""
    win = max(1, rate * window_ms // 1000)
    windows = len(samples) // win
    near_silent = 0
    limit = silence * silence * win
    for w in range(windows):
        if sum(v * v for v in samples[w * win:(w + 1) * win]) < limit:
            near_silent += 1
    gaps = []
    shortest = int(rate * shortest_gap_ms / 1000.0)
    run_start = None
    for i, v in enumerate(samples):
        if -silence < v < silence:
            if run_start is None:
                run_start = i
        elif run_start is not None:
            if i - run_start >= shortest:
                gaps.append((run_start / float(rate), 1000.0 * (i - run_start) / rate))
            run_start = None
    if run_start is not None and len(samples) - run_start >= shortest:
        gaps.append((run_start / float(rate), 1000.0 * (len(samples) - run_start) / rate))
    return Continuity(len(samples) / float(rate), windows, near_silent, gaps)


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / len(samples)) if len(samples) else 0.0


def tone_hz(samples, rate=RATE):
    """The pitch of a tone from the median period between rising zero crossings (placed between samples),
    so gaps in the tone do not pull it down; 0 without two crossings."""
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0.0 <= b:
            crossings.append(i - 1 + a / (a - b))
    periods = [b - a for a, b in zip(crossings, crossings[1:])]
    return rate / statistics.median(periods) if periods else 0.0


def first_sound(samples, threshold=0.01, rate=RATE, window_ms=WINDOW_MS):
    """The first frame of the first window whose RMS exceeds threshold; -1 when none does."""
    win = max(1, rate * window_ms // 1000)
    for start in range(0, len(samples) - win + 1, win):
        if rms(samples[start:start + win]) > threshold:
            return start
    return -1



def sound_start(samples, at, rate=RATE, silence=SILENCE, back_s=1.0):
    """Where the sound that plays just before frame at began: the end of the last millisecond of near silence
    before at (at most back_s earlier), so a stretch measured from there does not open with a gap."""
    quiet = max(1, rate // 1000)
    floor = max(0, at - int(back_s * rate))
    run = 0
    for i in range(min(at, len(samples)) - 1, floor - 1, -1):
        if -silence < samples[i] < silence:
            run += 1
            if run >= quiet:
                return i + run
        else:
            run = 0
    return floor


def last_sound(samples, silence=SILENCE):
    """The frame after the last sample that is not near silent; 0 when all are."""
    for i in range(len(samples) - 1, -1, -1):
        if not -silence < samples[i] < silence:
            return i + 1
    return 0


def find_tone(rec, hz, since, seconds, tolerance=10.0, level=0.01, on_look=None):
    """Listens on rec from frame since in 100 ms looks (half overlapping) until one holds the tone hz (RMS above
    level, pitch within tolerance); returns the frame where that sound began (sound_start), or None when
    seconds pass or the recording ends first. on_look(frame, rms, Hz) sees every look."""
    look_len = rec.rate // 10
    deadline = time.monotonic() + seconds
    pos = since
    while True:
        while pos + look_len <= rec.frames():
            look = rec.samples(pos, pos + look_len)
            got = (rms(look), tone_hz(look, rec.rate))
            if on_look:
                on_look(pos, *got)
            if got[0] > level and abs(got[1] - hz) < tolerance:
                # The tone's own start: after the silence before it (a station's switch), not the look's start.
                lead = max(since, pos - rec.rate)
                return lead + sound_start(rec.samples(lead, pos + look_len), pos - lead + last_sound(look), rec.rate)
            pos += look_len // 2
        left = deadline - time.monotonic()
        if left <= 0 or not rec.running():
            return None
        rec.wait_frames(pos + look_len, min(left, 1.0))


def find_silence(rec, since, seconds, ms=500, level=SILENCE):
    """Listens on rec from frame since until ms of near silence (RMS below level) in a row; the frame where it
    began, or None when seconds pass or the recording ends first."""
    win = rec.rate * WINDOW_MS // 1000
    need = max(1, ms // WINDOW_MS)
    deadline = time.monotonic() + seconds
    pos, quiet_from = since, None
    while True:
        while pos + win <= rec.frames():
            if rms(rec.samples(pos, pos + win)) < level:
                quiet_from = pos if quiet_from is None else quiet_from
                if pos + win - quiet_from >= need * win:
                    return quiet_from
            else:
                quiet_from = None
            pos += win
        left = deadline - time.monotonic()
        if left <= 0 or not rec.running():
            return None
        rec.wait_frames(pos + win, min(left, 1.0))
