#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks what a screen reader hears from quorvel through AT-SPI once a comparison has finished:
the window is a frame; each list is labelled by its caption label, which is the label for it;
OK tells Enter and Esc as its keys; Tab into a list tells one focus, the list's; and when arrow
keys move the selection in one list (which moves every coupled list), focus events come from
that list alone. Run inside an accessibility bus with quorvel's window up on an X display
(scripts/a11y/a11y.sh sets both up); uses xdotool for the mouse and the keys.
Usage: a11y-focus.py [SECONDS_TO_WAIT_FOR_THE_WINDOW]
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_app import find_app

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)



def relation_targets(obj, kind):
    """The objects obj names in its relations of kind."""
    out = []
    for rel in obj.getRelationSet():
        if rel.getRelationType() == kind:
            out += [rel.getTarget(i) for i in range(rel.getNTargets())]
    return out


def press_keys(obj):
    """The key binding of obj's Press action; None when it has no such action."""
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return None
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.getKeyBinding(i)
    return None


def child_named(obj, role, name):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None and child.getRole() == role and child.name == name:
            return child
    return None


def focus_gained(keys):
    """Presses keys (xdotool key names) and returns the objects that told a focus gain, as
    (role name, name), in order."""
    heard = []

    def on_event(event):
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        heard.append((event.source.getRoleName(), event.source.name))

    pyatspi.Registry.registerEventListener(on_event, "focus:", "object:state-changed:focused")

    def press():
        subprocess.run(["xdotool", "key", "--delay", "150"] + keys, check=True)
        return False

    GLib.timeout_add(300, press)
    GLib.timeout_add(1500, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "focus:", "object:state-changed:focused")
    return heard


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
    # Each list is labelled by its caption label, and that label is the label for it.
    for lst in lists:
        labels = relation_targets(lst, pyatspi.RELATION_LABELLED_BY)
        check(len(labels) == 1 and labels[0].getRole() == pyatspi.ROLE_LABEL
              and labels[0].name == lst.name,
              "list %r labelled by its caption label (%s)"
              % (lst.name, ", ".join("%s %r" % (l.getRoleName(), l.name) for l in labels)
                 or "none"))
        back = relation_targets(labels[0], pyatspi.RELATION_LABEL_FOR) if labels else []
        check(len(back) == 1 and back[0].getRole() == pyatspi.ROLE_LIST
              and back[0].name == lst.name, "its caption label is the label for it")

    # OK, which has the focus once Break is greyed, says the keys that press it.
    ok = child_named(window, pyatspi.ROLE_PUSH_BUTTON, "OK")
    keys = press_keys(ok) if ok is not None else None
    check(keys is not None and "Enter" in keys.split(";") and "Esc" in keys.split(";"),
          "OK is pressed by Enter and Esc (key binding %r)" % keys)

    # Tab from OK into the offset list, then into the first file's: each entry tells one
    # focus, the list's, not its row's as well.
    wid = subprocess.run(["xdotool", "search", "--name", "^Quorvel v\\.1\\.1$"],
                         capture_output=True, text=True, check=False).stdout.split()
    if wid:
        subprocess.run(["xdotool", "windowfocus", "--sync", wid[0]], check=False)
    time.sleep(0.5)
    check(ok is not None and ok.getState().contains(pyatspi.STATE_FOCUSED),
          "OK has the focus in the finished state")
    for lst in lists[:2]:
        heard = focus_gained(["Tab"])
        check(bool(heard) and set(heard) == {("list", lst.name)},
              "Tab into list %r tells one focus, the list's (%s)"
              % (lst.name, ", ".join("%s %r" % h for h in heard) or "none"))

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
