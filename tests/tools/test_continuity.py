"""tests/support/continuity.py: the listeners' measure of a stretch that plays whole, on made-up tones."""

import math
import os
import sys
import unittest

from serverkit import SOURCE

sys.path.insert(0, os.path.join(SOURCE, "tests/support"))
import continuity as ct  # noqa: E402

RATE = ct.RATE


def tone(seconds, hz=440.0, amplitude=0.125, holes=()):
    """A sine with [(start s, length ms)] set to digital silence, as a sink renders an underrun."""
    s = [amplitude * math.sin(2.0 * math.pi * hz * i / RATE) for i in range(int(seconds * RATE))]
    for start, ms in holes:
        a = int(start * RATE)
        s[a:a + int(ms * RATE / 1000.0)] = [0.0] * int(ms * RATE / 1000.0)
    return s


class Recorded:
    """A finished recording, as MonitorRecording holds one."""

    rate = RATE

    def __init__(self, samples):
        self.s = samples

    def frames(self):
        return len(self.s)

    def samples(self, start=0, end=None):
        return self.s[start:end]

    def running(self):
        return False

    def wait_frames(self, count, timeout):
        return len(self.s) >= count


class ContinuityTest(unittest.TestCase):
    def test_stretches_that_play_whole_and_ones_that_do_not(self):
        stutter = [(0.1 + 0.4 * k, 60.0) for k in range(5)]  # 2.5 gaps a second, as a starved sink plays
        cases = [
            # name, samples, whole, long gaps, longest (ms)
            ("steady tone", tone(2.0), True, 0, 0.0),
            ("a 10 ms tick at a loop's join", tone(2.0, holes=[(1.0, 10.0)]), True, 0, 10.0),
            ("one 30 ms gap", tone(2.0, holes=[(0.5, 30.0)]), False, 1, 30.0),
            ("a stutter of 60 ms gaps", tone(2.0, holes=stutter), False, 5, 60.0),
            ("silence", [0.0] * RATE, False, 1, 1000.0),
            ("nothing", [], False, 0, 0.0),
        ]
        for name, samples, whole, long_gaps, longest in cases:
            with self.subTest(name):
                got = ct.continuity(samples)
                self.assertEqual(got.whole(), whole, got.summary())
                self.assertEqual(len(got.long_gaps()), long_gaps, got.summary())
                self.assertAlmostEqual(got.longest_ms, longest, delta=1.0)

    def test_a_gap_is_placed_and_near_silent_windows_are_counted(self):
        got = ct.continuity(tone(2.0, holes=[(0.5, 100.0)]))
        self.assertEqual(len(got.gaps), 1)
        self.assertAlmostEqual(got.gaps[0][0], 0.5, delta=0.001)
        self.assertEqual(got.windows, 200)
        self.assertIn(got.near_silent, (9, 10))  # 100 ms of silence, not aligned to the windows
        self.assertIn("the longest 100 ms", got.summary())

    def test_the_pitch_of_a_tone_with_gaps(self):
        for hz in (400.0, 440.0, 480.0):
            with self.subTest(hz):
                samples = tone(1.0, hz, holes=[(0.1 + 0.2 * k, 50.0) for k in range(4)])
                self.assertAlmostEqual(ct.tone_hz(samples), hz, delta=0.5)
        self.assertEqual(ct.tone_hz([0.0] * 100), 0.0)

    def test_first_sound(self):
        self.assertEqual(ct.first_sound([0.0] * 4410 + tone(0.1)), 4410)
        self.assertEqual(ct.first_sound([0.0] * 4410), -1)

    def test_where_a_sound_began(self):
        # The end of one station, the switch's silence, the next station (whose look is cut in a gap).
        samples = tone(0.05, 480.0) + [0.0] * 4410 + tone(1.0, holes=[(0.95, 50.0)])
        at = ct.last_sound(samples)
        self.assertAlmostEqual(at / RATE, 0.05 + 0.1 + 0.95, delta=0.002)
        self.assertAlmostEqual(ct.sound_start(samples, at), int(0.05 * RATE) + 4410, delta=2)
        self.assertEqual(ct.sound_start(tone(2.0), RATE + 10), 10)  # no silence within a second: a second back
        self.assertEqual(ct.last_sound([0.0] * 10), 0)

    def test_a_tone_and_a_silence_found_in_a_recording(self):
        # One station, a switch's silence, another; then the stop's silence.
        rec = Recorded(tone(1.0, 480.0) + [0.0] * 4410 + tone(1.0, 440.0) + [0.0] * RATE)
        self.assertAlmostEqual(ct.find_tone(rec, 440.0, 0, 5), RATE + 4410, delta=2)
        self.assertEqual(ct.find_tone(rec, 480.0, 0, 5), 0)
        self.assertIsNone(ct.find_tone(rec, 520.0, 0, 5))
        self.assertAlmostEqual(ct.find_silence(rec, RATE + 4410, 5) / RATE, 2.1, delta=0.011)
        self.assertIsNone(ct.find_silence(rec, 0, 5, ms=2000))

    def test_a_listener_below_250_ms_is_refused(self):
        with self.assertRaises(ValueError):
            ct.MonitorRecording("halvana_test.monitor", latency_ms=50)


if __name__ == "__main__":
    unittest.main()
