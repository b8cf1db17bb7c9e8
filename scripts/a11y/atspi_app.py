# SPDX-License-Identifier: MIT
"""Finds quorvel's application on the accessibility bus, for the AT-SPI checks."""

import time

import pyatspi


def find_app(wait):
    """quorvel's application once its window is up, or None after wait seconds."""
    deadline = time.time() + wait
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        apps = [a for a in apps if a is not None and a.name == "quorvel" and a.childCount > 0]
        if apps or time.time() > deadline:
            return apps[0] if apps else None
        time.sleep(0.2)
