#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks what a screen reader hears from quorvel through AT-SPI: the window is a frame, and
when arrow keys move the selection in one list (which moves every coupled list), focus events
come from that list alone. Run inside an accessibility bus with quorvel's window up on an X
display (scripts/a11y/a11y.sh sets both up); uses xdotool for the mouse and the keys.
Usage: a11y-focus.py [SECONDS_TO_WAIT_FOR_THE_WINDOW]
"""

import subprocess
import sys

import pyatspi
from gi.repository import GLib

from atspi_app import find_app

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)



def lists_of(obj, out):
    if obj.getRole() == pyatspi.ROLE_LIST:
        out.append(obj)
        return out
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            lists_of(child, out)
    return out


def main():
    app = find_app(float(sys.argv[1]) if len(sys.argv) > 1 else 10)
    if app is None:
        sys.exit("no quorvel window on the accessibility bus")
    window = app.getChildAtIndex(0)
    check(window.getRole() == pyatspi.ROLE_FRAME,
          "the window's role is frame (is %s)" % window.getRoleName())
    lists = lists_of(window, [])
    check(len(lists) >= 3, "%d lists found" % len(lists))
    if len(lists) < 3:
        return
    target = lists[2]

    heard = []

    def on_event(event):
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        source = event.source
        owner = source if source.getRole() == pyatspi.ROLE_LIST else source.parent
        heard.append((event.type, owner.name if owner is not None else "?"))

    pyatspi.Registry.registerEventListener(on_event, "focus:", "object:state-changed:focused")
    # A click on the list's first row, then two arrow keys: every list follows, only this
    # one has the keyboard focus.
    x, y, w, h = target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + 6), "click", "1"],
                   check=True)

    def keys():
        subprocess.run(["xdotool", "key", "--delay", "150", "Down", "Down"], check=True)
        return False

    GLib.timeout_add(500, keys)
    GLib.timeout_add(2500, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "focus:", "object:state-changed:focused")

    others = [h for h in heard if h[1] != target.name]
    check(any(h[1] == target.name for h in heard),
          "focus events from the list with the keyboard focus (%d heard)" % len(heard))
    check(not others, "no focus event from any other list (%s)"
          % (", ".join("%s from %r" % h for h in others) or "none"))


if __name__ == "__main__":
    main()
    print("%d check(s) failed" % len(failures) if failures else "all accessibility checks passed")
    sys.exit(1 if failures else 0)
