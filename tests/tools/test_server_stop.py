"""The tools/ servers end within a second of SIGTERM whatever their connections do: idle, half a request,
an answer held back, one being written to a client that reads, one blocked on a client that stopped
reading (its receive buffer full), and for the portal simulator with TLS a client that never finishes
its handshake. A server that does not end says what its threads were doing (serverkit.end_server)."""

import fcntl
import json
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import termios
import threading
import time
import unittest

from serverkit import end_server, start_server

WEB = "/interfaces/kalvoro_mobile_interface.json"
# SIGTERM to the end of the process.
WITHIN_S = 1.0


def wait_until(condition, timeout=15, what="the state"):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("%s was not reached within %d s" % (what, timeout))
        time.sleep(0.02)


def accept_queue(port):
    """Connections to 127.0.0.1:port that the kernel holds for the server's accept (None: no listener)."""
    want = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if fields[1] == want and fields[3] == "0A":
                return int(fields[4].split(":")[1], 16)
    return None


def unread(sock):
    """Bytes waiting in the socket's receive buffer."""
    return int.from_bytes(fcntl.ioctl(sock.fileno(), termios.FIONREAD, b"\0\0\0\0"), "little")


def stalled(sock):
    """A condition: the client's receive buffer holds data and has stopped filling (the server blocks in send)."""
    seen = []

    def check():
        seen.append(unread(sock))
        return len(seen) >= 4 and seen[-1] > 0 and len(set(seen[-4:])) == 1
    return check


def small_buffer_client(port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    return s


def request(sock, method, path, body=b""):
    head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
    sock.sendall((head % (method, path, len(body))).encode("latin-1") + body)


def read_on(sock):
    """Reads everything the server sends, on a thread of its own, until the connection ends."""
    def drain():
        try:
            while sock.recv(65536):
                pass
        except OSError:
            pass
    threading.Thread(target=drain, daemon=True).start()


def call(port, path, body=None, tls=False):
    """A control request on a connection of its own: the JSON answer."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    if tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        s = ctx.wrap_socket(s)
    try:
        request(s, "POST" if body is not None else "GET", path, json.dumps(body).encode() if body is not None else b"")
        data = b""
        while b"\r\n\r\n" not in data:
            data += s.recv(65536)
        head, _, rest = data.partition(b"\r\n\r\n")
        length = int([l.split(b":")[1] for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")][0])
        while len(rest) < length:
            rest += s.recv(65536)
        return json.loads(rest)
    finally:
        s.close()


def action(name):
    return json.dumps({"actionName": name}).encode()


# -- the states: each opens its clients on the running server (keeping them in `clients`) and returns
# a condition that holds once the server is in that state.

def idle_connection(port, clients, **_):
    clients.append(socket.create_connection(("127.0.0.1", port)))
    return lambda: accept_queue(port) == 0


def half_a_request(port, clients, **_):
    s = socket.create_connection(("127.0.0.1", port))
    clients.append(s)
    s.sendall(b"POST " + WEB.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"action")
    return lambda: accept_queue(port) == 0


def portal_held(port, clients, tls=False, **_):
    call(port, "/_sim/fault", {"action": "getMobileId", "fault": "hold"}, tls)
    s = socket.create_connection(("127.0.0.1", port))
    if tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        s = ctx.wrap_socket(s)
    clients.append(s)
    request(s, "POST", WEB, action("getMobileId"))
    return lambda: call(port, "/_sim/state", tls=tls)["held"] == 1


def portal_oversize_read(port, clients, **_):
    call(port, "/_sim/fault", {"action": "getMobileId", "fault": "oversize"})
    s = socket.create_connection(("127.0.0.1", port))
    clients.append(s)
    request(s, "POST", WEB, action("getMobileId"))
    read_on(s)
    return lambda: call(port, "/_sim/state")["oversizeSent"] > 0


def portal_oversize_unread(port, clients, **_):
    call(port, "/_sim/fault", {"action": "getMobileId", "fault": "oversize"})
    s = small_buffer_client(port)
    clients.append(s)
    request(s, "POST", WEB, action("getMobileId"))
    return stalled(s)


def tls_no_handshake(port, clients, **_):
    # Connected, and never a byte of its handshake.
    clients.append(socket.create_connection(("127.0.0.1", port)))
    return lambda: accept_queue(port) == 0


def get_then(path, condition_of):
    def state(port, clients, **_):
        s = socket.create_connection(("127.0.0.1", port))
        clients.append(s)
        request(s, "GET", path)
        return condition_of(port, s)
    return state


def get_unread(path):
    def state(port, clients, **_):
        s = small_buffer_client(port)
        clients.append(s)
        request(s, "GET", path)
        return stalled(s)
    return state


def get_read(path, condition_of):
    def state(port, clients, **_):
        s = socket.create_connection(("127.0.0.1", port))
        clients.append(s)
        request(s, "GET", path)
        read_on(s)
        return condition_of(port, s)
    return state


def counted(path):
    """The server has recorded a GET of path."""
    return lambda port, s: lambda: call(port, "/control/counts").get(path, 0) >= 1


def file_held(name):
    return lambda port, s: lambda: call(port, "/control/held").get(name) == 1


STATES = [
    # (server, extra arguments, what, state)
    ("portal_sim.py", (), "an idle connection", idle_connection),
    ("portal_sim.py", (), "half a request", half_a_request),
    ("portal_sim.py", (), "a held answer", portal_held),
    ("portal_sim.py", (), "an oversize answer being read", portal_oversize_read),
    ("portal_sim.py", (), "an oversize answer to a client that stopped reading", portal_oversize_unread),
    ("portal_sim.py", ("tls",), "TLS: a client that never starts its handshake", tls_no_handshake),
    ("portal_sim.py", ("tls",), "TLS: a held answer", portal_held),
    ("stream_server.py", (), "an idle connection", idle_connection),
    ("stream_server.py", (), "a silent stream held open", get_then("/silence", counted("/silence"))),
    ("stream_server.py", (), "an endless stream being read", get_read("/text?pace=burst", counted("/text"))),
    ("stream_server.py", (), "an endless stream to a client that stopped reading", get_unread("/text?pace=burst")),
    ("file_server.py", (), "an idle connection", idle_connection),
    ("file_server.py", (), "a held answer", get_then("/gen/1000?hold=late", file_held("late"))),
    ("file_server.py", (), "a slow answer being written", get_then("/gen/1000000?slow=0.5&chunk=1000",
                                                                  counted("/gen/1000000"))),
    ("file_server.py", (), "a large answer to a client that stopped reading", get_unread("/gen/4000000000")),
]


class ServerStopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="halvana-server-stop-")
        cls.cert, cls.key = os.path.join(cls.tmp, "cert.pem"), os.path.join(cls.tmp, "key.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                               "/CN=127.0.0.1", "-keyout", cls.key, "-out", cls.cert], capture_output=True)
        cls.tls = made.returncode == 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_every_server_ends_within_a_second_of_sigterm_in_every_state(self):
        for script, extra, what, state in STATES:
            with self.subTest(server=script, state=what):
                tls = "tls" in extra
                if tls and not self.tls:
                    self.skipTest("openssl cannot make a test certificate here")
                args = ("--tls-cert", self.cert, "--tls-key", self.key) if tls else ()
                proc, port = start_server(script, *args)
                clients = []
                try:
                    wait_until(state(port, clients, tls=tls), what=what)
                    t0 = time.monotonic()
                    rc = end_server(proc, WITHIN_S)
                    ended = time.monotonic() - t0
                    self.assertEqual(rc, 0)
                    self.assertEqual(proc.stderr.read(), b"")
                    print("%s, %s: ended %.3f s after SIGTERM" % (script, what, ended))
                finally:
                    for c in clients:
                        c.close()
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    proc.stdout.close()
                    proc.stderr.close()


if __name__ == "__main__":
    unittest.main()
