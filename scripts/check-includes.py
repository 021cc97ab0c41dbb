#!/usr/bin/env python3
"""Checks that each C++ source and header of the program, its tests and its benchmarks includes what it uses.

    python3 scripts/check-includes.py BUILD_DIR [-j JOBS] [--base COMMIT] [FILE...]

The whole-suite build precompiles the common Qt headers into every source (HALVANA_LIB_PCH for the
program, HALVANA_PCH for the tests and benchmarks), which hides a missing #include. This compiles the
sources once more on their own, without the precompiled header and in syntax-only mode, with their
flags from BUILD_DIR/compile_commands.json (a test's include paths and defines included, so the build
must be configured with the tests and benchmarks); a header is compiled alone (a file that includes
only it) with the flags of a source in its folder, or the nearest folder above that has one (a
test's or benchmark's header: those of a source that includes it, where one does). The configure
step is enough: moc's output, which a source may include, is stood in for by an empty file.

Which files: all of them; with --base, those the change since COMMIT touches (the working tree's
edits included), and where a changed header no longer includes something it did, every file that
includes that header, directly or through others (they may have used it through the header).
With FILEs, only those. A file of the change or a FILE that the build does not compile (a test or
benchmark left out of this configuration) is named, not checked. Prints each file that does not
compile, with the compiler's first lines, and exits 1.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# No C++ of the build's own.
SKIP_TOP = ("tools", "docs", "scripts", "cmake")


def checked_file(root, build, path):
    """The path from the source root of a file the check covers; None for others (the build folder's
    generated files among them)."""
    path = os.path.abspath(path)
    if path == build or path.startswith(build + os.sep):
        return None
    rel = os.path.relpath(path, root)
    if rel.startswith("..") or rel.split(os.sep)[0] in SKIP_TOP:
        return None
    return rel


def plain_args(command):
    """The compile command as syntax-only arguments, without the precompiled header and outputs."""
    args = shlex.split(command)
    out = []
    skip = 0
    for i, a in enumerate(args):
        if skip:
            skip -= 1
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if a == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            skip = 1
            continue
        if a in ("-c", "-MD", "-MMD", "-Winvalid-pch"):
            continue
        out.append(a)
    # Errors only: the build itself shows the warnings.
    return out + ["-fsyntax-only", "-w"]


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
UNITY_BATCH = re.compile(r"^unity_\d+_cxx\.cxx$")


def changed_files(root, build, base, known):
    """The known files that the change since base touches, and the includers of a changed header that
    lost an #include line; then the changed C++ files that are not known (the build does not compile
    them)."""
    def git(*args):
        return subprocess.run(["git"] + list(args), cwd=root, capture_output=True, text=True, check=True).stdout

    changed = {f for f in git("diff", "--name-only", "--diff-filter=ACMR", base, "--", "*.cpp", "*.h").split()
               if checked_file(root, build, os.path.join(root, f)) is not None}
    wanted = changed & known
    lost = set()
    for h in (f for f in wanted if f.endswith(".h")):
        removed = [l for l in git("diff", "-U0", base, "--", h).splitlines()
                   if l.startswith("-") and not l.startswith("---") and re.match(r"-\s*#\s*include", l)]
        if removed:
            lost.add(h)
    if lost:
        # Who includes whom among the known files. An #include names its header from the source root
        # ("audio/X.h"), from tests/ ("support/TestServer.h") or from its own folder: a header is
        # taken as included wherever a line names the end of its path.
        includes = {}
        for f in known:
            try:
                with open(os.path.join(root, f), errors="replace") as src:
                    includes[f] = [os.path.normpath(m.group(1)) for m in map(INCLUDE.match, src) if m]
            except OSError:
                pass

        def includers(header):
            return (f for f, names in includes.items()
                    if any(header == n or header.endswith(os.sep + n) for n in names))

        queue = list(lost)
        while queue:
            for f in includers(queue.pop()):
                if f not in wanted:
                    wanted.add(f)
                    queue.append(f)
    return wanted, sorted(changed - known)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--base")
    ap.add_argument("files", nargs="*")
    opts = ap.parse_intermixed_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(opts.build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)

    # The sources the build compiles, and per folder the flags of one of its sources. A unity build
    # (HALVANA_UNITY) compiles batches: each source of a batch takes the batch's flags.
    sources = {}
    folder_flags = {}
    for e in entries:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        members = [path]
        if path.startswith(build + os.sep):
            if not UNITY_BATCH.match(os.path.basename(path)):
                continue
            with open(path, errors="replace") as batch:
                members = [os.path.normpath(m.group(1)) for m in map(INCLUDE.match, batch) if m]
        args = plain_args(e["command"])
        # The source itself is the last argument of CMake's command line.
        args = [a for a in args if os.path.normpath(os.path.join(e["directory"], a)) != path]
        for member in members:
            rel = checked_file(root, build, member)
            if rel is None or not rel.endswith(".cpp"):
                continue
            sources[rel] = (e["directory"], args)
            folder_flags.setdefault(os.path.dirname(rel), (e["directory"], args))

    try:
        listed = subprocess.run(["git", "ls-files", "--", "*.h"], cwd=root, capture_output=True, text=True,
                                check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        listed = [os.path.relpath(os.path.join(d, n), root) for d, _, names in os.walk(root)
                  for n in names if n.endswith(".h")]
    # A test's or benchmark's header takes the flags of a source that includes it, where one does: it may
    # need the include paths of the tests that use it, which its folder's own library lacks.
    included_by = {}
    for rel in sorted(sources):
        try:
            with open(os.path.join(root, rel), errors="replace") as src:
                for m in map(INCLUDE.match, src):
                    if m:
                        included_by.setdefault(os.path.normpath(m.group(1)), rel)
        except OSError:
            pass
    headers = {}
    for rel in listed:
        if checked_file(root, build, os.path.join(root, rel)) is None:
            continue
        parts = rel.split(os.sep)
        user = None
        if parts[0] in ("tests", "bench"):
            user = next((included_by[n] for n in (os.sep.join(parts[i:]) for i in range(len(parts)))
                         if n in included_by), None)
        if user is not None:
            headers[rel] = sources[user]
            continue
        folder = os.path.dirname(rel)
        while folder not in folder_flags and folder:
            folder = os.path.dirname(folder)
        if folder in folder_flags:
            headers[rel] = folder_flags[folder]

    wanted = None
    unknown = []
    if opts.files:
        wanted = {os.path.relpath(os.path.abspath(f), root) for f in opts.files}
        unknown = sorted(wanted - set(sources) - set(headers))
    elif opts.base:
        wanted, unknown = changed_files(root, build, opts.base, set(sources) | set(headers))
    for rel in unknown:
        print("include check: %s is not compiled in %s, not checked" % (rel, build))

    jobs = []
    for rel, (directory, args) in sorted(sources.items()):
        if wanted is None or rel in wanted:
            jobs.append((rel, directory, args + [os.path.join(root, rel)], None))
    for rel, (directory, args) in sorted(headers.items()):
        if wanted is None or rel in wanted:
            # A file that includes only the header (compiling the header itself warns of #pragma once).
            jobs.append((rel, directory, args + ["-x", "c++", "-"], '#include "%s"\n' % os.path.join(root, rel)))

    # moc's output that a source includes ("X.moc") exists only once the build has run moc; an empty
    # stand-in, found last, lets the check run right after the configure step.
    stubs = tempfile.mkdtemp(prefix="halvana-include-check-")
    for rel, _, _, _ in jobs:
        with open(os.path.join(root, rel), errors="replace") as src:
            for line in src:
                m = INCLUDE.match(line)
                if m and (m.group(1).endswith(".moc") or m.group(1).startswith("moc_")):
                    open(os.path.join(stubs, os.path.basename(m.group(1))), "a").close()

    def check(job):
        rel, directory, args, stdin = job
        p = subprocess.run(args + ["-I", stubs], cwd=directory, input=stdin, capture_output=True, text=True)
        return rel, p.returncode, p.stderr

    failed = []
    with ThreadPoolExecutor(max(1, opts.jobs)) as pool:
        for rel, rc, err in pool.map(check, jobs):
            if rc != 0:
                failed.append(rel)
                lines = [l for l in err.splitlines() if l.strip()]
                print("include check: %s does not compile on its own:" % rel)
                print("\n".join("  " + l for l in lines[:8]))
    shutil.rmtree(stubs, ignore_errors=True)
    n_src = sum(1 for j in jobs if j[3] is None)
    what = " (of %d and %d; those of the change since %s)" % (len(sources), len(headers), opts.base[:10]) \
        if opts.base and not opts.files else ""
    print("include check: %d sources and %d headers compiled alone%s, %d failed"
          % (n_src, len(jobs) - n_src, what, len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
