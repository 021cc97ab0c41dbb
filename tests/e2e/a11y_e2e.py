#!/usr/bin/python3
"""What a listener who cannot see the screen, and a desktop's task bar, learn of the window.

   a11y_e2e.py <halvanaRecorder>      (run under tests/support/run-xvfb.sh --atspi)

Starts the program without argument in a temporary HOME against the demo portal, then:
- the window's _NET_WM_ICON (read with xprop) holds the application icon in every size the
  bundle renders, 16 and 32 pixels among them, each with visible pixels;
- the stream title of the station that plays on start, read from the stream itself, is on the
  accessibility bus as a label (the player bar's lower line), and no button shown then is unnamed;
- a station's row menu (opened with the pointer's right button on its tile) is on the bus as a popup
  menu of menu items; its "Details", pressed by its action on the bus, opens the station's pane, whose
  buttons are push buttons, and its close button closes it;
- without the mouse: Tab brings the keyboard to the list and Home to its first tile, whose menu
  control is on the bus as a push button named after the tile; the context-menu key opens that
  tile's menu (one menu, the pointer far away), whose "Details" pressed on the bus opens that
  station's pane; the menu control pressed on the bus opens the same menu, and Esc closes it;
- the keyboard alone: the menu key's menu has its first entry focused on the bus, Down, Down focus
  "Details", Return opens the pane, Tab focuses one of its buttons, Esc closes it and the tile has the
  keyboard again;
- Mute is a push button of that name, checked after a press on the bus and unchecked after the next;
- on the empty planned-recordings page (chosen on the navigation bar with the pointer) the
  first help is on the bus as a heading "Erste Schritte" and its paragraphs, inside the window;
- the bar's record button, pressed by its name on the bus, records the station that plays into
  a file that grows, and pressed again by the same name (so it is still a push button of that
  name while it records) ends that recording as finished.
Ends the window by SIGTERM and the recorder it started by a byte to the recorder's socket.
The bus helpers are shell_e2e.py's; every look at the bus is a fresh process.
"""
import json
import os
import re
import signal
import socket
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import shell_e2e as bus  # noqa: E402

TITLE = "Halvana-Recorder"
# Every size the bundle renders (Resources/Images/manifest.txt), 16 and 32 px among them.
ICON_SIZES = (16, 32, 48, 128, 256, 512)
NAV_MAIN = "Aufnahmen"
NAV_SUB = "geplante Aufnahmen"
HELP_HEADING = "Erste Schritte"
HELP_FIRST = "In Geplante Aufnahmen siehst du alle Sendungen, die in Zukunft aufgenommen werden sollen."
RECORD = "Rec"
# The row menu's station (on the first page) and the entries its menu has.
MENU_STATION = "Sinusfunk Berlin 0"
MENU_ITEMS = ("Anhoeren", "Favoriten+", "Details", "Aufnehmen", "Homepage")
# What every station's menu offers (the favourite entry says which way it goes).
STATION_ITEMS = ("Anhoeren", "Details", "Aufnehmen", "Homepage")
MUTE = "Mute"
# Where the pointer rests, off the window, while the keyboard works.
AWAY = ("1590", "990")
RUNNING, FINISHED = 1, 2


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    return 1


def icon_images(window_id):
    """The (width, height, visible pixels) of each image in a window's _NET_WM_ICON."""
    # Read whole: xprop's own limit (250 kB) ends within the 256 px image.
    out = subprocess.run(["xprop", "-len", str(64 << 20), "-id", window_id, "-f", "_NET_WM_ICON", "32c", " = $0+",
                          "_NET_WM_ICON"],
                         capture_output=True, text=True, timeout=60)
    m = re.search(r"=\s*(.*)", out.stdout, re.S)
    if out.returncode != 0 or not m:
        return []
    try:
        values = [int(v) for v in m.group(1).replace("\n", " ").split(",") if v.strip()]
    except ValueError:  # "not found." and the like
        return []
    images = []
    i = 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        pixels = values[i + 2:i + 2 + w * h]
        if w <= 0 or h <= 0 or len(pixels) != w * h:
            break
        images.append((w, h, sum(1 for p in pixels if p >> 24)))
        i += 2 + w * h
    return images


def window_ids(pid):
    """The program's X windows (the main window and Qt's unmapped helpers, which carry no icon)."""
    out = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True, timeout=30)
    return out.stdout.split()


def portal_post(base, body):
    req = urllib.request.Request(base + "/interfaces/kalvoro_mobile_interface.json",
                                 data=json.dumps(body).encode("utf-8"),
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read().decode("utf-8"))


def stream_urls(value):
    """Every "url" below a reply's "orig_streams"."""
    found = []
    if isinstance(value, dict):
        for key, v in value.items():
            if key == "url" and isinstance(v, str):
                found.append(v)
            else:
                found += stream_urls(v)
    elif isinstance(value, list):
        for v in value:
            found += stream_urls(v)
    return found


def first_title(url):
    """The first non-empty StreamTitle a stream sends, as the program reads it (UTF-8, else Latin-1)."""
    req = urllib.request.Request(url, headers={"Icy-MetaData": "1"})
    with urllib.request.urlopen(req, timeout=10) as r:
        interval = int(r.headers.get("icy-metaint") or 0)
        if interval <= 0:
            return None
        for _ in range(20):
            r.read(interval)
            length = r.read(1)
            if not length:
                return None
            block = r.read(length[0] * 16).split(b"\0", 1)[0]
            m = re.search(rb"StreamTitle='(.*?)';", block, re.S)
            if m and m.group(1):
                raw = m.group(1)
                try:
                    return raw.decode("utf-8")
                except UnicodeDecodeError:
                    return raw.decode("latin-1")
    return None


def playing_titles(base):
    """The stream titles of the station whose details the program asked for last."""
    with urllib.request.urlopen(base + "/_sim/requests?action=getStationDetailRaw", timeout=10) as r:
        asked = json.loads(r.read().decode("utf-8"))
    titles = set()
    for record in asked[-1:]:
        body = dict(record.get("json") or {})
        for url in stream_urls(portal_post(base, body).get("orig_streams")):
            try:
                title = first_title(url)
            except OSError:
                continue
            if title:
                titles.add(title)
    return titles


def live_recording(data_home):
    """(status, [(file, size)]) of the newest recording row, or None while there is none."""
    database = os.path.join(data_home, "kalvoro-Player", "halvana_db.db")
    if not os.path.exists(database):
        return None
    try:
        db = sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=5)
        try:
            row = db.execute("select id, status from localRecordings order by id desc limit 1").fetchone()
            if row is None:
                return None
            files = [r[0] for r in db.execute("select filename from localRecording_files "
                                              "where localRecordingId = ? order by index_nr", (row[0],))]
        finally:
            db.close()
    except sqlite3.Error:
        return None
    return row[1], [(f, os.path.getsize(f) if os.path.exists(f) else -1) for f in files]


def key(env, *keys):
    subprocess.run(["xdotool", "key", "--delay", "100"] + list(keys), check=True, env=env, timeout=30)


def states_of(app_name, role, name):
    rc, out = bus.ask("--states", app_name, role, name)
    try:
        return set(json.loads(out or "[]")) if rc == 0 else None
    except ValueError:
        return None


def focused_nodes(app_name):
    try:
        return json.loads(bus.ask("--focused", app_name)[1] or "[]")
    except ValueError:
        return []


def inside(box, frame):
    x, y, w, h = box
    fx, fy, fw, fh = frame
    return w > 0 and h > 0 and x >= fx and y >= fy and x + w <= fx + fw and y + h <= fy + fh


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = sys.argv[1]
    app_name = os.path.basename(program)
    work = tempfile.mkdtemp(prefix="halvana-a11y-")
    demo = window = None
    recorder = 0
    try:
        env, runtime = bus.private_env(work)
        demo, started = bus.start_demo(env)
        if not started:
            return fail("the demo portal did not start")
        base = env["HALVANA_PORTAL_URL"]
        window = subprocess.Popen([program], env=env)
        bus.wait_mapped(window, env)

        nodes = []

        def on_bus(check):
            def look():
                nonlocal nodes
                if window.poll() is not None:
                    return True
                nodes = bus.look(app_name)
                return check(nodes)
            return look

        def has(role, name):
            return lambda ns: any(n["role"] == role and n["name"] == name for n in ns)

        bus.wait_for(on_bus(has("frame", TITLE)), 90)
        if window.poll() is not None:
            return fail("the window ended early (%s)" % window.returncode)
        if not has("frame", TITLE)(nodes):
            return fail("no frame %r on the bus\nseen: %s" % (TITLE, json.dumps(nodes)))
        frame = next(n["box"] for n in nodes if n["role"] == "frame" and n["name"] == TITLE)
        print("window on the bus: %s" % frame)

        # The task bar's icon: every size the program brings, none of them blank.
        ids = window_ids(window.pid)
        if not ids:
            return fail("no X window of the program")
        images = []
        for wid in ids:
            images = icon_images(wid)
            if images:
                break
        sizes = {(w, h) for w, h, _ in images}
        lost = [s for s in ICON_SIZES if (s, s) not in sizes]
        if lost:
            return fail("_NET_WM_ICON lacks the sizes %s (has %s)" % (lost, sorted(sizes)))
        blank = [(w, h) for w, h, visible in images if visible == 0]
        if blank:
            return fail("_NET_WM_ICON images without a visible pixel: %s" % blank)
        print("window icon sizes: %s" % sorted(sizes))

        # The title of what plays on start, as the stream sends it, is what a screen reader reads.
        titles = set()

        def title_known():
            nonlocal titles
            try:
                titles = playing_titles(base)
            except (OSError, ValueError):
                titles = set()
            return bool(titles)

        if not bus.wait_for(title_known, 60):
            return fail("the station that plays on start sends no stream title")
        bus.wait_for(on_bus(lambda ns: any(n["role"] == "label" and n["name"] in titles for n in ns)), 60)
        if not any(n["role"] == "label" and n["name"] in titles for n in nodes):
            return fail("the stream title %s is not on the bus\nseen: %s" % (sorted(titles), json.dumps(nodes)))
        print("stream title on the bus: %s" % sorted(titles))
        # Every button shown so far is named: a reader can neither find nor tell apart the others.
        unnamed = [n for n in nodes if n["role"] in ("push button", "toggle button", "check box") and not n["name"]]
        if unnamed:
            return fail("buttons without a name on the bus: %s" % json.dumps(unnamed))

        # A screen reader presses a row menu's entry by its action: "Details" opens the station's pane.
        def tile_of(ns):
            for n in ns:
                if n["role"] in ("list item", "table cell") and n["name"] == MENU_STATION and n.get("box") \
                        and n["box"][2] > 0 and n["box"][3] > 0:
                    return n
            return None

        bus.wait_for(on_bus(lambda ns: tile_of(ns) is not None), 60)
        station_tile = tile_of(nodes)
        if not station_tile:
            return fail("no tile %r on the bus\nseen: %s" % (MENU_STATION, json.dumps(nodes)))
        x, y, w, h = station_tile["box"]
        # The menu opens under the pointer and stays while the pointer is over it.
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3"], check=True)

        def menu_open(ns):
            return has("popup menu", "Menü")(ns) and all(has("menu item", item)(ns) for item in MENU_ITEMS)

        bus.wait_for(on_bus(menu_open), 30)
        if not menu_open(nodes):
            return fail("no row menu with the menu items %s on the bus\nseen: %s" % (MENU_ITEMS, json.dumps(nodes)))
        if bus.ask("--press", app_name, "Details", "menu item")[0] != 0:
            return fail("the menu item 'Details' has gone before its press")
        subprocess.run(["xdotool", "mousemove", "1500", "900"], check=True)

        def pane_open(ns):
            return has("push button", "Schliessen")(ns) and has("push button", "Anhoeren")(ns) \
                and not any(n["role"] == "menu item" for n in ns)

        bus.wait_for(on_bus(pane_open), 60)
        if not pane_open(nodes):
            return fail("pressing 'Details' opened no station pane (with its buttons and no menu left)\nseen: %s"
                        % json.dumps(nodes))
        print("row menu on the bus: %s; 'Details' pressed by its action opened the pane" % ", ".join(MENU_ITEMS))
        if bus.ask("--press", app_name, "Schliessen")[0] != 0:
            return fail("no push button 'Schliessen' to close the pane")
        bus.wait_for(on_bus(lambda ns: not has("push button", "Schliessen")(ns)), 30)
        if has("push button", "Schliessen")(nodes):
            return fail("the pane did not close")

        # Without the mouse: the keyboard opens the first tile's menu and a screen reader presses
        # "Details" in it; the tile's menu control opens the same menu.
        subprocess.run(["xdotool", "mousemove"] + list(AWAY), check=True)
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(window.pid)], env=env,
                               capture_output=True, text=True, timeout=30).stdout.split()
        if not shown:
            return fail("no visible window of the program to give the keyboard to")
        subprocess.run(["xdotool", "windowfocus", "--sync", shown[0]], check=True, env=env, timeout=30)

        def current_tile():
            """The current tile's name while no widget but the list's current tile counts as focused
            (Qt calls the current tile focused whatever has the keyboard), else None."""
            found = focused_nodes(app_name)
            tiles = [n["name"] for n in found if n["role"] in ("list item", "table cell")]
            return tiles[0] if len(tiles) == 1 and len(found) == 1 else None

        def list_has_keyboard():
            """End moves the current tile only while the list has the keyboard (the filter tree before
            it shows no focus on the bus either); Home then brings back the first tile."""
            before = current_tile()
            if before is None:
                return False
            key(env, "End")
            if not bus.wait_for(lambda: current_tile() not in (None, before), 5):
                return False
            last = current_tile()
            key(env, "Home")
            return bus.wait_for(lambda: current_tile() not in (None, last), 30)

        for _ in range(80):
            key(env, "Tab")
            if list_has_keyboard():
                break
        else:
            return fail("Tab never brought the keyboard to the list\nfocused: %s" % json.dumps(focused_nodes(app_name)))
        tile = current_tile()
        control = "Menü: " + tile
        bus.wait_for(on_bus(has("push button", control)), 30)
        if not has("push button", control)(nodes):
            return fail("no menu control %r on the bus\nseen: %s" % (control, json.dumps(nodes)))
        if has("label", tile)(nodes):
            return fail("a label %r before the pane was asked for" % tile)

        def menu_for_tile(ns):
            return has("popup menu", "Menü")(ns) and all(has("menu item", item)(ns) for item in STATION_ITEMS)

        key(env, "Menu")
        bus.wait_for(on_bus(menu_for_tile), 30)
        if not menu_for_tile(nodes):
            return fail("the context-menu key opened no row menu %s\nseen: %s" % (STATION_ITEMS, json.dumps(nodes)))
        menus = sum(1 for n in nodes if n["role"] == "popup menu" and n["name"] == "Menü")
        if menus != 1:
            return fail("the context-menu key opened %d menus" % menus)
        if bus.ask("--press", app_name, "Details", "menu item")[0] != 0:
            return fail("the menu item 'Details' of the keyboard's menu has gone before its press")

        def tile_pane_open(ns):
            return pane_open(ns) and has("label", tile)(ns)

        bus.wait_for(on_bus(tile_pane_open), 60)
        if not tile_pane_open(nodes):
            return fail("'Details' of the keyboard's menu opened no pane of %r\nseen: %s" % (tile, json.dumps(nodes)))
        print("context-menu key opened the menu of %r; 'Details' pressed on the bus opened its pane" % tile)
        if bus.ask("--press", app_name, "Schliessen")[0] != 0:
            return fail("no push button 'Schliessen' to close the pane")
        bus.wait_for(on_bus(lambda ns: not has("push button", "Schliessen")(ns)), 30)

        if bus.ask("--press", app_name, control)[0] != 0:
            return fail("the menu control %r has gone before its press\nseen: %s"
                        % (control, json.dumps(bus.look(app_name))))
        bus.wait_for(on_bus(menu_for_tile), 30)
        if not menu_for_tile(nodes):
            return fail("pressing %r opened no row menu\nseen: %s" % (control, json.dumps(nodes)))
        key(env, "Escape")
        bus.wait_for(on_bus(lambda ns: not any(n["role"] == "menu item" for n in ns)), 30)
        if any(n["role"] == "menu item" for n in nodes):
            return fail("Esc left the menu open\nseen: %s" % json.dumps(nodes))
        print("the menu control %r opened the same menu; Esc closed it" % control)

        # The keyboard alone: the menu key's menu has the focus on its first entry, Down moves it, the
        # focused entry is focused on the bus, Return chooses it, Tab reaches the pane's buttons and
        # Esc gives the focus back to the tile.
        def focused_item(role, name):
            return lambda: any(n["role"] == role and n["name"] == name for n in focused_nodes(app_name))

        key(env, "Menu")
        if not bus.wait_for(focused_item("menu item", STATION_ITEMS[0]), 30):
            return fail("the menu key's menu has no focused entry %r\nfocused: %s"
                        % (STATION_ITEMS[0], json.dumps(focused_nodes(app_name))))
        key(env, "Down", "Down")
        if not bus.wait_for(focused_item("menu item", "Details"), 30):
            return fail("Down, Down did not bring the focus to 'Details'\nfocused: %s"
                        % json.dumps(focused_nodes(app_name)))
        if current_tile() is not None:
            return fail("the tile kept the keyboard beside the menu")
        key(env, "Return")
        bus.wait_for(on_bus(tile_pane_open), 60)
        if not tile_pane_open(nodes):
            return fail("Return on 'Details' opened no pane of %r\nseen: %s" % (tile, json.dumps(nodes)))
        pane_buttons = {n["name"] for n in nodes if n["role"] == "push button" and n["name"] in STATION_ITEMS}

        def pane_button_focused():
            return any(n["role"] == "push button" and n["name"] in pane_buttons for n in focused_nodes(app_name))

        key(env, "Tab")
        if not pane_buttons or not bus.wait_for(pane_button_focused, 30):
            return fail("Tab reached none of the pane's buttons %s\nfocused: %s"
                        % (sorted(pane_buttons), json.dumps(focused_nodes(app_name))))
        key(env, "Escape")
        bus.wait_for(on_bus(lambda ns: not has("push button", "Schliessen")(ns)), 30)
        if has("push button", "Schliessen")(nodes):
            return fail("Esc left the pane open")
        if not bus.wait_for(lambda: current_tile() == tile, 30):
            return fail("after Esc the tile %r has not the keyboard\nfocused: %s"
                        % (tile, json.dumps(focused_nodes(app_name))))
        print("keyboard alone: menu key, Down to 'Details' (focused on the bus), Return, Tab to a pane button, "
              "Esc: the tile %r has the keyboard again" % tile)

        # Mute says whether the sound is muted.
        before = states_of(app_name, "push button", MUTE)
        if before is None or "checked" in before:
            return fail("Mute before a press: %s (a push button, not checked)" % before)
        for expect_checked in (True, False):
            if bus.ask("--press", app_name, MUTE)[0] != 0:
                return fail("no push button %r to press" % MUTE)
            seen = {}

            def mute_state():
                seen["states"] = states_of(app_name, "push button", MUTE) or set()
                return ("checked" in seen["states"]) == expect_checked
            if not bus.wait_for(mute_state, 30):
                return fail("Mute after a press: %s (checked expected: %s)" % (sorted(seen["states"]), expect_checked))
        print("Mute: a push button, checked after a press, unchecked after the next")

        # The empty planned-recordings page shows its first help to screen readers as well.
        for entry in (NAV_MAIN, NAV_SUB):
            bus.wait_for(on_bus(bus.steady(entry)), 30)
            targets = bus.shown_labels(nodes, entry)
            if not targets:
                return fail("no navigation entry %r to click\nseen: %s" % (entry, json.dumps(nodes)))
            bus.click(targets[0])
        bus.wait_for(on_bus(lambda ns: has("heading", HELP_HEADING)(ns) and has("paragraph", HELP_FIRST)(ns)), 60)
        if not (has("heading", HELP_HEADING)(nodes) and has("paragraph", HELP_FIRST)(nodes)):
            return fail("no first help on the bus\nseen: %s" % json.dumps(nodes))
        help_nodes = [n for n in nodes if n["role"] in ("heading", "paragraph") and n.get("box")]
        cut = [n for n in help_nodes if not inside(n["box"], frame)]
        if cut:
            return fail("first help outside the window %s: %s" % (frame, json.dumps(cut)))
        print("first help on the bus: %d paragraphs" % sum(1 for n in help_nodes if n["role"] == "paragraph"))

        # A screen reader starts a live recording of what plays by the record button's name and
        # stops it by the same name: the button stays a push button of that name while it records.
        data_home = env["XDG_DATA_HOME"]
        if live_recording(data_home) is not None:
            return fail("a recording row before the record button was pressed: %s" % (live_recording(data_home),))
        if bus.ask("--press", app_name, RECORD)[0] != 0:
            return fail("no push button %r on the bus to start a recording" % RECORD)
        sizes = []

        def growing():
            now = live_recording(data_home)
            if not now or now[0] != RUNNING or len(now[1]) != 1 or now[1][0][1] <= 0:
                return False
            sizes.append(now[1][0][1])
            return len(sizes) > 1 and sizes[-1] > sizes[0]

        if not bus.wait_for(growing, 60):
            return fail("no running recording with a growing file after the press: %s" % (live_recording(data_home),))
        print("recording runs: %s" % (live_recording(data_home),))
        if bus.ask("--press", app_name, RECORD)[0] != 0:
            return fail("the push button %r left the bus while it records\nseen: %s"
                        % (RECORD, json.dumps(bus.look(app_name))))
        if not bus.wait_for(lambda: (live_recording(data_home) or (0,))[0] == FINISHED, 30):
            return fail("the second press did not end the recording: %s" % (live_recording(data_home),))
        bus.wait_for(on_bus(has("push button", RECORD)), 30)
        if not has("push button", RECORD)(nodes):
            return fail("no push button %r on the bus after the stop" % RECORD)
        print("recording stopped by the same name: %s" % (live_recording(data_home),))

        recorder = (bus.recorder_pids(env["XDG_DATA_HOME"]) or [0])[-1]
        window.send_signal(signal.SIGTERM)
        try:
            rc = window.wait(30)
        except subprocess.TimeoutExpired:
            return fail("the window did not end on SIGTERM")
        window = None
        if rc != 0:
            return fail("the window ended with %d" % rc)
        if recorder and bus.alive(recorder):
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(os.path.join(runtime, "kalvoro-Zurovo4DaemonHalvana"))
                s.sendall(b"x")
            if not bus.wait_for(lambda: not bus.alive(recorder), 30):
                return fail("the recorder did not end")
        recorder = 0
        print("PASS")
        return 0
    finally:
        bus.end_leftovers(window, os.path.join(work, "home", ".local/share"))
        if demo is not None:
            demo.terminate()
            try:
                demo.wait(20)
            except subprocess.TimeoutExpired:
                demo.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
