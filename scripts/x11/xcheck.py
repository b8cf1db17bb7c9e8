#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The window under a real window manager: what the offscreen tests cannot see.

Runs inside an X server (scripts/x11/xcheck.sh starts Xvfb), starts openbox, then:
  start   - watches the root's substructure events from before quorvel starts until 2 s
            after: the window is mapped once and never unmapped, destroyed or re-created.
  place   - the outer frame stands at 192,108 and cannot be made smaller than 400 x 350,
            neither by the window's very first resize nor by a later one, and it can be
            made larger (the sizing frame).
  rows    - during a long run with rows appended all the time, grabs the OFFSET list and
            the counter every 10 ms from the moment the window is mapped: once the counter
            shows more than 0 (its pixels differ from those of a run that finds nothing),
            the list is never empty in two grabs running.
  scale   - under QT_SCALE_FACTOR=2 the least outer size is 800 x 700 device pixels (one
            more where the frame is odd), at the window's first resize and at a later one.
  break   - Esc (Break) pressed by the keyboard as soon as a long run with many differences
            is on screen: no "Warning" box of the limit follows, and the window reaches its
            finished state (the next Esc, now OK, ends the program).
  gone    - the window destroyed from outside (xdotool windowclose), once in the finished
            state and once during a long run: the program ends by itself, exit status 0.
  stall   - a save (Alt+H, the name typed into the save dialog) into a FIFO whose reader
            never reads: once the pipe is full, the window still repaints what a resize
            uncovers, a click on Break gives the save up with no box and the window stays;
            a second save is given up by Alt+F4 (the close button's way), and the program
            ends, exit status 0; so it does when the window is destroyed from outside
            during a third. With QUORVEL_XCHECK_SHOTS=DIR, screenshots go there.
Its files (2 x 120 MB, and a sparse pair of 2 GiB) go to a temporary folder that is removed
afterwards.
Prints one line per finding and exits 1 if any check failed.
Usage: xcheck.py QUORVEL [start|place|rows|scale|break|gone|stall ...]
"""

import fcntl
import os
import struct
import subprocess
import sys
import tempfile
import termios
import time

from Xlib import X, display

TITLE = "Quorvel v.1.1"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def start_wm(d):
    """Starts openbox and waits until it manages the screen."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    check_atom = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
    root = d.screen().root
    deadline = time.time() + 20
    while time.time() < deadline:
        if root.get_full_property(check_atom, X.AnyPropertyType) is not None:
            time.sleep(0.5)
            return wm
        time.sleep(0.1)
    sys.exit("openbox did not start")


def find_client(d):
    """The quorvel window (the client, not the frame), or None."""
    name_atom = d.intern_atom("_NET_WM_NAME")

    def walk(w):
        try:
            prop = w.get_full_property(name_atom, X.AnyPropertyType)
            if prop is not None and bytes(prop.value).decode("utf-8", "replace") == TITLE:
                return w
            for child in w.query_tree().children:
                found = walk(child)
                if found is not None:
                    return found
        except Exception:  # a window that went away while we looked
            pass
        return None

    return walk(d.screen().root)


def find_named(d, title):
    """Every window on the display whose _NET_WM_NAME is title."""
    name_atom = d.intern_atom("_NET_WM_NAME")
    found = []

    def walk(w):
        try:
            prop = w.get_full_property(name_atom, X.AnyPropertyType)
            if prop is not None and bytes(prop.value).decode("utf-8", "replace") == title:
                found.append(w)
            for child in w.query_tree().children:
                walk(child)
        except Exception:  # a window that went away while we looked
            pass

    walk(d.screen().root)
    return found


def frame_of(d, client):
    """The direct child of the root that holds client: the window manager's frame."""
    root = d.screen().root
    w = client
    while True:
        parent = w.query_tree().parent
        if parent.id == root.id:
            return w
        w = parent


def outer(d, client):
    """The frame's x, y, width and height on the root."""
    f = frame_of(d, client)
    g = f.get_geometry()
    b = 2 * g.border_width
    return g.x, g.y, g.width + b, g.height + b


def wait_client(d, proc, seconds, poll=0.05):
    deadline = time.time() + seconds
    while time.time() < deadline and proc.poll() is None:
        c = find_client(d)
        try:
            if c is not None and c.get_attributes().map_state == X.IsViewable:
                return c
        except Exception:  # re-created while we looked
            pass
        time.sleep(poll)
    return None


def small_files(work):
    a, b = os.path.join(work, "old.bin"), os.path.join(work, "new.bin")
    with open(a, "wb") as f:
        f.write(b"abcdefgh" * 8)
    with open(b, "wb") as f:
        f.write(b"abcdEFgh" * 8)
    return [a, b]


def check_start(d, quorvel, work):
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    while d.pending_events():
        d.next_event()
    proc = subprocess.Popen([quorvel] + small_files(work))
    names = {X.MapNotify: "MapNotify", X.UnmapNotify: "UnmapNotify",
             X.DestroyNotify: "DestroyNotify", X.CreateNotify: "CreateNotify",
             X.ReparentNotify: "ReparentNotify"}
    seen = []
    client = None
    end = time.time() + 2.0
    while time.time() < end:
        while d.pending_events():
            e = d.next_event()
            if e.type in names:
                seen.append(names[e.type])
        time.sleep(0.01)
        if client is None:
            client = find_client(d)
    unmaps, destroys = seen.count("UnmapNotify"), seen.count("DestroyNotify")
    check(unmaps == 0 and destroys == 0 and seen.count("MapNotify") == 1,
          "start: mapped once, nothing unmapped or destroyed in the first 2 s (seen: %s)"
          % (", ".join(seen) or "nothing"))
    client = find_client(d)
    viewable = client is not None and client.get_attributes().map_state == X.IsViewable
    check(viewable, "start: the window is on screen 2 s after start")
    root.change_attributes(event_mask=0)
    d.sync()
    return proc, client if viewable else None


def settle(probe, wanted, seconds=5.0):
    """Polls probe() until it gives wanted or the time is up; the last value."""
    deadline = time.time() + seconds
    value = probe()
    while value != wanted and time.time() < deadline:
        time.sleep(0.05)
        value = probe()
    return value


def check_place(d, proc, client):
    x, y, w, h = outer(d, client)
    check((x, y) == (192, 108), "place: outer frame at 192,108 (is %d,%d)" % (x, y))

    def client_size():
        g = client.get_geometry()
        return g.width, g.height

    def least_after(when):
        # Ask for a client area far below the least size; the window manager keeps the hints.
        client.configure(width=100, height=100)
        d.sync()
        settle(lambda: outer(d, client)[2:], (400, 350))
        time.sleep(0.3)
        w, h = outer(d, client)[2:]
        check((w, h) == (400, 350),
              "place: least outer size 400 x 350 at %s (is %d x %d)" % (when, w, h))

    # Openbox gives a sizing frame its grip only at its first resize: the jump below the
    # least size is judged as the window's very first resize, and again after another.
    least_after("the first resize")
    client.configure(width=560, height=380)
    d.sync()
    settle(client_size, (560, 380))
    least_after("a later resize")
    client.configure(width=700, height=500)
    d.sync()
    cw, ch = settle(client_size, (700, 500))
    check((cw, ch) == (700, 500), "place: the frame is sizeable (client %d x %d)" % (cw, ch))
    proc.terminate()
    proc.wait()


def slow_files(work, blocks, per_block):
    """Two files that differ in per_block bytes of every 10240-byte block."""
    a, b = os.path.join(work, "a.bin"), os.path.join(work, "b.bin")
    block = bytearray(10240)
    other = bytearray(block)
    for k in range(per_block):
        other[k * (10240 // per_block)] = 0xFF
    with open(a, "wb") as f:
        for _ in range(blocks):
            f.write(block)
    with open(b, "wb") as f:
        for _ in range(blocks):
            f.write(other)
    return [a, b]


def grab(client, rect):
    x, y, w, h = rect
    return client.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data


def has_text(data):
    """Whether grabbed pixels hold any dark one (text)."""
    step = 4
    for i in range(0, len(data) - 2, step):
        if data[i] < 100 and data[i + 1] < 100 and data[i + 2] < 100:
            return True
    return False


def drawn(data):
    """Whether grabbed pixels hold any light one: a window not yet painted is all black."""
    step = 4
    for i in range(0, len(data) - 2, step):
        if data[i] > 200 and data[i + 1] > 200 and data[i + 2] > 200:
            return True
    return False


def regions(client):
    """The OFFSET list's inside (client x 0..200 from y 25, ending 43 above the bottom), and
    the counter beside its caption at the bottom left."""
    g = client.get_geometry()
    return (4, 29, 150, max(10, g.height - 68 - 8)), (100, g.height - 35, 100, 15)


def zero_counter(d, quorvel, work):
    """The counter's pixels while it shows 0: a run of two equal files finds nothing."""
    files = small_files(work)
    with open(files[0], "rb") as f:
        same = f.read()
    with open(files[1], "wb") as f:
        f.write(same)
    proc = subprocess.Popen([quorvel] + files)
    try:
        client = wait_client(d, proc, 20)
        if client is None:
            return None
        counter = regions(client)[1]
        deadline = time.time() + 10
        while time.time() < deadline:
            shown = grab(client, counter)
            if drawn(shown) and has_text(shown):
                return shown
            time.sleep(0.01)
        return None
    finally:
        proc.kill()
        proc.wait()


def check_rows(d, quorvel, work):
    zero = zero_counter(d, quorvel, work)
    if zero is None:
        check(False, "rows: the window came up and showed its counter")
        return
    # 24000 differences in 12000 batches: the lists take rows all through the run.
    files = slow_files(work, 12000, 2)
    proc = subprocess.Popen([quorvel] + files)
    # Frames from the moment the window is mapped: the first paint, the frame switch and
    # the first rows come within its first half second.
    client = wait_client(d, proc, 20, poll=0.002)
    if client is None:
        check(False, "rows: the window came up")
        proc.kill()
        return
    lst, counter = regions(client)
    frames = blank = 0
    empty_before = False
    trace = []
    start = time.time()
    end = start + 3.0
    while time.time() < end and proc.poll() is None:
        try:
            rows_shown = has_text(grab(client, lst))
            now_counter = grab(client, counter)
        except Exception:  # the window was re-created: look for the new one
            client = wait_client(d, proc, 5, poll=0.002)
            if client is None:
                break
            continue
        # The counter shows a number above 0; an unpainted window (black) shows none.
        counted = drawn(now_counter) and has_text(now_counter) and now_counter != zero
        frames += 1
        # One empty grab can be a moment of the server's own (an exposed area not yet drawn
        # again); a list empty in two grabs running is the window's.
        empty = counted and not rows_shown
        if empty and empty_before:
            blank += 1
        empty_before = empty
        trace.append("%.3f%s" % (time.time() - start,
                                 "E" if empty else ("x" if rows_shown else ".")))
        time.sleep(0.01)
    check(frames >= 20, "rows: %d frames taken from the first map on" % frames)
    check(blank == 0, "rows: the list never stays empty while the counter has counted "
          "(%d of %d frames were the second empty one running)" % (blank, frames))
    if blank:
        # Per frame: seconds after the map, then x rows shown, E empty while counted, . neither.
        print(" ".join(trace))
    proc.kill()
    proc.wait()


def check_scale(d, quorvel, work):
    env = dict(os.environ, QT_SCALE_FACTOR="2")
    proc = subprocess.Popen([quorvel] + small_files(work), env=env)
    client = wait_client(d, proc, 20)
    if client is None:
        check(False, "scale: the window came up")
        proc.kill()
        proc.wait()
        return
    # The sizing frame comes a moment after the map.
    time.sleep(0.5)
    for when in ("the first resize", "a later resize"):
        client.configure(width=100, height=100)
        d.sync()
        settle(lambda: outer(d, client)[2:], (800, 700))
        time.sleep(0.3)
        w, h = outer(d, client)[2:]
        # The client area takes whole pixels of the layout, two device pixels each: with a
        # frame of an odd width the least outer size is one device pixel above.
        check(800 <= w <= 801 and 700 <= h <= 701,
              "scale: least outer size 800 x 700 device pixels, or one more where the frame "
              "is odd, at %s (is %d x %d)" % (when, w, h))
        client.configure(width=1000, height=900)
        d.sync()
        settle(lambda: outer(d, client)[2:3], [1000])
    proc.terminate()
    proc.wait()


def sparse_pair(work, gib, every):
    """Two sparse files of gib GiB, the second with one byte set in every every bytes."""
    a, b = os.path.join(work, "sparse-a.bin"), os.path.join(work, "sparse-b.bin")
    for name in (a, b):
        with open(name, "wb") as f:
            f.truncate(gib << 30)
    fd = os.open(b, os.O_WRONLY)
    try:
        for offset in range(every // 2, gib << 30, every):
            os.pwrite(fd, b"\x01", offset)
    finally:
        os.close(fd)
    return [a, b]


def check_break(d, quorvel, work):
    files = sparse_pair(work, 2, 65536)
    subprocess.run(["cat"] + files, stdout=subprocess.DEVNULL, check=False)
    proc = subprocess.Popen([quorvel] + files)
    client = wait_client(d, proc, 20, poll=0.002)
    if client is None:
        check(False, "break: the window came up")
        proc.kill()
        proc.wait()
        return
    subprocess.run(["xdotool", "windowactivate", "--sync", str(client.id)], check=False,
                   timeout=5)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    # Time for the run to stop, and for a box that should not come, to come.
    time.sleep(3)
    boxes = find_named(d, "Warning")
    check(not boxes, "break: no \"Warning\" box of the limit after Break (%d seen)" % len(boxes))
    check(proc.poll() is None, "break: the window waits for OK after Break")
    subprocess.run(["xdotool", "windowactivate", "--sync", str(client.id)], check=False,
                   timeout=5)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    try:
        proc.wait(timeout=5)
        ended = True
    except subprocess.TimeoutExpired:
        ended = False
    check(ended, "break: the run made its finish, and the next Esc (OK) ended the program")
    if not ended:
        proc.kill()
        proc.wait()


def close_from_outside(client, proc, seconds):
    """Destroys the window as a window manager gone wrong would; the program's exit status, or
    None while it is still running after the seconds given."""
    subprocess.run(["xdotool", "windowclose", str(client.id)], check=True)
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def check_gone(d, quorvel, work):
    cases = [("finished", small_files(work)), ("during a run", sparse_pair(work, 2, 65536))]
    for name, files in cases:
        proc = subprocess.Popen([quorvel] + files)
        client = wait_client(d, proc, 20, poll=0.002)
        if client is None:
            check(False, "gone, %s: the window came up" % name)
            proc.kill()
            proc.wait()
            continue
        if name == "finished":
            time.sleep(1)  # the small run is over by now
        status = close_from_outside(client, proc, 20)
        check(status == 0, "gone, %s: the program ends once its window is destroyed "
              "(exit status %s)" % (name, "none: still running" if status is None else status))
        if status is None:
            proc.kill()
            proc.wait()


F_SETPIPE_SZ, F_GETPIPE_SZ = 1031, 1032


def pipe_full(reader):
    """Whether the FIFO holds as much as it takes: a writer now waits."""
    waiting = struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, b"\0" * 4))[0]
    return waiting >= fcntl.fcntl(reader, F_GETPIPE_SZ)


def shot(name):
    folder = os.environ.get("QUORVEL_XCHECK_SHOTS")
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name)], check=False)


def save_into(d, client, fifo, key):
    """Presses key (alt+h, alt+d) on the window and answers the save dialog with fifo."""
    subprocess.run(["xdotool", "windowactivate", "--sync", str(client.id)], check=False,
                   timeout=5)
    subprocess.run(["xdotool", "key", key], check=True)
    deadline = time.time() + 10
    while time.time() < deadline and not find_named(d, "Save Differences File"):
        time.sleep(0.1)
    if not find_named(d, "Save Differences File"):
        return False
    time.sleep(0.5)
    subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "5", fifo], check=True)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    return True


def check_stall(d, quorvel, work):
    fifo = os.path.join(work, "stalled.fifo")
    os.mkfifo(fifo, 0o600)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)
    except OSError:
        pass
    # 8000 differences: a report of almost 200 KB, far more than the pipe holds.
    proc = subprocess.Popen([quorvel] + slow_files(work, 8, 1000), cwd=work)
    try:
        client = wait_client(d, proc, 20)
        if client is None:
            check(False, "stall: the window came up")
            return
        time.sleep(1)  # the run is over by now
        for turn, (key, give_up) in enumerate([("alt+h", "Break"), ("alt+d", "Alt+F4")]):
            if not save_into(d, client, fifo, key):
                check(False, "stall: the save dialog came up (%s)" % key)
                return
            deadline = time.time() + 10
            while time.time() < deadline and not pipe_full(reader):
                time.sleep(0.05)
            check(pipe_full(reader), "stall: the save filled the FIFO and waits (%s)" % key)
            time.sleep(0.5)
            # A resize uncovers new area, which only a live UI thread paints.
            g = client.get_geometry()
            client.configure(width=g.width + 100 + 50 * turn, height=g.height + 60)
            d.sync()
            time.sleep(1.0)
            g = client.get_geometry()
            # The caption of the counter has moved down with the bottom edge: a window that
            # does not paint shows the X server's plain background there, or what the dialog
            # left.
            caption = grab(client, (5, g.height - 34, 110, 13))
            check(has_text(caption) and drawn(caption), "stall: the window paints its moved "
                  "controls after a resize while the save waits (%s)" % key)
            check(proc.poll() is None, "stall: the program runs on while the save waits")
            shot("stall-%d-waiting.png" % turn)
            if give_up == "Break":
                # Break stands 79 from the right and 12 from the bottom, 56 x 22.
                subprocess.run(["xdotool", "mousemove", "--window", str(client.id),
                                str(g.width - 79 - 28), str(g.height - 12 - 11), "click", "1"],
                               check=True)
                time.sleep(2)
                boxes = find_named(d, "Error")
                check(not boxes, "stall: Break gives the save up with no box (%d seen)"
                      % len(boxes))
                check(proc.poll() is None, "stall: the window stays after Break")
                shot("stall-%d-given-up.png" % turn)
                # What the reader has is drained, for the next save to fill again; the end of
                # the FIFO shows that the save has let go of it.
                let_go = False
                try:
                    while os.read(reader, 65536):
                        pass
                    let_go = True
                except BlockingIOError:
                    pass
                check(let_go, "stall: after Break the save has closed the FIFO")
            else:
                subprocess.run(["xdotool", "windowactivate", "--sync", str(client.id)],
                               check=False, timeout=5)
                subprocess.run(["xdotool", "key", "alt+F4"], check=True)
                try:
                    status = proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    status = None
                check(status == 0, "stall: Alt+F4 gives the save up and the program ends "
                      "(exit status %s)" % ("none: still running" if status is None else status))
        # The window destroyed from outside while a save waits: the program still ends.
        try:
            while os.read(reader, 65536):
                pass
        except BlockingIOError:
            pass
        proc = subprocess.Popen([quorvel] + slow_files(work, 8, 1000), cwd=work)
        client = wait_client(d, proc, 20)
        if client is None:
            check(False, "stall: the window came up again")
            return
        time.sleep(1)
        if not save_into(d, client, fifo, "alt+h"):
            check(False, "stall: the save dialog came up (windowclose)")
            return
        deadline = time.time() + 10
        while time.time() < deadline and not pipe_full(reader):
            time.sleep(0.05)
        check(pipe_full(reader), "stall: the save filled the FIFO and waits (windowclose)")
        status = close_from_outside(client, proc, 10)
        check(status == 0, "stall: the window destroyed from outside during the save, the "
              "program ends (exit status %s)" % ("none: still running" if status is None
                                                 else status))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(reader)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    quorvel = sys.argv[1]
    wanted = sys.argv[2:] or ["start", "place", "rows", "scale", "break", "gone", "stall"]
    d = display.Display()
    wm = start_wm(d)
    try:
        with tempfile.TemporaryDirectory(prefix="quorvel-x.") as work:
            if "start" in wanted or "place" in wanted:
                proc, client = check_start(d, quorvel, work)
                if client is not None and "place" in wanted:
                    check_place(d, proc, client)
                else:
                    proc.kill()
                    proc.wait()
            if "rows" in wanted:
                check_rows(d, quorvel, work)
            if "scale" in wanted:
                check_scale(d, quorvel, work)
            if "break" in wanted:
                check_break(d, quorvel, work)
            if "gone" in wanted:
                check_gone(d, quorvel, work)
            if "stall" in wanted:
                check_stall(d, quorvel, work)
    finally:
        wm.terminate()
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
