#!/usr/bin/env python3
"""Names the processes of a run that are still alive once it is done (.ci/run ends with it: a test
leaves no process behind).

    python3 scripts/leftover-processes.py MARK [--grace SECONDS] [FOLDER...]

A process is the run's when its environment holds HALVANA_RUN_MARK=MARK (the run exports it first
thing, and everything it starts inherits it, daemons that leave their process group included), or when
its program lies in one of the FOLDERs (the run's build folders: a program of the run started with an
environment of its own). This process and its ancestors (the run itself) are not counted, nor anything
without the mark outside those folders: what the machine or its user runs beside the run. Processes
that are still ending get up to --grace seconds (default 10). Prints each one left with its command
line and exits 1; exits 0 when none is.
"""
import argparse
import os
import sys
import time

VARIABLE = "HALVANA_RUN_MARK"


def ancestors():
    pids, pid = set(), os.getpid()
    while pid > 1:
        pids.add(pid)
        try:
            with open("/proc/%d/stat" % pid) as f:
                # The command name may hold spaces and brackets: the fields after its last ")".
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            break
    return pids


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().rstrip(b"\0").split(b"\0")
        return b" ".join(args).decode(errors="replace") or "[%s]" % open("/proc/%d/comm" % pid).read().strip()
    except OSError:
        return "?"


def left(mark, folders, spared):
    wanted = ("%s=%s" % (VARIABLE, mark)).encode()
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in spared:
            continue
        pid = int(name)
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                marked = wanted in f.read().split(b"\0")
        except OSError:  # gone, or not ours to read
            marked = False
        if not marked and folders:
            try:
                exe = os.readlink("/proc/%d/exe" % pid)
            except OSError:
                continue
            marked = any(exe.startswith(folder + os.sep) for folder in folders)
        if marked:
            found[pid] = command_line(pid)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mark")
    ap.add_argument("--grace", type=float, default=10.0)
    ap.add_argument("folders", nargs="*")
    opts = ap.parse_intermixed_args()
    if not opts.mark:
        print("leftover processes: no mark given", file=sys.stderr)
        return 2
    folders = [os.path.realpath(f) for f in opts.folders]
    spared = ancestors()
    deadline = time.monotonic() + opts.grace
    found = left(opts.mark, folders, spared)
    while found and time.monotonic() < deadline:
        time.sleep(0.5)
        found = left(opts.mark, folders, spared)
    if not found:
        print("leftover processes: none")
        return 0
    print("leftover processes: %d of this run still alive %g s after its end:" % (len(found), opts.grace))
    for pid, args in sorted(found.items()):
        print("  %d %s" % (pid, args))
    return 1


if __name__ == "__main__":
    sys.exit(main())
