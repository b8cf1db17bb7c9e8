#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Saves reports through two builds of the window as a user would, under openbox on a private
# Xvfb (Save (Hex) or Save (Dec) by its accelerator, the name typed into the save dialog), and
# compares them byte for byte: two, three and forty files, a run that reaches the limit of
# differences, and a save made while a long run is under way. A save during a run holds the
# rows found so far, so it is judged against the finished report of the other build: the same
# bytes, with that save's count line and as many rows as it holds.
# Usage: scripts/compare-builds/same-reports.sh NEW_BUILD_DIR OLD_BUILD_DIR   (builds nothing)
# Prints one line per comparison; exits 1 if any differs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -eq 2 ] || { echo "usage: $0 NEW_BUILD_DIR OLD_BUILD_DIR" >&2; exit 2; }
"$root/scripts/install-deps.sh" xvfb openbox xdotool python3
new="$(cd "$1" && pwd)/app/quorvel"
old="$(cd "$2" && pwd)/app/quorvel"
for tool in "$new" "$old"; do
    [ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }
done
work="$(mktemp -d /tmp/quorvel-reports.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export NEW="$new" OLD="$old" WORK="$work" ROOT="$root"
# shellcheck disable=SC2016 # expanded by the inner shell
QT_QPA_PLATFORM=xcb "$root/scripts/x11/with-xvfb.sh" bash -c '
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap "kill $wm 2>/dev/null || true" EXIT
sleep 1
cd "$WORK"
python3 - <<PY
import os, random
r = random.Random(2026)
def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
base = bytes(r.randrange(256) for _ in range(30000))
def vary(data, count, seed):
    g = random.Random(seed)
    out = bytearray(data)
    for _ in range(count):
        out[g.randrange(len(out))] ^= 1 + g.randrange(255)
    return bytes(out)
os.makedirs("two"); os.makedirs("three"); os.makedirs("forty"); os.makedirs("limit")
write("two/a", base); write("two/b", vary(base, 300, 1)[:25000])
write("three/a", base); write("three/b", vary(base, 200, 2)); write("three/c", vary(base, 50, 3) + b"tail")
for i in range(40):
    write("forty/f%02d" % i, vary(base, 5 * i, 10 + i)[: 30000 - 10 * i])
write("limit/a", bytes(40000)); write("limit/b", bytes([255]) * 40000)
PY
# Long enough for the save dialog to be used while the run goes on; the limit at its end.
mkdir long
truncate -s 16G long/a long/b
python3 "$ROOT/bench/makefiles.py" patch long/b 32768

# Saves with the accelerator key ($3: h or d) from the window of $1 on the files that follow,
# to the path $2; at_once: while the run is under way, else once it has finished.
save() {
    local quorvel="$1" out="$2" key="$3" when="$4"
    shift 4
    "$quorvel" "$@" >/dev/null 2>&1 &
    local app=$!
    local win
    win=$(xdotool search --sync --onlyvisible --name "^Quorvel v.1.1\$" | head -n1)
    if [ "$when" = later ]; then
        # Small runs are over at once; one that reaches the limit ends with its box, which is
        # dismissed first.
        sleep 2
        if [ "$(basename "$(dirname "$1")")" = limit ] || [ "$1" = long/a ]; then
            box=$(timeout 180 xdotool search --sync --onlyvisible --name "^Warning\$" |
                  head -n1)
            xdotool windowactivate --sync "$box" key Return
            sleep 0.5
        fi
    fi
    xdotool windowactivate --sync "$win" key "alt+$key"
    local dialog
    dialog=$(xdotool search --sync --onlyvisible --name "^Save Differences File\$" | head -n1)
    xdotool windowactivate --sync "$dialog"
    sleep 0.3
    xdotool key ctrl+a type --delay 5 "$out"
    xdotool key Return
    for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
    sleep 3
    if box=$(xdotool search --onlyvisible --name "^Warning\$" 2>/dev/null | head -n1) &&
        [ -n "$box" ]; then
        xdotool windowactivate --sync "$box" key Return
        sleep 0.5
    fi
    xdotool windowactivate --sync "$win" key Escape 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}

status=0
for set in two three forty limit; do
    for key in h d; do
        save "$NEW" "$WORK/$set-$key-new.txt" "$key" later "$set"/*
        save "$OLD" "$WORK/$set-$key-old.txt" "$key" later "$set"/*
        if [ -s "$WORK/$set-$key-new.txt" ] &&
            cmp -s "$WORK/$set-$key-new.txt" "$WORK/$set-$key-old.txt"; then
            echo "same   $set, Save ($key): $(wc -c < "$WORK/$set-$key-new.txt") bytes," \
                 "$(sed -n 2p "$WORK/$set-$key-new.txt" | tr -d "\r")"
        else
            echo "DIFFER $set, Save ($key)"
            status=1
        fi
    done
done
# During a run: each build saves while its run goes on; the other build finishes, and the
# save must be that report with its own count line and as many rows as it holds.
for key in h d; do
    save "$OLD" "$WORK/long-$key-old-final.txt" "$key" later long/a long/b
    for build in NEW OLD; do
        during="$WORK/long-$key-$build-during.txt"
        save "${!build}" "$during" "$key" at_once long/a long/b
        if python3 - "$during" "$WORK/long-$key-old-final.txt" <<PY
import sys
during = open(sys.argv[1], "rb").read().split(b"\r\n")
final = open(sys.argv[2], "rb").read().split(b"\r\n")
header = 7  # title, count, empty, two files, empty, column header
rows = len(during) - 1 - header
expected = final[:1] + during[1:2] + final[2:header] + final[header:header + rows] + [b""]
print("  %s: count line %s, %d rows of %d" % (sys.argv[1].split("/")[-1],
      during[1].decode(), rows, len(final) - 1 - header))
sys.exit(0 if rows >= 0 and during == expected else 1)
PY
        then
            echo "same   during a run, Save ($key), $build build, as the finished report"
        else
            echo "DIFFER during a run, Save ($key), $build build"
            status=1
        fi
    done
done
exit "$status"
'
