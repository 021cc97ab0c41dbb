#!/usr/bin/python3
# Lists the names of the buttons that an application shows on the accessibility bus.
#   atspi_buttons.py <application name> [<name that must be there>...]
# Exit 0 when every given name was found, 1 when some are missing, 3 when the application
# is not (yet) on the bus. pyatspi never reconnects: run a fresh process for every query.
import sys

import pyatspi

# A checkable push button comes out as a toggle button or a check box.
BUTTON_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX}


def walk(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        if node.getRole() in BUTTON_ROLES:
            found.add(node.name)
        for child in node:
            walk(child, found, depth + 1)
    except Exception:  # a node that went away while we looked
        return


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    app_name, wanted = sys.argv[1], sys.argv[2:]
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == app_name:
            found = set()
            walk(app, found)
            for name in sorted(found):
                print(name)
            missing = [n for n in wanted if n not in found]
            for name in missing:
                print("missing: " + name, file=sys.stderr)
            return 1 if missing else 0
    print("application %s is not on the bus" % app_name, file=sys.stderr)
    return 3


if __name__ == "__main__":
    sys.exit(main())
