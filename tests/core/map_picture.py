#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quorvel-report --map as a reader sees it: the SVG is rendered by rsvg-convert and the pixels
of every strip are checked against the fixtures' differences, column by column. xmllint judges
that the file is well-formed.

    map_picture.py QUORVEL_REPORT
Exit status 0 when every case holds, 1 when one fails, 77 (skipped) when a tool is missing."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import zlib

SKIP = 77


def read_png(path):
    """Width, height and rows of (r, g, b) pixels of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, kind, interlace = body[8], body[9], body[12]
            assert depth == 8 and kind in (2, 6) and interlace == 0, "unexpected PNG form"
        elif tag == b"IDAT":
            idat += body
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind_of_filter, line = line[0], bytearray(line[1:])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + a) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + b) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def luminance(pixel):
    r, g, b = pixel
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255


def is_blank(pixel):
    # The strip's own background: a light grey, no hue.
    return luminance(pixel) > 0.9 and max(pixel) - min(pixel) < 12


def is_orange(pixel):
    r, g, b = pixel
    return r > 180 and 110 < g < 200 and b < 90


def is_dark(pixel):
    return luminance(pixel) < 0.6 and not is_orange(pixel)


def is_masked(pixel):
    # The masked stretches' own grey (#BDBDBD): no hue, between the blank strip and the blues.
    return all(abs(c - 0xBD) <= 6 for c in pixel)


def longest_run(row):
    """The widest stretch of non-white pixels in a row, as (first, past the last)."""
    run_start, best = None, (0, 0)
    for x in range(len(row) + 1):
        white = x == len(row) or row[x] == (255, 255, 255)
        if not white and run_start is None:
            run_start = x
        elif white and run_start is not None:
            if x - run_start > best[1] - best[0]:
                best = (run_start, x)
            run_start = None
    return best


def find_strips(width, rows):
    """The strips as the picture shows them: bands of at least ten rows that are mostly
    coloured. The band's top row, above any label, gives its left and right edges. Returns
    (top, bottom, left, right) for each, top to bottom."""
    strips = []
    for y, row in enumerate(rows):
        if sum(1 for p in row if p != (255, 255, 255)) <= 900:
            continue
        if strips and strips[-1][1] == y:
            strips[-1][1] = y + 1
        else:
            strips.append([y, y + 1] + list(longest_run(row)))
    return [tuple(s) for s in strips if s[1] - s[0] >= 10 and s[3] - s[2] > 900]


class Fixtures:
    """F1 random; F2 differs in its first byte and in a block in the middle, and ends early;
    F3 is the same as F1; F4 differs in one byte near the end."""
    SIZE = 200_000
    BLOCK = (90_000, 110_000)
    SHORT = 180_000
    LONE = 150_000

    def __init__(self, folder):
        rng = random.Random(21)
        first = bytes(rng.getrandbits(8) for _ in range(self.SIZE))
        second = bytearray(first)
        second[0] ^= 0x01
        for i in range(*self.BLOCK):
            second[i] ^= 0x5A
        second = second[:self.SHORT]
        fourth = bytearray(first)
        fourth[self.LONE] ^= 0x80
        self.paths = []
        for name, data in (("first.bin", first), ("second.bin", second),
                           ("third.bin", first), ("fourth.bin", fourth)):
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(data)
            self.paths.append(path)
        self.data = [first, bytes(second), first, bytes(fourth)]

    def kind(self, strip, offset, masks=()):
        """'masked' inside a mask (START, LENGTH), else 'eof' where the strip's file has ended,
        'diff' where it differs from F1, else 'same'."""
        if any(start <= offset < start + length for start, length in masks):
            return "masked"
        data = self.data[strip]
        if offset >= len(data):
            return "eof"
        return "diff" if data[offset] != self.data[0][offset] else "same"


def check_strip(rows, strip, fixtures, number, start, end, failures, label, masks=()):
    top, bottom, left, right = strip
    extent = end - start
    columns = right - left
    kinds = []
    for x in range(columns):
        lo = start + x * extent // columns
        hi = max(lo + 1, start + (x + 1) * extent // columns)
        found = {fixtures.kind(number, o, masks) for o in range(lo, hi)}
        kinds.append(found)
    for x in range(columns):
        # The neighbours of a stretch may share its edge pixel, and a lone byte is drawn two
        # pixels wide: only columns with the same kinds around them are judged.
        near = set().union(*kinds[max(0, x - 2):x + 3])
        column = [rows[y][left + x] for y in range(top + 2, bottom - 2)]
        middle = rows[(top + bottom) // 2][left + x]
        where = "%s, F%d, offset %d" % (label, number + 1, start + x * extent // columns)
        if near == {"masked"}:
            # Not compared: its own grey from top to bottom, no difference's blue, no hatching.
            if not all(is_masked(p) for p in column):
                failures.append("%s: not the masked grey inside a mask (%s)"
                                % (where, [p for p in column if not is_masked(p)][:3]))
        elif "diff" in kinds[x] and "eof" not in near and "masked" not in near:
            if not is_dark(middle):
                failures.append("%s: not dark where the files differ (%s)" % (where, middle))
        elif near == {"same"}:
            if not all(is_blank(p) for p in column):
                failures.append("%s: not blank where the files agree" % where)
        elif near == {"eof"}:
            # The diagonal hatching crosses any five neighbouring columns, even where the label
            # "(eof)" covers the middle of the strip.
            around = [rows[y][left + i] for y in range(top + 2, bottom - 2)
                      for i in range(max(0, x - 2), min(columns, x + 3))]
            if not any(is_orange(p) for p in around):
                failures.append("%s: the ended stretch is not hatched" % where)
            # F1 goes on there, so every offset differs: dark between the hatching.
            if fixtures.kind(0, start + x * extent // columns) != "eof" and \
                    not any(is_dark(p) for p in column):
                failures.append("%s: the ended stretch is not dark" % where)


def main():
    tool = sys.argv[1]
    missing = [t for t in ("rsvg-convert", "xmllint") if shutil.which(t) is None]
    if missing:
        print("skipped: %s not installed (Debian: librsvg2-bin, libxml2-utils)"
              % ", ".join(missing))
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="quorvel-map-") as folder:
        fixtures = Fixtures(folder)
        size = Fixtures.SIZE
        # Masks over F2's differing block, over its ended tail, and over a single byte near
        # F4's lone difference.
        masks = ((95_000, 10_000), (185_000, 6_000), (149_990, 5))
        masked_option = "--ignore=" + ",".join("%d:%d" % m for m in masks)
        # (label, files, options, range start, range end)
        cases = [
            ("N=4, masks", 4, [masked_option], 0, size),
            ("N=2 hex", 2, [], 0, size),
            ("N=2 dec", 2, ["--dec"], 0, size),
            ("N=4 hex", 4, [], 0, size),
            ("N=4 dec, -i/-n", 4, ["--dec", "-i", "80000", "-n", "110000"], 80_000, 190_000),
            ("N=2, -i to the end", 2, ["-i", "100000"], 100_000, size),
            ("N=4, -n, -s, limit 1", 4, ["-n", "120000", "-s", "--max-differences=1"], 0,
             120_000),
        ]
        pictures = {}
        for label, files, options, start, end in cases:
            svg = os.path.join(folder, "map.svg")
            png = os.path.join(folder, "map.png")
            for stale in (svg, png):
                if os.path.exists(stale):
                    os.remove(stale)
            run = subprocess.run([tool, "--map=" + svg, "-o", os.path.join(folder, "r.txt")]
                                 + options + fixtures.paths[:files], capture_output=True)
            if run.returncode != 1:
                failures.append("%s: exit status %d, %s" % (label, run.returncode, run.stderr))
                continue
            lint = subprocess.run(["xmllint", "--noout", svg], capture_output=True)
            if lint.returncode != 0:
                failures.append("%s: not well-formed: %s" % (label, lint.stderr))
            subprocess.run(["rsvg-convert", "-o", png, svg], check=True)
            width, _, rows = read_png(png)
            strips = find_strips(width, rows)
            if len(strips) != files - 1:
                failures.append("%s: %d strips for %d files" % (label, len(strips), files))
                continue
            case_masks = masks if masked_option in options else ()
            for number, strip in enumerate(strips, start=1):
                check_strip(rows, strip, fixtures, number, start, end, failures, label,
                            case_masks)
            if case_masks:
                # The masked grey is there, once per strip at the least, and only with masks.
                if not any(is_masked(p) for p in rows[strips[0][0] + 5]):
                    failures.append("%s: no masked grey in F2's strip" % label)
                text = open(svg, encoding="utf-8").read()
                if "masked, not compared" not in text:
                    failures.append("%s: the legend has no masked key" % label)
            elif "#BDBDBD" in open(svg, encoding="utf-8").read():
                failures.append("%s: the masked grey without masks" % label)
            pictures[label] = rows
        # The layouts differ only in how offsets are written: the strips are the same pixels,
        # the axis labels are not.
        hexRows, decRows = pictures.get("N=2 hex"), pictures.get("N=2 dec")
        if hexRows and decRows:
            top, bottom, _, _ = find_strips(len(hexRows[0]), hexRows)[0]
            if hexRows[top:bottom] != decRows[top:bottom]:
                failures.append("hex and dec: the strips differ")
            if hexRows[bottom:bottom + 40] == decRows[bottom:bottom + 40]:
                failures.append("hex and dec: the axis labels are the same")
    for failure in failures[:40]:
        print("FAIL", failure)
    print("%d cases, %d failures" % (len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
