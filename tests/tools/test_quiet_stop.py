"""The demo's and the tests' servers print nothing when a user ends the demo with Ctrl+C, whenever it
comes. Stopping the demo sends each server SIGTERM twice (its process group's and the demo's own) and a
user may press Ctrl+C again: a signal that came while a server was already stopping or while its
interpreter exited printed a Python traceback. And the program, ended at the same moment, may leave a
reply unread, so that its connection ends with a reset: the handler printed a traceback for that too."""

import os
import signal
import socket
import struct
import time
import unittest

from serverkit import Server, end_server

SERVERS = ("stream_server.py", "file_server.py", "portal_sim.py")
ROUNDS = 8
# A request each server works on (the stream server's silence is held open and sends nothing).
REQUEST = {"stream_server.py": "/silence", "file_server.py": "/gen/1000000", "portal_sim.py": "/_sim/requests"}
# A request each answers at once.
ANSWERED = {"stream_server.py": "/control/counts", "file_server.py": "/gen/100", "portal_sim.py": "/_sim/state"}


def signal_until_gone(proc, timeout=20):
    """SIGTERM and SIGINT in turn, a millisecond apart, until the process has ended; the signals sent."""
    sent = 0
    deadline = time.monotonic() + timeout
    while proc.poll() is None and time.monotonic() < deadline:
        try:
            os.kill(proc.pid, signal.SIGTERM if sent % 2 == 0 else signal.SIGINT)
        except ProcessLookupError:
            break
        sent += 1
        time.sleep(0.001)
    return sent


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def wait_until(condition, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)
    return condition()


def reset(sock):
    """Closes with a TCP reset, as a connection with unread data ends."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


class QuietStopTest(unittest.TestCase):
    def stop_and_check(self, srv, sent=None):
        # Signalled already: what it does when it does not end is part of the failure.
        rc = end_server(srv.proc, 10)
        err = srv.proc.stderr.read().decode(errors="replace")
        note = "%d signals" % sent if sent is not None else ""
        self.assertEqual(err, "", note)
        self.assertEqual(rc, 0, note)

    def test_repeated_stop_signals_end_every_server_cleanly(self):
        for script in SERVERS:
            for n in range(ROUNDS):
                with self.subTest(server=script, round=n):
                    srv = Server(script)
                    clients = []
                    try:
                        # A connection that stays idle and one with a request: handler threads are alive
                        # while the server stops.
                        clients.append(socket.create_connection(("127.0.0.1", srv.port)))
                        busy = socket.create_connection(("127.0.0.1", srv.port))
                        clients.append(busy)
                        busy.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % REQUEST[script]).encode())
                        if REQUEST[script] != "/silence":
                            busy.recv(1)
                        self.stop_and_check(srv, signal_until_gone(srv.proc))
                    finally:
                        for c in clients:
                            c.close()
                        srv.stop()

    def test_a_client_that_resets_its_connection_is_no_error(self):
        for script in SERVERS:
            for moment in ("before its request", "with its reply unread"):
                with self.subTest(server=script, moment=moment):
                    srv = Server(script)
                    try:
                        idle = threads(srv.proc.pid)
                        client = socket.create_connection(("127.0.0.1", srv.port))
                        if moment != "before its request":
                            # Two requests, of which the client reads one byte: it resets with the replies unread.
                            get = "GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % ANSWERED[script]
                            client.sendall((get * 2).encode())
                            client.recv(1)
                        else:
                            self.assertTrue(wait_until(lambda: threads(srv.proc.pid) > idle))
                        reset(client)
                        # The connection's handler has ended.
                        self.assertTrue(wait_until(lambda: threads(srv.proc.pid) <= idle))
                        srv.proc.send_signal(signal.SIGTERM)
                        self.stop_and_check(srv)
                    finally:
                        srv.stop()


if __name__ == "__main__":
    unittest.main()
