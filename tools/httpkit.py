"""Plumbing shared by the file and stream test servers (Python 3 standard library only).

A threaded HTTP server on 127.0.0.1 that records the requests it gets and can end a connection with
a TCP reset, the handler basics of both servers, and their start-up: the port alone on the first
stdout line, a quiet stop at once on SIGTERM/SIGINT, whatever the connections do, and every thread's
stack on stderr at SIGUSR1. The portal simulator starts and stops the same way.
"""

import argparse
import faulthandler
import os
import signal
import socket
import struct
import sys
import threading
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class QuietDisconnects:
    """For a socketserver: a client that went away in the middle of a request (a reset connection or a
    broken pipe, as when a program ends at Ctrl+C with a reply unread) is no fault of the server and
    prints nothing; any other error in a handler is printed as before."""

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


class RecordingServer(QuietDisconnects, ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    request_queue_size = 64

    def __init__(self, addr, handler, verbose):
        super().__init__(addr, handler)
        self.verbose = verbose
        self.lock = threading.Lock()
        self.reset_requests = set()
        self.counts = {}
        self.requests = []

    def record(self, method, path, query, headers, count=True):
        """Keeps the last 1000 requests; count: also add one to the path's GET count."""
        with self.lock:
            if count:
                self.counts[path] = self.counts.get(path, 0) + 1
            self.requests.append({"method": method, "path": path, "query": query,
                                  "headers": [[k, v] for k, v in headers.items()]})
            del self.requests[:-1000]

    def control_object(self, what):
        """The JSON object of the control routes "counts", "requests" and "reset"; None for others.
        Call with self.lock held."""
        if what == "counts":
            return dict(self.counts)
        if what == "requests":
            return list(self.requests)
        if what == "reset":
            self.counts.clear()
            self.requests.clear()
            return {"ok": True}
        return None

    def reset_on_close(self, sock):
        """The connection ends with a TCP reset instead of a FIN."""
        with self.lock:
            self.reset_requests.add(sock)

    def shutdown_request(self, request):
        # A reset connection must not send a FIN first (the base class shuts down writing).
        with self.lock:
            rst = request in self.reset_requests
            self.reset_requests.discard(request)
        if not rst:
            return super().shutdown_request(request)
        try:
            request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        self.close_request(request)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_name = "server"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write(self.log_name + ": " + (fmt % args) + "\n")

    def setup(self):
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


STOP_SIGNALS = {signal.SIGTERM, signal.SIGINT}
# Asks a server what it is doing: every thread's stack on stderr (a test that ends a server which does
# not end shows it).
STACKS_SIGNAL = signal.SIGUSR1


def hold_stop_signals():
    """Blocks SIGTERM and SIGINT in this thread and in every thread it starts afterwards, so call it before
    any thread exists. serve_until_stopped then takes them with sigwait: a stop signal never lands as an
    exception somewhere in Python code, and one more during the stop (the demo sends two, its process
    group's and its own) is dropped instead of printing a traceback. From here on SIGUSR1 prints every
    thread's stack on stderr."""
    signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
    faulthandler.register(STACKS_SIGNAL, all_threads=True)


def end_now(code=0):
    """Ends the process at once: stdout and stderr written out, then no more Python. The kernel closes
    every socket."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except (OSError, ValueError):
            pass
    os._exit(code)


def serve_until_stopped(server, announce, poll_interval=0.2):
    """Serves on a thread of its own, calls announce() once it serves, and goes on until SIGTERM or SIGINT;
    then the process ends at once (status 0; 1 where the serve loop failed by itself).

    The stop waits for nothing that a client or the machine's load decides: not for the serve loop (a TLS
    client that never finishes its handshake holds it in accept), not for a handler thread (a held answer,
    one blocked writing to a peer that stopped reading, an idle kept-alive connection), and not for the
    interpreter's own exit, which would run its clean-up beside those threads."""
    hold_stop_signals()
    main = threading.get_ident()
    stopping = threading.Event()
    failed = threading.Event()

    def serve():
        try:
            server.serve_forever(poll_interval=poll_interval)
        except BaseException:
            # Printed here: the process ends as soon as the main thread hears of it.
            traceback.print_exc()
        finally:
            if not stopping.is_set():
                # The loop failed by itself: the process ends instead of waiting for a signal.
                failed.set()
                signal.pthread_kill(main, signal.SIGTERM)

    threading.Thread(target=serve, name="serve", daemon=True).start()
    announce()
    signal.sigwait(STOP_SIGNALS)
    stopping.set()
    end_now(1 if failed.is_set() else 0)


def run(description, folder_option, make_server):
    """Parses --port, the folder option and --verbose, starts make_server(addr, folder, verbose) on
    127.0.0.1, prints the port and serves until SIGTERM/SIGINT."""
    # Held from the start: a stop signal while the server starts takes effect once it serves.
    hold_stop_signals()
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument(folder_option, dest="folder", metavar=folder_option.lstrip("-").upper(),
                    default=os.environ.get("HALVANA_FIXTURES", "."))
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()

    server = make_server(("127.0.0.1", args.port), os.path.abspath(args.folder), args.verbose)
    serve_until_stopped(server, lambda: print(server.server_address[1], flush=True))
