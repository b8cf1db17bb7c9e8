#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Test data for bench/core.sh, made fast enough that the bench is not spent waiting on it.

  makefiles.py data FILE MIB        writes MIB MiB of random-looking bytes
  makefiles.py patch FILE COUNT     flips one byte at each of COUNT evenly spaced offsets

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


def patch(path, count):
    fd = os.open(path, os.O_RDWR)
    try:
        size = os.fstat(fd).st_size
        if size < count:
            sys.exit("patch: file is smaller than the number of differences")
        for i in range(count):
            # Middle of the i-th of count equal stretches: first and last are well inside.
            offset = (i * size) // count + size // (2 * count)
            old = os.pread(fd, 1, offset)[0]
            os.pwrite(fd, bytes([old ^ 0xFF]), offset)
    finally:
        os.close(fd)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("data", "patch"):
        sys.exit(__doc__)
    if sys.argv[1] == "data":
        make_data(sys.argv[2], int(sys.argv[3]))
    else:
        patch(sys.argv[2], int(sys.argv[3]))


if __name__ == "__main__":
    main()
