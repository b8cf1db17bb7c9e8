#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints quorvel's window as a screen reader sees it through AT-SPI: role, name, description,
relations and the keys of a button's press of every object, indented by depth. Lists print
their first rows only.
Run inside an accessibility bus (scripts/a11y/a11y.sh sets one up).
Usage: a11y-tree.py [SECONDS_TO_WAIT_FOR_THE_WINDOW]
"""

import sys

import pyatspi

from atspi_app import find_app

ROWS_SHOWN = 3


def describe(obj):
    text = "[%s] %r" % (obj.getRoleName(), obj.name)
    if obj.description:
        text += " description=%r" % obj.description
    for rel in obj.getRelationSet():
        targets = [rel.getTarget(i).name for i in range(rel.getNTargets())]
        kind = pyatspi.relationToString(rel.getRelationType()) if hasattr(
            pyatspi, "relationToString") else str(rel.getRelationType())
        text += " %s=%r" % (kind.lower(), targets)
    if obj.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        try:
            action = obj.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press" and action.getKeyBinding(i):
                    text += " keys=%r" % action.getKeyBinding(i)
        except NotImplementedError:
            pass
    return text


def walk(obj, depth):
    print("  " * depth + describe(obj))
    count = obj.childCount
    role = obj.getRole()
    for i in range(count):
        if role in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE) and i >= ROWS_SHOWN:
            print("  " * (depth + 1) + "... %d children in all" % count)
            break
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)


def main():
    app = find_app(float(sys.argv[1]) if len(sys.argv) > 1 else 10)
    if app is None:
        sys.exit("no quorvel window on the accessibility bus")
    walk(app, 0)


if __name__ == "__main__":
    main()
