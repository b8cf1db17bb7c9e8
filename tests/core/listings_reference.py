#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quorvel-report's --majority, --consensus and --format=jsonl|csv against a reference written
here from what they are to do, on random cases of 3 to 12 files (ties, files that end early,
stretches across block edges); JSON Lines read by Python's json (and jq where it is installed),
CSV by Python's csv; names with quotes, commas, line ends, control and non-UTF-8 bytes; bad
command lines; a read that fails part way.

    listings_reference.py QUORVEL_REPORT [BAD_AREA_LIBRARY] [--emulator PROGRAM]
Exit status 0 when every case holds, 1 when one fails."""

import csv
import io
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FAILURES = []
EMULATOR = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)
    return condition


def run(tool, args, cwd, env=None):
    for _ in range(3):
        result = subprocess.run(EMULATOR + [tool] + args, cwd=cwd, capture_output=True,
                                env=env, timeout=300)
        # Under load wine now and then ends a program with status 1 and no output at all
        # (README, the Windows part); a run that writes something never ends so, unless -s.
        if not (EMULATOR and "-s" not in args and result.returncode == 1 and
                result.stdout == b"" and result.stderr == b""):
            break
    # Standard error is text on Windows: its lines end in CR LF there.
    err = result.stderr.replace(b"\r\n", b"\n") if EMULATOR else result.stderr
    return result.returncode, result.stdout, err


# The reference: a file's value at an offset is its byte, or None where it has ended.
NONE_HELD = "no majority"


def values(files, o):
    return [f[o] if o < len(f) else None for f in files]


def majority_of(vals):
    counts = {}
    for v in vals:
        counts[v] = counts.get(v, 0) + 1
    for v, c in counts.items():
        if 2 * c > len(vals):
            return v
    return NONE_HELD


def differing(files, start=0, length=None):
    """Offsets at which the files do not all hold the same value, with those values."""
    top = max(len(f) for f in files)
    end = top if length is None else min(top, start + length)
    for o in range(start, end):
        vals = values(files, o)
        if any(v != vals[0] for v in vals):
            yield o, vals


def departure_runs(files, start=0, length=None):
    """Maximal runs of offsets with the same departing files: (first, last, majority?, set)."""
    runs = []
    for o, vals in differing(files, start, length):
        m = majority_of(vals)
        key = (False, frozenset()) if m == NONE_HELD else \
            (True, frozenset(k for k, v in enumerate(vals) if v != m))
        if runs and runs[-1][1] == o - 1 and tuple(runs[-1][2:]) == key:
            runs[-1][1] = o
        else:
            runs.append([o, o, key[0], key[1]])
    return [tuple(r) for r in runs]


def regions(files, start=0, length=None):
    out = []
    for o, _ in differing(files, start, length):
        if out and out[-1][1] == o - 1:
            out[-1][1] = o
        else:
            out.append([o, o])
    return [tuple(r) for r in out]


def consensus(files, start=0, length=None):
    """The majority's image and the offsets without a majority."""
    sizes = sorted(len(f) for f in files)
    end = sizes[len(files) // 2]  # from here on more than half of the files have ended
    if length is not None:
        end = min(end, start + length)
    image, undecided = bytearray(), 0
    for o in range(start, max(start, end)):
        vals = values(files, o)
        m = majority_of(vals)
        if m == NONE_HELD:
            undecided += 1
            m = next(v for v in vals if v is not None)
        image.append(m)
    return bytes(image), undecided


def cell(value, dec):
    return "%012d" % value if dec else "0x%010X" % value


def majority_text(names, files, runs, dec):
    """The --majority listing as the README describes it."""
    n = len(runs)
    out = ";Number of runs of departures from the majority\r\n"
    out += ("%d" % n if dec else "%d (0x%X)" % (n, n)) + "\r\n\r\n"
    for k, name in enumerate(names):
        out += "F%d - %s <%db>\r\n" % (k + 1, name, len(files[k]))
    out += "\r\n;FIRST       LAST         BYTES        DEPARTING\r\n"
    counts, undecided = [0] * len(files), 0
    for first, last, has, departing in runs:
        out += "%s %s %s " % (cell(first, dec), cell(last, dec), cell(last - first + 1, dec))
        if has:
            out += " ".join("F%d" % (k + 1) for k in sorted(departing)) + "\r\n"
            for k in departing:
                counts[k] += last - first + 1
        else:
            out += "no majority\r\n"
            undecided += last - first + 1
    out += "\r\n;DEPARTING BYTES\r\n"
    for k in range(len(files)):
        out += "F%d %s\r\n" % (k + 1, cell(counts[k], dec))
    out += "no majority %s\r\n" % cell(undecided, dec)
    return out.encode()


def per_file_counts(files, runs):
    counts, undecided = [0] * len(files), 0
    for first, last, has, departing in runs:
        if has:
            for k in departing:
                counts[k] += last - first + 1
        else:
            undecided += last - first + 1
    return counts, undecided


def make_case(rng, folder, index):
    """3 to 12 files from one base, each changed in stretches to a few other values (so that
    ties and offsets without a majority come up) and cut to its own size."""
    n = rng.randint(3, 12)
    top = rng.choice([40, 300, 3000, 12000, 25000])
    base = bytearray(rng.randbytes(top))
    files = []
    for _ in range(n):
        data = bytearray(base)
        for _ in range(rng.randint(0, 8)):
            at = rng.randrange(top)
            for o in range(at, min(top, at + rng.choice([1, 2, 7, 300, 10240]))):
                data[o] = base[o] ^ rng.choice([1, 2, 3])
        size = rng.choice([top, top, top, rng.randint(0, top)])
        files.append(bytes(data[:size]))
    # Two files alike make a majority of pairs likelier.
    if rng.random() < 0.3:
        files[1] = files[0]
    names = []
    for k, data in enumerate(files):
        name = "c%d-%d.bin" % (index, k + 1)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        names.append(name)
    return names, files


def json_records(stdout):
    records = []
    for line in stdout.split(b"\n")[:-1]:
        records.append(json.loads(line.decode("utf-8", "surrogateescape")))
    check(stdout.endswith(b"\n"), "JSON Lines end with a line feed")
    # No output at all fails the checks that follow, rather than the test itself.
    return records or [{}]


def csv_rows(stdout):
    text = stdout.decode("utf-8", "surrogateescape")
    return list(csv.reader(io.StringIO(text, newline=""), strict=True))


def test_random_cases(tool, folder):
    rng = random.Random(20270103)
    undecided_cases = ended_cases = 0
    # Under an emulator every start of the program is slow: fewer cases there.
    for index in range(8 if EMULATOR else 30):
        names, files = make_case(rng, folder, index)
        undecided_cases += any(not has for _, _, has, _ in departure_runs(files))
        ended_cases += len(set(len(f) for f in files)) > 1
        where = "case %d (%d files, sizes %s)" % (index, len(files), [len(f) for f in files])
        runs = departure_runs(files)
        status = 1 if runs else 0

        for dec in (False, True):
            args = ["--majority"] + (["--dec"] if dec else []) + names
            rc, out, err = run(tool, args, folder)
            check(rc == status and err == b"", where + ": --majority status %d %r" % (rc, err))
            check(out == majority_text(names, files, runs, dec),
                  where + ": --majority %s listing" % ("dec" if dec else "hex"))
        # Any number of workers lists the same.
        rc, out8, _ = run(tool, ["--majority", "--workers=8"] + names, folder)
        rc1, out1, _ = run(tool, ["--majority", "--workers=1"] + names, folder)
        check(out8 == out1 == majority_text(names, files, runs, False),
              where + ": --majority with 1 and 8 workers")

        # JSON Lines: rows, regions, runs.
        expected_rows = [{"record": "row", "offset": o, "values": v}
                         for o, v in differing(files)]
        rc, out, err = run(tool, ["--format=jsonl", "--max-differences=0"] + names, folder)
        records = json_records(out)
        head = {"record": "files", "listing": "rows", "names": names,
                "sizes": [len(f) for f in files], "starts": [0] * len(files)}
        check(rc == status and records[:1] == [head], where + ": jsonl first record")
        check(records[1:-1] == expected_rows, where + ": jsonl rows")
        check(records[-1] == {"record": "end", "count": len(expected_rows), "end": "finished",
                              "status": status}, where + ": jsonl last record")

        rc, out, err = run(tool, ["--format=jsonl", "--regions"] + names, folder)
        records = json_records(out)
        check(records[1:-1] == [{"record": "region", "first": a, "last": b, "bytes": b - a + 1}
                                for a, b in regions(files)], where + ": jsonl regions")
        check(records[0]["listing"] == "regions", where + ": jsonl regions listing")

        rc, out, err = run(tool, ["--format=jsonl", "--majority"] + names, folder)
        records = json_records(out)
        counts, undecided = per_file_counts(files, runs)
        check(records[1:-1] == [
            {"record": "run", "first": a, "last": b, "bytes": b - a + 1, "majority": has,
             "departs": [k in dep for k in range(len(files))]} for a, b, has, dep in runs],
            where + ": jsonl runs")
        check(records[-1] == {"record": "end", "count": len(runs), "end": "finished",
                              "status": status, "departing_bytes": counts,
                              "no_majority_bytes": undecided}, where + ": jsonl majority end")

        # CSV: the same fields.
        rc, out, err = run(tool, ["--format=csv", "--max-differences=0"] + names, folder)
        rows = csv_rows(out) or [[]]
        check(rows[0] == ["offset"] + names, where + ": csv header")
        check(rows[1:] == [[str(o)] + ["" if x is None else str(x) for x in v]
                           for o, v in differing(files)], where + ": csv rows")
        check(out.count(b"\r\n") == len(rows), where + ": csv lines end in CR LF")
        rc, out, err = run(tool, ["--format=csv", "--majority"] + names, folder)
        rows = csv_rows(out) or [[]]
        check(rows[0] == ["first", "last", "bytes", "majority"] + names,
              where + ": csv majority header")
        t = {True: "true", False: "false"}
        check(rows[1:] == [[str(a), str(b), str(b - a + 1), t[has]] +
                           [t[k in dep] for k in range(len(files))]
                           for a, b, has, dep in runs], where + ": csv runs")
        rc, out, err = run(tool, ["--format=csv", "--regions"] + names, folder)
        rows = csv_rows(out)
        check(rows == [["first", "last", "bytes"]] +
              [[str(a), str(b), str(b - a + 1)] for a, b in regions(files)],
              where + ": csv regions")

        # The majority's image.
        image, undecided = consensus(files)
        target = os.path.join(folder, "image-%d.bin" % index)
        rc, out, err = run(tool, ["-s", "--consensus=" + target] + names, folder)
        check(rc == (1 if undecided else 0) and err == b"",
              where + ": --consensus -s status %d (%d undecided)" % (rc, undecided))
        check(open(target, "rb").read() == image, where + ": --consensus image")
        rc, out, err = run(tool, ["--consensus=" + target, "-o", "r.txt"] + names, folder)
        told = ("quorvel-report: %s: %d offset%s without a majority: the first file's byte was "
                "written there\n" % (target, undecided, "" if undecided == 1 else "s")).encode()
        check(err == (told if undecided else b""), where + ": --consensus message %r" % err)

        # A part of the files: -i and -n, the image of that part.
        if len(files[0]) > 50:
            start, length = rng.randrange(len(files[0]) // 2), rng.randint(1, 600)
            args = ["-i", str(start), "-n", str(length)]
            image, undecided = consensus(files, start, length)
            rc, out, err = run(tool, args + ["-s", "--consensus=" + target] + names, folder)
            check(open(target, "rb").read() == image, where + ": --consensus -i -n image")
            rc, out, err = run(tool, args + ["--format=jsonl", "--majority"] + names, folder)
            records = json_records(out)
            check(records[0]["starts"] == [start] * len(files), where + ": starts with -i")
            check([(r["first"], r["last"]) for r in records[1:-1]] ==
                  [(a, b) for a, b, _, _ in departure_runs(files, start, length)],
                  where + ": jsonl runs with -i -n")

        # A start for each file (some past their file's end): each file is read from its own
        # offset, records give the first file's offset and, where the starts differ, each
        # file's own; the runs and the image are those of the files so cut.
        starts = [rng.randrange(len(f) + 3) for f in files]
        shifted = [f[s:] for f, s in zip(files, starts)]
        s0 = starts[0]
        args = ["-i", ":".join(str(s) for s in starts)]
        rc, out, err = run(tool, args + ["--format=jsonl", "--max-differences=0"] + names, folder)
        records = json_records(out)
        check(records[0].get("starts") == starts, where + ": starts of each file")
        expected = []
        for o, v in differing(shifted):
            record = {"record": "row", "offset": o + s0, "values": v}
            if len(set(starts)) > 1:
                record["offsets"] = [o + s for s in starts]
            expected.append(record)
        check(records[1:-1] == expected, where + ": jsonl rows with a start for each file")
        rc, out, err = run(tool, args + ["--format=csv", "--max-differences=0"] + names, folder)
        rows = csv_rows(out) or [[]]
        own = (["offset F%d" % (k + 1) for k in range(len(files))]
               if len(set(starts)) > 1 else [])
        check(rows[0] == ["offset"] + names + own, where + ": csv header with starts")
        check(rows[1:] == [[str(o + s0)] + ["" if x is None else str(x) for x in v] +
                           ([str(o + s) for s in starts] if own else [])
                           for o, v in differing(shifted)], where + ": csv rows with starts")
        rc, out, err = run(tool, args + ["--format=jsonl", "--majority"] + names, folder)
        records = json_records(out)
        check([(r["first"], r["last"]) for r in records[1:-1]] ==
              [(a + s0, b + s0) for a, b, _, _ in departure_runs(shifted)],
              where + ": jsonl runs with a start for each file")
        image, undecided = consensus(shifted)
        rc, out, err = run(tool, args + ["-s", "--consensus=" + target] + names, folder)
        check(rc == (1 if undecided else 0) and open(target, "rb").read() == image,
              where + ": --consensus with a start for each file, status %d" % rc)

        # A limit counts runs, in both forms.
        if len(runs) >= 2:
            most = rng.randint(1, len(runs) - 1)
            kept = runs[:most]
            rc, out, err = run(tool, ["--majority", "--max-differences=%d" % most] + names,
                               folder)
            unit = "run" if most == 1 else "runs"
            check(rc == 1 and out == majority_text(names, files, kept, False) and
                  err == ("quorvel-report: standard output: stopped at the limit of %d %s "
                          "(--max-differences=0 for all)\n" % (most, unit)).encode(),
                  where + ": --majority --max-differences=%d" % most)
            rc, out, err = run(tool, ["--format=jsonl", "--majority",
                                      "--max-differences=%d" % most] + names, folder)
            records = json_records(out)
            counts, undecided = per_file_counts(files, kept)
            check(len(records) == most + 2 and records[-1] ==
                  {"record": "end", "count": most, "end": "limit", "status": 1,
                   "departing_bytes": counts, "no_majority_bytes": undecided},
                  where + ": jsonl majority at the limit")
    # The random cases must hold the edges they are there for.
    print("cases with offsets without a majority: %d, with files that end early: %d"
          % (undecided_cases, ended_cases))
    check(undecided_cases >= 2 and ended_cases >= 2, "random cases hold ties and early ends")


def test_names(tool, folder):
    """Names that need escaping come back exactly from JSON and CSV."""
    names = [b'q"uote', b"com,ma", b"new\nline", b"cr\rlf\r\n", b"ctl\x01\x1b[1m\x7f",
             b"bad\xff\xfe\xc3", "ünï \u2028".encode(), b"back\\slash", b"tab\there",
             "four \U0001F600".encode(), b"overlong\xc0\xaf", b"surrogate\xed\xa0\x80",
             b"cut\xe2\x82"]
    sub = os.path.join(folder, "names")
    os.mkdir(sub)
    files = []
    for k, name in enumerate(names):
        data = bytes([k % 3]) * (5 + k)
        with open(os.path.join(os.fsencode(sub), name), "wb") as out:
            out.write(data)
        files.append(data)
    result = subprocess.run([tool, "--format=jsonl", "--majority"] + names, cwd=sub,
                            capture_output=True)
    check(result.returncode == 1, "names: jsonl status")
    check(all(b"\n" not in line and b"\r" not in line and b"\x1b" not in line
              for line in result.stdout.split(b"\n")), "names: no raw control byte in JSON")
    records = json_records(result.stdout)
    got = [n.encode("utf-8", "surrogateescape") for n in records[0]["names"]]
    check(got == names, "names: JSON names give back the bytes %r" % got)
    check(records[0]["sizes"] == [len(f) for f in files], "names: sizes")
    jq = shutil.which("jq")
    if jq:
        parsed = subprocess.run([jq, "-c", ".record"], input=result.stdout, capture_output=True)
        check(parsed.returncode == 0 and parsed.stdout.split(b"\n")[0] == b'"files"' and
              parsed.stdout.count(b"\n") == len(records), "names: jq reads every record")
        first = subprocess.run([jq, "-r", ".names[0], .names[6]"],
                               input=result.stdout.split(b"\n")[0], capture_output=True)
        check(first.stdout == names[0] + b"\n" + names[6] + b"\n", "names: jq reads the names")
    else:
        print("jq is not installed: its part of the names test is skipped")
    result = subprocess.run([tool, "--format=csv", "--max-differences=0"] + names, cwd=sub,
                            capture_output=True)
    rows = csv_rows(result.stdout)
    check([n.encode("utf-8", "surrogateescape") for n in rows[0][1:]] == names,
          "names: CSV header gives back the names")
    check(len(rows) == 1 + max(len(f) for f in files) and
          all(len(r) == 1 + len(names) for r in rows), "names: CSV records all have every field")


def test_bad_input(tool, folder):
    for name in ("a", "b", "c"):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"same" + name.encode())
    cases = [
        (["--majority", "a", "b"], "--majority: a majority needs three or more files"),
        (["--consensus=x", "a", "b"], "--consensus: a majority needs three or more files"),
        (["--consensus=a", "a", "b", "c"], "a: It is one of the files being compared"),
        (["--consensus=./c", "a", "b", "c"], "./c: It is one of the files being compared"),
        (["--consensus=", "a", "b", "c"], "the consensus file name is empty"),
        (["--consensus=r", "-o", "r", "a", "b", "c"],
         "r: the image and the report or map cannot be one file"),
        (["--format=xml", "a", "b"], "xml: invalid format (text, jsonl or csv)"),
        (["--format", "a", "b"], "a: invalid format (text, jsonl or csv)"),
        (["a", "b", "--format"], "--format: option requires an argument"),
        (["--majority=1", "a", "b", "c"], "--majority: option takes no argument"),
        (["--majority", "--regions", "a", "b", "c"],
         "--majority: it cannot be combined with --regions"),
        (["--format=csv", "--no-header", "a", "b"],
         "--no-header: the text layouts only have a header to leave out"),
    ]
    for args, told in cases:
        rc, out, err = run(tool, args, folder)
        want = ("quorvel-report: %s (try 'quorvel-report --help')\n" % told).encode()
        if "It is one of" in told:
            want = ("quorvel-report: %s\n" % told).encode()
        check(rc == 2 and out == b"" and err == want, "bad input %r: %d %r" % (args, rc, err))
    for name in ("a", "c"):
        check(open(os.path.join(folder, name), "rb").read() == b"same" + name.encode(),
              "bad input: compared file %s untouched" % name)


def test_failed_read(tool, library, folder):
    """A read that fails part way: the last record says so, and no file is replaced."""
    data = random.Random(7).randbytes(300000)
    for name in ("x", "y", "z"):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data[:-1] + name.encode())
    inode = os.stat(os.path.join(folder, "y")).st_ino
    env = dict(os.environ, LD_PRELOAD=library, QUORVEL_TEST_BAD_AREA="%d 200000 200001" % inode)
    rc, out, err = run(tool, ["--format=jsonl", "x", "y", "z"], folder, env)
    if b"ASan runtime does not come first" in err:
        # A sanitizer's build: a preloaded library cannot go before the sanitizer's.
        print("skipped: the failed read (a preloaded library cannot go before the sanitizer's)")
        return
    records = json_records(out)
    check(rc == 2 and records[-1] == {"record": "end", "count": 0, "end": "failed", "status": 2},
          "failed read: jsonl on standard output ends with the failure (%d)" % rc)
    for args in (["--format=csv", "-o", "old.txt"], ["-s", "--consensus=old.txt"],
                 ["--majority", "--consensus=old.txt", "-o", "other.txt"]):
        with open(os.path.join(folder, "old.txt"), "wb") as out:
            out.write(b"old")
        rc, out, err = run(tool, args + ["x", "y", "z"], folder, env)
        check(rc == 2 and open(os.path.join(folder, "old.txt"), "rb").read() == b"old",
              "failed read: %r leaves the old file (%d %r)" % (args, rc, err))
        check(not any(n.startswith(".old.txt") for n in os.listdir(folder)),
              "failed read: no temporary file left beside the target")


def catches_sigint(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (signal.SIGINT - 1)) & 1
    except OSError:
        pass
    return False


def test_interrupt(tool, folder):
    """Ctrl+C: the last record says the run was stopped, and the image is not written."""
    for name in ("i1", "i2", "i3"):
        with open(os.path.join(folder, name), "wb") as out:
            out.truncate(1 << 40)
    with open(os.path.join(folder, "kept.bin"), "wb") as out:
        out.write(b"kept")
    process = subprocess.Popen([tool, "--format=jsonl", "--majority", "--consensus=kept.bin",
                                "-o", "stopped.jsonl", "i1", "i2", "i3"], cwd=folder,
                               stderr=subprocess.PIPE)
    for _ in range(200):
        if catches_sigint(process.pid):
            break
        time.sleep(0.05)
    time.sleep(0.2)
    process.send_signal(signal.SIGINT)
    err = process.communicate(timeout=120)[1]
    records = json_records(open(os.path.join(folder, "stopped.jsonl"), "rb").read())
    check(process.returncode == 130 and records[-1] == {
        "record": "end", "count": 0, "end": "stopped", "status": 130, "departing_bytes": [0] * 3,
        "no_majority_bytes": 0}, "Ctrl+C: the last record tells the stop (%d)" % process.returncode)
    check(open(os.path.join(folder, "kept.bin"), "rb").read() == b"kept" and
          err == b"quorvel-report: kept.bin: Not written, the comparison did not complete\n",
          "Ctrl+C: the image is left as it was, with a message %r" % err)


def test_completion():
    """The bash completion offers the new options and the formats."""
    library = "/usr/share/bash-completion/bash_completion"
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                          "completion", "quorvel-report")
    if not os.path.exists(library) or not shutil.which("bash"):
        print("bash-completion is not installed: the completion cases are skipped")
        return
    ask = ('t() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; '
           'COMP_POINT=${#COMP_LINE}; COMPREPLY=(); _quorvel_report 2>/dev/null; '
           'echo "${COMPREPLY[*]}"; }; ')
    cases = [(["--maj"], "--majority"), (["--cons"], "--consensus="), (["--form"], "--format="),
             (["--format", ""], "text jsonl csv"), (["--format=j"], "jsonl")]
    for words, offered in cases:
        line = " ".join("'%s'" % w for w in ["quorvel-report"] + words)
        result = subprocess.run(["bash", "-c", 'source "%s"; source "%s"; %s t %s'
                                 % (library, script, ask, line)], capture_output=True)
        check(result.stdout.decode().strip() == offered,
              "completion of %r: %r" % (words, result.stdout))


def main():
    args = sys.argv[1:]
    if "--emulator" in args:
        at = args.index("--emulator")
        EMULATOR.append(args[at + 1])
        del args[at:at + 2]
    tool = os.path.abspath(args[0])
    library = os.path.abspath(args[1]) if len(args) > 1 and args[1] else None
    with tempfile.TemporaryDirectory() as folder:
        test_random_cases(tool, folder)
        test_bad_input(tool, folder)
        test_completion()
        # Names with line ends and stray bytes exist on POSIX file systems only.
        if not EMULATOR:
            test_names(tool, folder)
        if library:
            test_failed_read(tool, library, folder)
        else:
            print("no fault library given: the failed-read cases are skipped")
        # Ctrl+C as a signal, seen through /proc.
        if not EMULATOR and os.path.isdir("/proc/self"):
            test_interrupt(tool, folder)
        else:
            print("under an emulator or without /proc: the Ctrl+C case is skipped")
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
