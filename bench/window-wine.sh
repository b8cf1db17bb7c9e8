#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window on Win32 under wine beside the Linux window (Qt, offscreen) on the same files, in
# interleaved rounds (wine, Linux, quorvel-report, wine, ...), so that outside load hits all
# alike. Both windows are their unattended builds: they close by themselves at the finish and
# print the start-to-finished time, the run alone, and how long input would have waited at
# most during the run: on both the longest wait of a call posted every 5 ms (input ranks
# with posted calls), beside the longest gap of a 5 ms timer (which ranks below painting on
# Windows).
#   (a) 2 x 2 GiB, one difference every 64 KiB (the run stops at the 32735 limit)
#   (c) 300 x 64 KiB, the last differing everywhere (the limit, 301 columns)
# The Linux window runs offscreen, and also on the X display wine draws on ("linux on X"), as
# a user would see it there. Times are medians of runs with no watch on the UI thread; stalls
# come from watched runs in the same rounds.
# Peak memory (the median and the largest of the rounds): the Win32 window's peak working set
# (as Windows counts it), the Linux window's peak resident set (/usr/bin/time). Wine's own
# start-up is measured on two empty files and shown beside. Not a test: it prints figures.
# Files are sparse, under /tmp, removed after.
# Needs DISPLAY (wine draws with X; scripts/x11/with-xvfb.sh) and WINEPREFIX.
# Usage: bench/window-wine.sh WIN_BUILD_DIR LINUX_BUILD_DIR   (RUNS, default 5; CASES, default
#        "start a c")
#        BASELINE_WIN=OLDER_WIN_BUILD_DIR BASELINE_LINUX=OLDER_LINUX_BUILD_DIR ...: the older
#        windows too, in the same interleaved rounds ("wine old", "linux old"), so that
#        outside load hits old and new alike.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
winExe="$(cd "$1" && pwd)/bin/quorvel-unattended.exe"
linuxWindow="$(cd "$2" && pwd)/app/quorvel-unattended"
report="$(cd "$2" && pwd)/cli/quorvel-report"
runs="${RUNS:-5}"
cases="${CASES:-start a c}"
oldWinExe=""
oldLinuxWindow=""
[ -z "${BASELINE_WIN:-}" ] || oldWinExe="$(cd "$BASELINE_WIN" && pwd)/bin/quorvel-unattended.exe"
[ -z "${BASELINE_LINUX:-}" ] ||
    oldLinuxWindow="$(cd "$BASELINE_LINUX" && pwd)/app/quorvel-unattended"
for tool in "$winExe" "$linuxWindow" "$report" /usr/bin/time $oldWinExe $oldLinuxWindow; do
    [ -e "$tool" ] || { echo "no $tool: build it first" >&2; exit 2; }
done
: "${DISPLAY:?needs an X display for wine}"
work="$(mktemp -d /tmp/quorvel-bench-wine.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
largest() { sort -n | tail -n1; }
field() { sed -nE "s/.*$1 ([0-9]+) .*/\\1/p" <<<"$2" | head -1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# RUNS interleaved rounds on the files given; prints one line per program. Times come from
# runs with no watch (QUORVEL_UNWATCHED: watching costs a run under wine about 40 ms); the
# stalls from watched runs of the same round.
measure() {
    local wf="" wr="" ws="" wt="" wm="" lf="" lr="" ls="" lm="" xf="" xr="" rr="" line t
    local of="" or="" os="" ot="" om="" pf="" pr="" ps="" pm=""
    cat "$@" >/dev/null
    for _ in $(seq "$runs"); do
        line="$(QUORVEL_UNWATCHED=1 wine "$winExe" "$@" 2>&1 >/dev/null |
            grep 'finished after' || true)"
        wf+="$(field 'finished after' "$line") "
        wr+="$(field 'run' "$line") "
        wm+="$(field 'peak working set' "$line") "
        line="$(QUORVEL_UNWATCHED=1 /usr/bin/time -o "$work/peak" -f %M "$linuxWindow" "$@" \
            2>&1 >/dev/null | grep 'finished after' || true)"
        lf+="$(field 'finished after' "$line") "
        lr+="$(field 'run' "$line") "
        lm+="$(tail -n1 "$work/peak") "
        if [ -n "$oldWinExe" ]; then
            line="$(QUORVEL_UNWATCHED=1 wine "$oldWinExe" "$@" 2>&1 >/dev/null |
                grep 'finished after' || true)"
            of+="$(field 'finished after' "$line") "
            or+="$(field 'run' "$line") "
            om+="$(field 'peak working set' "$line") "
        fi
        if [ -n "$oldLinuxWindow" ]; then
            line="$(QUORVEL_UNWATCHED=1 /usr/bin/time -o "$work/peak" -f %M "$oldLinuxWindow" \
                "$@" 2>&1 >/dev/null | grep 'finished after' || true)"
            pf+="$(field 'finished after' "$line") "
            pr+="$(field 'run' "$line") "
            pm+="$(tail -n1 "$work/peak") "
        fi
        line="$(QUORVEL_UNWATCHED=1 QT_QPA_PLATFORM=xcb "$linuxWindow" "$@" 2>&1 >/dev/null |
            grep 'finished after' || true)"
        xf+="$(field 'finished after' "$line") "
        xr+="$(field 'run' "$line") "
        t=$(now_ms)
        "$report" -o /dev/null "$@" 2>/dev/null || true
        rr+="$(($(now_ms) - t)) "
        line="$(wine "$winExe" "$@" 2>&1 >/dev/null | grep 'finished after' || true)"
        ws+="$(field 'stall' "$line") "
        wt+="$(field 'timer gap' "$line") "
        line="$("$linuxWindow" "$@" 2>&1 >/dev/null | grep 'finished after' || true)"
        ls+="$(field 'stall' "$line") "
        if [ -n "$oldWinExe" ]; then
            line="$(wine "$oldWinExe" "$@" 2>&1 >/dev/null | grep 'finished after' || true)"
            os+="$(field 'stall' "$line") "
            ot+="$(field 'timer gap' "$line") "
        fi
        if [ -n "$oldLinuxWindow" ]; then
            line="$("$oldLinuxWindow" "$@" 2>&1 >/dev/null | grep 'finished after' || true)"
            ps+="$(field 'stall' "$line") "
        fi
    done
    pick() { tr ' ' '\n' <<<"$1" | grep . | "$2"; }
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
    local w l x
    w="$(pick "$wf" median)"
    l="$(pick "$lf" median)"
    x="$(pick "$xf" median)"
    printf '    wine         finished %6s ms, run %6s ms, stall %4s ms (timer %4s), peak ws %7s / %7s KiB\n' \
        "$w" "$(pick "$wr" median)" "$(pick "$ws" largest)" "$(pick "$wt" largest)" \
        "$(pick "$wm" median)" "$(pick "$wm" largest)"
    printf '    linux        finished %6s ms, run %6s ms, stall %4s ms, peak resident   %7s / %7s KiB\n' \
        "$l" "$(pick "$lr" median)" "$(pick "$ls" largest)" "$(pick "$lm" median)" \
        "$(pick "$lm" largest)"
    if [ -n "$oldWinExe" ]; then
        printf '    wine old     finished %6s ms, run %6s ms, stall %4s ms (timer %4s), peak ws %7s / %7s KiB\n' \
            "$(pick "$of" median)" "$(pick "$or" median)" "$(pick "$os" largest)" \
            "$(pick "$ot" largest)" "$(pick "$om" median)" "$(pick "$om" largest)"
    fi
    if [ -n "$oldLinuxWindow" ]; then
        printf '    linux old    finished %6s ms, run %6s ms, stall %4s ms, peak resident   %7s / %7s KiB\n' \
            "$(pick "$pf" median)" "$(pick "$pr" median)" "$(pick "$ps" largest)" \
            "$(pick "$pm" median)" "$(pick "$pm" largest)"
    fi
    printf '    linux on X   finished %6s ms, run %6s ms\n' "$x" "$(pick "$xr" median)"
    echo "    wine / linux $(ratio "$w" "$l"), wine / linux on X $(ratio "$w" "$x")"
    echo "    quorvel-report (Linux) $(pick "$rr" median) ms"
}

# wants CASE: whether the case was asked for.
wants() { [[ " $cases " == *" $1 "* ]]; }

echo "load before: $(uptime)"
echo "median of $runs interleaved rounds (stall: the largest; peak: the median / the largest)"
: >empty1
: >empty2
if wants start; then
    echo "(start-up) two empty files"
    measure empty1 empty2
fi
if wants a; then
    truncate -s 2G a1
    truncate -s 2G a2
    python3 "$root/bench/makefiles.py" patch a2 32768
    echo "(a) 2 x 2 GiB, one difference every 64 KiB"
    measure a1 a2
    rm -f a1 a2
fi
if wants c; then
    mkdir wide
    for i in $(seq -w 1 299); do head -c 65536 /dev/zero >"wide/f$i"; done
    head -c 65536 /dev/zero | tr '\0' '\377' >wide/f300
    echo "(c) 300 x 64 KiB, the last differing everywhere"
    measure wide/f*
fi
echo "load after: $(uptime)"
