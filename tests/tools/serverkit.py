"""Shared helpers for the tests of the tools/ servers: start a server on a free port, raw HTTP GETs."""

import os
import select
import signal
import socket
import subprocess
import sys
import time

SOURCE = os.environ.get("HALVANA_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
FIXTURES = os.environ.get("HALVANA_FIXTURES", "")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def fixtures_missing(*names):
    """A reason to skip when the generated fixtures are not there, else None."""
    for n in names:
        if not FIXTURES or not os.path.isfile(os.path.join(FIXTURES, n)):
            return "fixture %s missing (HALVANA_FIXTURES=%r; run the make_audio_fixtures test)" % (n, FIXTURES)
    return None


class Server:
    """A tools/ server started with --port 0; the port is read from its first stdout line."""

    def __init__(self, script, *args):
        self.proc, self.port = start_server(script, *args)

    def stop(self, timeout=5):
        """Ends the server (end_server); its exit status."""
        try:
            return end_server(self.proc, timeout)
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()


def start_server(script, *args):
    """A tools/ server started with --port 0, its stdout and stderr piped: (process, port)."""
    proc = subprocess.Popen([sys.executable, "-u", os.path.join(SOURCE, "tools", script), "--port", "0"]
                            + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # The port line is what is waited for; the bound only ends a server that never gives it (a loaded
    # machine has been seen to take over 10 s).
    r, _, _ = select.select([proc.stdout], [], [], 60)
    line = proc.stdout.readline() if r else b""
    try:
        return proc, int(line.strip())
    except ValueError:
        proc.kill()
        proc.wait()
        raise RuntimeError("%s did not report its port: %r %r" % (script, line, proc.stderr.read()))


def read_available(pipe, quiet=0.3, limit=5.0):
    """What a pipe brings until it has been quiet for `quiet` seconds (at most `limit` in all)."""
    out = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        r, _, _ = select.select([pipe], [], [], quiet if out else end - time.monotonic())
        if not r:
            if out:
                break
            continue
        data = os.read(pipe.fileno(), 65536)
        if not data:
            break
        out += data
    return out


def end_server(proc, within):
    """SIGTERM, then the server has `within` seconds to end; returns its exit status. One still there is
    asked what it is doing (SIGUSR1: the tools/ servers print every thread's stack on stderr), killed,
    and an AssertionError says so, with those stacks when its stderr is a pipe."""
    if proc.poll() is not None:
        return proc.returncode
    proc.send_signal(signal.SIGTERM)
    t0 = time.monotonic()
    try:
        return proc.wait(within)
    except subprocess.TimeoutExpired:
        pass
    proc.send_signal(signal.SIGUSR1)
    stacks = read_available(proc.stderr).decode(errors="replace") if proc.stderr else "(on the test's stderr)"
    proc.kill()
    proc.wait()
    raise AssertionError("%s had not ended within %g s of SIGTERM; its threads %.1f s after it:\n%s"
                         % (" ".join(map(str, proc.args)), within, time.monotonic() - t0, stacks))


class Reply:
    def __init__(self):
        self.raw = b""
        self.chunks = []          # (seconds since the request, bytes) per recv
        self.closed = False       # the server closed (EOF)
        self.reset = False        # the server reset the connection
        self.elapsed = 0.0

    @property
    def head(self):
        i = self.raw.find(b"\r\n\r\n")
        return self.raw[:i] if i >= 0 else None

    @property
    def body(self):
        i = self.raw.find(b"\r\n\r\n")
        return self.raw[i + 4:] if i >= 0 else b""

    @property
    def status(self):
        return self.raw.split(b"\r\n", 1)[0].decode("latin-1")

    @property
    def code(self):
        parts = self.status.split()
        return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None

    @property
    def headers(self):
        out = {}
        for line in (self.head or b"").split(b"\r\n")[1:]:
            k, _, v = line.decode("latin-1").partition(":")
            out[k.strip().lower()] = v.strip()
        return out

    def chunk_bounds(self):
        """Offsets (into raw) where one recv ended and the next began."""
        out, n = [], 0
        for _, d in self.chunks[:-1]:
            n += len(d)
            out.append(n)
        return out


def fetch(port, path, headers=(), max_body=None, duration=None, timeout=5.0):
    """GET path over a raw socket; stops at EOF/reset, at max_body body bytes, or after duration seconds."""
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    req = "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUser-Agent: halvana-test\r\n" % (path, port)
    req += "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
    s.sendall(req.encode("latin-1"))
    r = Reply()
    t0 = time.monotonic()
    end = t0 + (duration if duration is not None else timeout)
    try:
        while True:
            remaining = end - time.monotonic()
            if remaining <= 0:
                break
            s.settimeout(remaining)
            try:
                d = s.recv(65536)
            except socket.timeout:
                break
            except ConnectionResetError:
                r.reset = True
                break
            if not d:
                r.closed = True
                break
            r.chunks.append((time.monotonic() - t0, d))
            r.raw += d
            if max_body is not None and r.head is not None and len(r.body) >= max_body:
                break
    finally:
        r.elapsed = time.monotonic() - t0
        s.close()
    return r


def split_icy(body, metaint):
    """Separates audio and metadata: (audio bytes, [(offset in body, block text without length byte)])."""
    audio, blocks, pos = bytearray(), [], 0
    while pos < len(body):
        take = body[pos:pos + metaint]
        audio += take
        pos += len(take)
        if len(take) < metaint or pos >= len(body):
            break
        n = body[pos] * 16
        if pos + 1 + n > len(body):
            break
        blocks.append((pos, body[pos + 1:pos + 1 + n]))
        pos += 1 + n
    return bytes(audio), blocks


def title_of(block):
    """The StreamTitle bytes of one metadata block text (None for an empty block)."""
    text = block.rstrip(b"\x00")
    if not text:
        return None
    assert text.startswith(b"StreamTitle='") and text.endswith(b"';"), text
    return text[len(b"StreamTitle='"):-2]
