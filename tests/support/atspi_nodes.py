#!/usr/bin/python3
"""Checks the nodes an application shows on the accessibility bus by role and name.
  atspi_nodes.py <application name> <role>=<name>... [!<role>=<name>...]
A "role=name" must be there, a "!role=name" must not (roles as the bus names them: "label",
"heading", "paragraph", "link", ...). Exit 0 when all hold, 1 when some do not (the nodes seen
go to stdout), 3 when the application is not (yet) on the bus.
pyatspi never reconnects: run a fresh process for every query."""
import sys

import pyatspi


def walk(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        found.add((node.getRoleName(), node.name or ""))
        for child in node:
            walk(child, found, depth + 1)
    except Exception:  # a node that went away while we looked
        return


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    app_name, checks = sys.argv[1], sys.argv[2:]
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == app_name:
            found = set()
            walk(app, found)
            failed = []
            for check in checks:
                absent = check.startswith("!")
                role, _, name = check.lstrip("!").partition("=")
                if ((role, name) in found) == absent:
                    failed.append(check)
            for role, name in sorted(found):
                print("%s=%s" % (role, name))
            for check in failed:
                print("failed: " + check, file=sys.stderr)
            return 1 if failed else 0
    print("application %s is not on the bus" % app_name, file=sys.stderr)
    return 3


if __name__ == "__main__":
    sys.exit(main())
