#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Test data for bench/core.sh, made fast enough that the bench is not spent waiting on it.

  makefiles.py data FILE MIB        writes MIB MiB of random-looking bytes
  makefiles.py patch FILE COUNT     flips one byte at each of COUNT evenly spaced offsets
  makefiles.py regions FILE COUNT LENGTH
                                    flips LENGTH bytes at each of COUNT evenly spaced offsets
  makefiles.py invert FILE COPY     writes COPY with every byte of FILE flipped

Data is one random MiB repeated, rotated and stamped per MiB, so no two MiB are alike (a
comparison cannot get lucky by matching a repeated stretch) while costing only a copy per MiB.
"""
import os
import random
import sys

MIB = 1024 * 1024


def make_data(path, mib):
    pattern = random.Random(20240611).randbytes(MIB)
    with open(path, "wb", buffering=0) as out:
        for i in range(mib):
            r = (i * 4099) % MIB
            chunk = bytearray(pattern[r:] + pattern[:r])
            chunk[0:8] = i.to_bytes(8, "little")
            out.write(chunk)


FLIP = bytes(b ^ 0xFF for b in range(256))


def patch(path, count, length=1):
    fd = os.open(path, os.O_RDWR)
    try:
        size = os.fstat(fd).st_size
        if size < count * length:
            sys.exit("patch: file is smaller than the differences")
        for i in range(count):
            # Middle of the i-th of count equal stretches: first and last are well inside.
            offset = (i * size) // count + (size // count - length) // 2
            old = os.pread(fd, length, offset)
            os.pwrite(fd, old.translate(FLIP), offset)
    finally:
        os.close(fd)


def invert(path, copy):
    with open(path, "rb") as source, open(copy, "wb") as out:
        while chunk := source.read(MIB):
            out.write(chunk.translate(FLIP))


def main():
    args = sys.argv[1:]
    if args[:1] == ["data"] and len(args) == 3:
        make_data(args[1], int(args[2]))
    elif args[:1] == ["patch"] and len(args) == 3:
        patch(args[1], int(args[2]))
    elif args[:1] == ["regions"] and len(args) == 4:
        patch(args[1], int(args[2]), int(args[3]))
    elif args[:1] == ["invert"] and len(args) == 3:
        invert(args[1], args[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
