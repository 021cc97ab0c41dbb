#!/usr/bin/python3
"""The main window from outside, as a screen reader sees it.

   shell_e2e.py <halvanaRecorder>          the test (run under tests/support/run-xvfb.sh --atspi)
   shell_e2e.py --query <application>      one look at the bus: the application's tree as JSON
   shell_e2e.py --find <application> <role> <name>    that node's screen rectangle as JSON
   shell_e2e.py --press <application> <name> [<role>] runs the first action of that button (or node of
                                                      that role: "menu item")
   shell_e2e.py --states <application> <role> <name>  that node's states as JSON ("focused", "checked", ...)
   shell_e2e.py --focused <application>               the focused nodes as JSON (role, name)

Starts the program without argument in a temporary HOME against the demo portal, waits until
its window shows with its title and the bar and content areas are reachable by name. It plays
the last station on start (heard whole at the private sound server's sink as the demo's 440 Hz tone,
through one continuous recording of the sink's monitor, tests/support/continuity.py); the bar's Stop
silences it, and a click on a station's tile plays that station again, whole. Then it
switches to the broadcasts page with a click on the navigation bar's entry (found on the bus,
clicked with the pointer) and waits for that page's title and rows, then ends the window by
SIGTERM and the recorder it started by a byte to the recorder's socket.
pyatspi never reconnects, so every look at the bus runs in a fresh process.
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import shutil
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests/support"))

import continuity  # noqa: E402

# The names that must be on the bus (role, name); the window's title comes 1 s after start-up.
WANTED = [
    ("frame", "Halvana-Recorder"),
    (None, "Wiedergabe"),
    (None, "Navigation"),
    (None, "Inhalt"),
    ("push button", "Hilfe"),
    ("push button", "Angebote"),
    ("push button", "Play"),
    ("push button", "Stop"),
]

# The first page (restored: none stored) and the page the navigation click opens, each with its
# title and a row of the demo catalogue ("Quendels Fälle" airs on one of its stations every hour).
FIRST_PAGE = ["Sender - Halvana", "Sinusfunk Berlin 0"]
NAV_ENTRY = "Sendungen"
NEXT_PAGE = ["Sendungen - Halvana", "Quendels Fälle"]
# The demo station whose tile is clicked (the start-up station, whose tone is 440 Hz).
STATION = "Sinusfunk Hamburg 1"
TONE_HZ = 440.0
RATE = continuity.RATE
# The sink's monitor is recorded once, at a latency above the player's own (see tests/support/continuity.py),
# and the tone heard whole for this long from its first sound on.
LISTEN_LATENCY_MS = 1000
LISTEN_SECONDS = 3.0


def query(app_name):
    import pyatspi

    nodes = []

    def walk(node, depth):
        if node is None or depth > 40:
            return
        try:
            entry = {"role": node.getRoleName(), "name": node.name or ""}
            try:
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                entry["box"] = [box.x, box.y, box.width, box.height]
            except Exception:  # no component: nothing to click
                pass
            nodes.append(entry)
            for child in node:
                walk(child, depth + 1)
        except Exception:  # a node that went away while we looked
            return

    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == app_name:
            walk(app, 0)
            print(json.dumps(nodes))
            return 0
    print("[]")
    return 3


def find_node(app_name, match):
    import pyatspi

    def walk(node, depth):
        if node is None or depth > 40:
            return None
        try:
            if match(node):
                return node
            for child in node:
                hit = walk(child, depth + 1)
                if hit is not None:
                    return hit
        except Exception:  # a node that went away while we looked
            return None
        return None

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == app_name:
            return walk(app, 0)
    return None


def find(app_name, role, name):
    import pyatspi

    node = find_node(app_name, lambda n: n.name == name and n.getRoleName() == role)
    if node is None:
        print("{}")
        return 3
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print(json.dumps({"x": box.x, "y": box.y, "width": box.width, "height": box.height}))
    return 0


def press(app_name, name, role="push button"):
    node = find_node(app_name, lambda n: n.name == name and n.getRoleName() == role)
    if node is None:
        return 3
    node.queryAction().doAction(0)
    return 0


def state_names(node):
    return sorted(s.value_nick for s in node.getState().getStates())


def states(app_name, role, name):
    node = find_node(app_name, lambda n: n.name == name and n.getRoleName() == role)
    if node is None:
        print("[]")
        return 3
    print(json.dumps(state_names(node)))
    return 0


def focused(app_name):
    import pyatspi

    found = []

    def walk(node, depth):
        if node is None or depth > 40:
            return
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                found.append({"role": node.getRoleName(), "name": node.name or ""})
            for child in node:
                walk(child, depth + 1)
        except Exception:  # a node that went away while we looked
            return

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == app_name:
            walk(app, 0)
    print(json.dumps(found))
    return 0


def ask(*args):
    out = subprocess.run([sys.executable, os.path.abspath(__file__)] + list(args),
                         capture_output=True, text=True, timeout=60)
    return out.returncode, out.stdout


def hear_tone(rec, since, seconds):
    """Waits for the tone after frame since, then listens LISTEN_SECONDS from its first sound on: None when it
    played whole, else what was heard."""
    looks = []
    onset = continuity.find_tone(rec, TONE_HZ, since, seconds, on_look=lambda *look: looks.append(look[1:]))
    if onset is None:
        return "not heard (the last look: rms %.4f, %.1f Hz)" % (looks[-1] if looks else (0.0, 0.0))
    end = onset + int(LISTEN_SECONDS * RATE)
    if not rec.wait_frames(end, LISTEN_SECONDS + 30):
        return "heard, but the recording of the sink stopped"
    heard = continuity.continuity(rec.samples(onset, end))
    print("  heard from %.2f s into the recording: %s" % (onset / float(RATE), heard.summary()))
    return None if heard.whole() else "heard, but not whole: " + heard.summary()


def look(app_name):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--query", app_name],
                         capture_output=True, text=True, timeout=60)
    try:
        return json.loads(out.stdout or "[]")
    except ValueError:
        return []


def missing(nodes):
    have = {(n["role"], n["name"]) for n in nodes}
    names = {n["name"] for n in nodes}
    return [w for w in WANTED if (w not in have if w[0] else w[1] not in names)]


def named(nodes, names):
    """The names of the list that are not on the bus."""
    have = {n["name"] for n in nodes}
    return [name for name in names if name not in have]


def shown_labels(nodes, name):
    """The labels of that name with a size on screen."""
    return [n for n in nodes if n["name"] == name and n["role"] == "label"
            and n.get("box") and n["box"][2] > 0 and n["box"][3] > 0]


def shown_boxes(nodes, name):
    """The screen boxes of the labels of that name with a size."""
    return [tuple(n["box"]) for n in shown_labels(nodes, name)]


def steady(name):
    """A check over successive looks: the label is shown, at the place of the look before. The bar's
    entries move while it lays out a page's sub entries; a click on a place from the middle of that
    (a loaded machine draws it slowly) meets another entry or none."""
    seen = {}

    def check(nodes):
        boxes = shown_boxes(nodes, name)
        same = bool(boxes) and boxes == seen.get("boxes")
        seen["boxes"] = boxes
        return same
    return check


def click(node):
    """A left click in the middle of a node, then the pointer off the window's left bar."""
    x, y, w, h = node["box"]
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
    subprocess.run(["xdotool", "mousemove", "1500", "900"], check=True)


def wait_for(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.2)
    return check()


def wait_mapped(window, env, seconds=90):
    """Until the program's first window is mapped (or the program ended). Qt joins the accessibility
    bus only when the bus comes up after that window, and the first look at the bus starts it: a look
    before the window is mapped (a loaded machine maps it late) leaves the program off the bus."""
    def mapped():
        if window.poll() is not None:
            return True
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(window.pid)], env=env,
                             capture_output=True, text=True, timeout=30)
        return bool(out.stdout.split())
    return wait_for(mapped, seconds)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def private_env(work):
    """A throw-away home and runtime folder under work, and the environment that points there."""
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    os.chmod(runtime, 0o700)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        # Qt 5's bridge joins the bus without a screen reader asking.
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    })
    return env, runtime


def start_demo(env):
    """The demo portal on a free port, and whether it started; env then points the program at it."""
    demo = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/demo.py"), "--port", "0"],
                            stdout=subprocess.PIPE, text=True, env=env)
    port = demo.stdout.readline().strip()
    if port.isdigit():
        env["HALVANA_PORTAL_URL"] = "http://127.0.0.1:%s" % port
    return demo, port.isdigit()


def recorder_pids(data_home):
    """Every recorder the window started, from the recorder log under data_home."""
    pids = []
    log = os.path.join(data_home, "kalvoro-Player/interfaceOut/daemon.log")
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.search(r"kalvoro\.exe as daemon started - (\d+)", line)
                if m:
                    pids.append(int(m.group(1)))
    except OSError:
        pass
    return pids


def end_leftovers(window, data_home):
    """After a failure: the window first (it would start a new recorder), then every recorder it
    started that still runs, else one holds the test's output open until CTest's timeout."""
    if window is not None and window.poll() is None:
        window.kill()
        window.wait()
    for pid in recorder_pids(data_home):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if b"daemon" in args and alive(pid):
            os.kill(pid, signal.SIGKILL)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--query":
        return query(sys.argv[2])
    if len(sys.argv) == 5 and sys.argv[1] == "--find":
        return find(sys.argv[2], sys.argv[3], sys.argv[4])
    if len(sys.argv) in (4, 5) and sys.argv[1] == "--press":
        return press(*sys.argv[2:])
    if len(sys.argv) == 5 and sys.argv[1] == "--states":
        return states(*sys.argv[2:])
    if len(sys.argv) == 3 and sys.argv[1] == "--focused":
        return focused(sys.argv[2])
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="halvana-e2e-")
    demo = window = rec = None
    recorder = 0
    try:
        env, runtime = private_env(work)
        demo, started = start_demo(env)
        if not started:
            print("FAIL: the demo portal did not start", file=sys.stderr)
            return 1

        rec = continuity.MonitorRecording("halvana_test.monitor", LISTEN_LATENCY_MS, env=env).start()
        # The program first: Qt joins the bus only when it comes up after the first window.
        window = subprocess.Popen([program], env=env)
        app_name = os.path.basename(program)
        wait_mapped(window, env)
        nodes = []

        def complete():
            nonlocal nodes
            if window.poll() is not None:
                return True
            nodes = look(app_name)
            return not missing(nodes)

        wait_for(complete, 90)
        if window.poll() is not None:
            print("FAIL: the window ended early (%s)" % window.returncode, file=sys.stderr)
            return 1
        lost = missing(nodes)
        if lost:
            print("FAIL: not on the bus: %s\nseen: %s" % (lost, json.dumps(nodes)), file=sys.stderr)
            return 1
        print("window on the bus: %d nodes" % len(nodes))

        # The last station plays on start; Stop silences it; a click on its tile plays it again.
        failed = hear_tone(rec, 0, 60)
        if failed:
            print("FAIL: the last station on start: %s" % failed, file=sys.stderr)
            return 1
        print("start-up station heard whole")
        since = rec.frames()
        if ask("--press", app_name, "Stop")[0] != 0:
            print("FAIL: no Stop button on the bus", file=sys.stderr)
            return 1
        if continuity.find_silence(rec, since, 20) is None:
            print("FAIL: Stop did not silence the sink (rms of the last second %.4f)"
                  % continuity.rms(rec.samples(rec.frames() - RATE)), file=sys.stderr)
            return 1
        tile = {}

        def tile_shown():
            nonlocal tile
            for role in ("list item", "table cell"):
                rc, out = ask("--find", app_name, role, STATION)
                if rc == 0:
                    tile = json.loads(out)
                    return tile.get("width", 0) > 0
            return False

        if not wait_for(tile_shown, 60):
            print("FAIL: no tile named %r on the bus" % STATION, file=sys.stderr)
            return 1
        x = tile["x"] + tile["width"] // 2
        y = tile["y"] + tile["height"] // 2
        since = rec.frames()
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, env=env)
        failed = hear_tone(rec, since, 60)
        if failed:
            print("FAIL: the clicked station: %s" % failed, file=sys.stderr)
            return 1
        print("clicked station heard whole")

        # The restored first page, then another one chosen on the navigation bar.
        def page_shown(names):
            def check():
                nonlocal nodes
                if window.poll() is not None:
                    return True
                nodes = look(app_name)
                return not named(nodes, names)
            return check

        for names, entry in ((FIRST_PAGE, NAV_ENTRY), (NEXT_PAGE, None)):
            wait_for(page_shown(names), 60)
            if entry and window.poll() is None:
                settled = steady(entry)

                def settled_look():
                    nonlocal nodes
                    nodes = look(app_name)
                    return settled(nodes)
                wait_for(settled_look, 30)
            if window.poll() is not None:
                print("FAIL: the window ended early (%s)" % window.returncode, file=sys.stderr)
                return 1
            lost = named(nodes, names)
            if lost:
                print("FAIL: page not shown, missing %s\nseen: %s" % (lost, json.dumps(nodes)), file=sys.stderr)
                return 1
            print("page shown: %s" % names[0])
            if entry:
                targets = shown_labels(nodes, entry)
                if not targets:
                    print("FAIL: no navigation entry %r to click\nseen: %s" % (entry, json.dumps(nodes)),
                          file=sys.stderr)
                    return 1
                click(targets[0])

        recorder = (recorder_pids(env["XDG_DATA_HOME"]) or [0])[-1]
        if not recorder or not alive(recorder):
            print("FAIL: the window did not start a recorder", file=sys.stderr)
            return 1

        window.send_signal(signal.SIGTERM)
        try:
            rc = window.wait(30)
        except subprocess.TimeoutExpired:
            print("FAIL: the window did not end on SIGTERM", file=sys.stderr)
            return 1
        if rc != 0:
            print("FAIL: the window ended with %d" % rc, file=sys.stderr)
            return 1
        window = None

        with socket.socket(socket.AF_UNIX) as s:
            s.connect(os.path.join(runtime, "kalvoro-Zurovo4DaemonHalvana"))
            s.sendall(b"x")
        if not wait_for(lambda: not alive(recorder), 30):
            print("FAIL: the recorder did not end", file=sys.stderr)
            return 1
        recorder = 0
        print("PASS: window and recorder ended")
        return 0
    finally:
        if rec is not None:
            rec.stop()
        end_leftovers(window, os.path.join(work, "home", ".local/share"))
        if demo is not None:
            demo.terminate()
            try:
                demo.wait(20)
            except subprocess.TimeoutExpired:
                demo.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
