#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks what a screen reader finds of quorvel through AT-SPI outside the finished state:
  running  - during a long run, Break is pressed by Esc (its key binding says so);
  warning  - with one file name, the warning is up and the main window, never shown, is
             nowhere showing behind it.
Run inside an accessibility bus with quorvel up on an X display (scripts/a11y/a11y.sh sets both up).
Usage: a11y-states.py running|warning [SECONDS_TO_WAIT]
"""

import sys
import time

import pyatspi

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def quorvel_apps():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    return [a for a in apps if a is not None and a.name == "quorvel"]


def children(obj):
    return [c for c in (obj.getChildAtIndex(i) for i in range(obj.childCount)) if c is not None]


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def wait_for(find, wait):
    deadline = time.time() + wait
    while True:
        found = find()
        if found is not None or time.time() > deadline:
            return found
        time.sleep(0.2)


def running(wait):
    def break_button():
        for app in quorvel_apps():
            for top in children(app):
                for child in children(top):
                    if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name == "Break":
                        return child
        return None

    button = wait_for(break_button, wait)
    check(button is not None, "the window's Break button found")
    if button is None:
        return
    check(button.getState().contains(pyatspi.STATE_ENABLED), "Break is enabled during the run")
    try:
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        keys = action.getKeyBinding(names.index("Press")) if "Press" in names else None
    except NotImplementedError:
        keys = None
    check(keys == "Esc", "Break is pressed by Esc (key binding %r)" % keys)


def warning(wait):
    def alert():
        for app in quorvel_apps():
            for top in children(app):
                if top.getRole() == pyatspi.ROLE_ALERT and showing(top):
                    return top
        return None

    box = wait_for(alert, wait)
    check(box is not None and box.name == "Ostrzeżenie",
          "the warning is up (%r)" % (box.name if box is not None else None))
    frames = [top for app in quorvel_apps() for top in children(app)
              if top.getRole() == pyatspi.ROLE_FRAME and showing(top)]
    check(not frames, "no window showing behind it (%s)"
          % (", ".join(repr(f.name) for f in frames) or "none"))


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("running", "warning"):
        sys.exit(__doc__)
    wait = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    (running if sys.argv[1] == "running" else warning)(wait)


if __name__ == "__main__":
    main()
    print("%d check(s) failed" % len(failures) if failures else "all accessibility checks passed")
    sys.exit(1 if failures else 0)
