"""scripts/run-demo.sh, the demo behind the README's run command, with a stand-in program: the demo's portal
and stream server stay up while a recorder that the window started still runs (with a word on how to end
both), and end once it has ended; Ctrl+C ends that recorder first, while the demo still serves it. Ctrl+C or
SIGTERM while the demo still starts ends everything it started too. However it ends, no process of the demo
is left, neither port answers, its temporary folder is gone and nothing printed a Python traceback.
With the program itself, the demo started twice on one data folder leaves its podcast episodes as they
were: the same addresses, downloaded and heard."""

import glob
import os
import re
import select
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

from serverkit import SOURCE

# The window: starts a detached recorder ("daemon", its environment handed on) when told to, then
# closes with the given code, or runs until a signal ends it. The recorder notes its pid, and on
# SIGTERM whether the demo's portal still answered it.
STAND_IN = textwrap.dedent("""\
    import os, signal, socket, subprocess, sys, time
    from urllib.parse import urlsplit
    here = os.path.dirname(os.path.abspath(__file__))
    note = lambda name, text: open(os.path.join(here, name), "w").write(text)

    def portal_answers():
        url = urlsplit(os.environ["HALVANA_PORTAL_URL"])
        try:
            socket.create_connection((url.hostname, url.port), timeout=2).close()
            return True
        except OSError:
            return False

    if sys.argv[1:] == ["daemon"]:
        def term(*_):
            note("recorder.end", "served" if portal_answers() else "refused")
            sys.exit(0)
        signal.signal(signal.SIGTERM, term)
        note("recorder.pid", str(os.getpid()))
        while True:
            signal.pause()

    recorder, window = sys.argv[1], sys.argv[2]
    if recorder == "recorder":
        subprocess.Popen([sys.executable, __file__, "daemon"], start_new_session=True, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not os.path.exists(os.path.join(here, "recorder.pid")):
            time.sleep(0.05)
    if window == "stays":
        # Before the line the test waits for: its Ctrl-C may follow at once.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    print("window up", flush=True)
    if window == "stays":
        while True:
            signal.pause()
    sys.exit(int(window))
    """)

WAITING = "The window is closed."


def alive(pid):
    """Running, not a zombie waiting for its parent."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def leftovers(marker):
    """The live processes whose environment holds marker (every process the script started inherits it)."""
    found = []
    for environ in glob.glob("/proc/[0-9]*/environ"):
        pid = int(environ.split("/")[2])
        try:
            with open(environ, "rb") as f:
                held = marker in f.read().split(b"\0")
        except OSError:
            continue
        if held and pid != os.getpid() and alive(pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    found.append("%d %s" % (pid, f.read().replace(b"\0", b" ").decode(errors="replace")))
            except OSError:
                pass
    return found


def children(parent):
    found = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            found.append(int(stat.split("/")[2]))
    return found


def answers(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


def end_group(proc):
    """Ends a run command still running, its process group with it: SIGTERM, then SIGKILL after 60 s."""
    if proc and proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(60)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


class RunDemoTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.program = os.path.join(self.dir.name, "stand-in")
        with open(self.program, "w") as f:
            f.write("#!%s\n%s" % (sys.executable, STAND_IN))
        os.chmod(self.program, 0o700)
        # The script's and the demo's temporary files go here, and the variable marks their processes.
        self.tmp = os.path.join(self.dir.name, "tmp")
        os.mkdir(self.tmp)
        self.port = self.stream_port = None
        self.proc = None
        self.output = ""
        self.pending = ""

    def tearDown(self):
        end_group(self.proc)
        if self.proc:
            self.proc.stdout.close()
        pid = self.recorder_pid()
        if pid and alive(pid):
            os.kill(pid, signal.SIGKILL)
        self.dir.cleanup()

    def launch(self, recorder, window):
        # A session of its own, as a terminal gives the command: Ctrl+C reaches the whole group.
        # A data folder of its own: the demo's ports follow from it.
        home = os.path.join(self.dir.name, "home")
        self.proc = subprocess.Popen(["bash", os.path.join(SOURCE, "scripts", "run-demo.sh"), self.program,
                                      recorder, window],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
                                     env=dict(os.environ, TMPDIR=self.tmp, HOME=home,
                                              XDG_DATA_HOME=os.path.join(home, "share")))

    def read_stream_port(self):
        line = self.read_until(r"stream server on 127\.0\.0\.1:\d+", 240)
        self.stream_port = int(re.search(r"127\.0\.0\.1:(\d+)", line).group(1))

    def start(self, recorder, window):
        self.launch(recorder, window)
        self.read_stream_port()
        line = self.read_until(r"demo catalogue at http://127\.0\.0\.1:(\d+)", 60)
        self.port = int(re.search(r":(\d+)$", line.strip()).group(1))
        self.read_until(r"^window up$", 30)

    def read_until(self, pattern, timeout):
        """The first new line of the script's output that matches; read from the pipe itself, since a
        buffered reader would hide lines it already holds from select()."""
        deadline = time.monotonic() + timeout
        while True:
            while "\n" in self.pending:
                line, self.pending = self.pending.split("\n", 1)
                self.output += line + "\n"
                if re.search(pattern, line.strip()):
                    return line
            left = deadline - time.monotonic()
            r, _, _ = select.select([self.proc.stdout], [], [], max(0.0, left))
            chunk = os.read(self.proc.stdout.fileno(), 65536) if r else b""
            if not chunk:
                self.fail("no line matching %r; output so far:\n%s" % (pattern, self.output + self.pending))
            self.pending += chunk.decode(errors="replace")

    def finish(self, timeout=60):
        rc = self.proc.wait(timeout)
        self.output += self.pending + self.proc.stdout.read().decode(errors="replace")
        self.pending = ""
        return rc

    def recorder_pid(self):
        try:
            with open(os.path.join(self.dir.name, "recorder.pid")) as f:
                return int(f.read())
        except (OSError, ValueError):
            return 0

    def recorder_end(self):
        try:
            with open(os.path.join(self.dir.name, "recorder.end")) as f:
                return f.read()
        except OSError:
            return None

    def demo_folders(self):
        return glob.glob(os.path.join(self.tmp, "halvana-demo-*"))

    def assert_all_ended(self, pid):
        for name, port in (("portal", self.port), ("stream server", self.stream_port)):
            if port:
                self.assertTrue(wait_until(lambda: not answers(port), 10),
                                "the demo's %s still answers:\n%s" % (name, self.output))
        if pid:
            self.assertTrue(wait_until(lambda: not alive(pid), 10), "the recorder still runs")
        marker = b"TMPDIR=" + self.tmp.encode()
        self.assertTrue(wait_until(lambda: not leftovers(marker), 10),
                        "processes left:\n%s\noutput:\n%s" % ("\n".join(leftovers(marker)), self.output))
        self.assertEqual(self.demo_folders(), [])
        for python_fault in ("Traceback", "Exception ignored"):
            self.assertNotIn(python_fault, self.output)

    def test_demo_serves_the_recorder_until_it_ends(self):
        self.start("recorder", "3")
        pid = self.recorder_pid()
        line = self.read_until(re.escape(WAITING), 30)
        self.assertIn("pid %d" % pid, line)
        self.read_until(r"kill %d\b" % pid, 5)
        # The window is gone; the recorder is still served.
        self.assertTrue(answers(self.port))
        self.assertIsNone(self.proc.poll())
        os.kill(pid, signal.SIGTERM)  # as the message says
        self.assertEqual(self.finish(), 3)  # the window's exit code
        self.assertEqual(self.recorder_end(), "served")
        self.assertIn("The recorder has ended", self.output)
        self.assert_all_ended(pid)

    def ctrl_c_ends_the_recorder_before_the_demo(self, window):
        self.start("recorder", window)
        pid = self.recorder_pid()
        if window != "stays":
            self.read_until(re.escape(WAITING), 30)
        os.killpg(self.proc.pid, signal.SIGINT)
        self.assertEqual(self.finish(), 130)
        # Ended while the demo still answered it.
        self.assertEqual(self.recorder_end(), "served")
        self.assertIn("Ending the recorder (pid %d)" % pid, self.output)
        self.assert_all_ended(pid)

    def test_ctrl_c_after_the_window_closed(self):
        self.ctrl_c_ends_the_recorder_before_the_demo("0")

    def test_ctrl_c_while_the_window_runs(self):
        self.ctrl_c_ends_the_recorder_before_the_demo("stays")

    def stop_while_the_demo_starts(self, moment, sig, whole_group):
        """A signal while the demo makes its audio or once its stream server is up, before the window starts."""
        self.launch("none", "3")
        if moment == "audio":
            # The generator writes its files from the start.
            self.assertTrue(wait_until(lambda: any(os.listdir(d) for d in self.demo_folders()), 120),
                            "no demo audio is made:\n" + self.output)
        else:
            self.read_stream_port()
            self.assertTrue(answers(self.stream_port))
        if whole_group:
            os.killpg(self.proc.pid, sig)  # Ctrl+C in the terminal
        else:
            os.kill(self.proc.pid, sig)
        self.assertEqual(self.finish(), 130, self.output)
        self.assertNotIn("window up", self.output)
        self.assert_all_ended(0)

    def test_ctrl_c_while_the_demo_starts(self):
        self.stop_while_the_demo_starts("audio", signal.SIGINT, True)

    def test_sigterm_while_the_demo_starts(self):
        self.stop_while_the_demo_starts("audio", signal.SIGTERM, False)

    def test_ctrl_c_once_the_stream_server_is_up(self):
        self.stop_while_the_demo_starts("streams", signal.SIGINT, True)

    def test_demo_ends_with_the_window_when_no_recorder_uses_it(self):
        self.start("none", "3")
        self.assertEqual(self.finish(), 3)
        self.assertNotIn(WAITING, self.output)
        self.assert_all_ended(0)


class DemoKeepsTheStoreTest(unittest.TestCase):
    """The program's recorder under the run command, started twice on one data folder."""

    def setUp(self):
        self.program = os.environ.get("HALVANA_BIN", "")
        if not os.access(self.program, os.X_OK):
            self.skipTest("the program is not built (HALVANA_BIN=%r)" % self.program)
        self.dir = tempfile.TemporaryDirectory()
        home = os.path.join(self.dir.name, "home")
        runtime = os.path.join(self.dir.name, "runtime")
        tmp = os.path.join(self.dir.name, "tmp")
        audio = os.path.join(self.dir.name, "audio")
        for folder in (home, runtime, tmp):
            os.mkdir(folder, 0o700)
        # The demo's audio made once for both starts.
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "demo.py"), "--make-audio", audio],
                       check=True, timeout=600, stdout=subprocess.DEVNULL)
        self.env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"),
                        XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                        XDG_RUNTIME_DIR=runtime, TMPDIR=tmp, HALVANA_DEMO_AUDIO=audio, HALVANA_AUDIO="null",
                        HALVANA_KEYRING="memory")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "HALVANA_PORTAL_URL"):
            self.env.pop(name, None)
        data = os.path.join(home, "share", "kalvoro-Player")
        self.database = os.path.join(data, "halvana_db.db")
        self.log = os.path.join(data, "interfaceOut", "daemon.log")
        self.proc = None

    def tearDown(self):
        end_group(self.proc)
        self.dir.cleanup()

    def rows(self, query):
        try:
            db = sqlite3.connect("file:%s?mode=ro" % self.database, uri=True, timeout=5)
            try:
                return db.execute(query).fetchall()
            finally:
                db.close()
        except sqlite3.Error:
            return None

    def episodes(self):
        return self.rows("select podcast_id, titel, enclosure_url, datei_pfad, listen_count from podcasts_folgen "
                         "order by podcast_id, enclosure_url")

    def log_text(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def run_demo(self, done, timeout):
        """Runs the recorder under the run command until done() holds, then ends it as its stop does."""
        self.proc = subprocess.Popen(["bash", os.path.join(SOURCE, "scripts", "run-demo.sh"), self.program,
                                      "daemon"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, env=self.env)
        try:
            self.assertTrue(wait_until(done, timeout), "not done in %d s; the recorder's log:\n%s"
                            % (timeout, self.log_text()[-4000:]))
        finally:
            # The recorder is the script's child; SIGTERM ends it, then the script ends the demo.
            for pid in children(self.proc.pid):
                os.kill(pid, signal.SIGTERM)
            self.assertEqual(self.proc.wait(60), 0)
            self.proc = None

    def test_second_start_keeps_the_episodes(self):
        # Room for the demo's start and the episodes' downloads on a slow machine beside other work.
        def downloaded():
            rows = self.rows("select podcast_id from podcasts_folgen where datei_pfad <> '' order by podcast_id")
            return rows == [(3310,), (3311,)]
        self.run_demo(downloaded, 300)
        # One of them heard.
        db = sqlite3.connect(self.database, timeout=10)
        try:
            db.execute("update podcasts_folgen set listen_count = 1 where podcast_id = 3310 and datei_pfad <> ''")
            db.commit()
        finally:
            db.close()
        before = self.episodes()
        self.assertTrue(before)

        # The second start: its podcast cycle stores both podcasts' lists again.
        logged = len(self.log_text())
        self.run_demo(lambda: self.log_text()[logged:].count("gefunden (") >= 2, 300)
        self.assertEqual(self.episodes(), before)
        for _, _, _, path, _ in before:
            if path:
                self.assertTrue(os.path.isfile(path), path)


if __name__ == "__main__":
    unittest.main()
