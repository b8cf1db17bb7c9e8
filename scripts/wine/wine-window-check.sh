#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quorvel.exe under wine, as a user meets it: a real window under openbox on the caller's X
# display, driven with xdotool. Checks the warnings for one or no file, the "Error" box, the
# "Warning" box at the limit, closing refused during a run, Break, Esc and Enter, the place,
# size and least size of the window, and reports saved with Alt+H and Alt+D through the save
# dialog, byte for byte against the Linux quorvel-report on the same files (names in Polish,
# Cyrillic and Japanese against quorvel-report.exe, as both put names in the ANSI code page).
# Needs DISPLAY (scripts/x11/with-xvfb.sh) and WINEPREFIX.
#   wine-window-check.sh QUORVEL_EXE QUORVEL_REPORT_EXE LINUX_QUORVEL_REPORT
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(realpath "$1")"
reportExe="$(realpath "$2")"
linux="$(realpath "$3")"
: "${DISPLAY:?wine-window-check needs an X display}"
: "${WINEPREFIX:?wine-window-check needs a WINEPREFIX}"

work="$(mktemp -d /tmp/quorvel-wine-window-XXXXXX)"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
runs=()
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    for run in "${runs[@]}"; do
        kill "$run" 2>/dev/null || true
    done
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# shellcheck source=scripts/wine/xwindows.sh
. "$here/xwindows.sh"

failed=0
fail() {
    echo "wine-window-check: FAIL: $*" >&2
    failed=1
}
pass() { echo "wine-window-check: ok: $*"; }
# Passes $2 when $1 is 0, else fails $3.
judge() {
    if [ "$1" = 0 ]; then pass "$2"; else fail "$3 ($1)"; fi
}

# Starts quorvel.exe on the arguments in the background; its exit status goes to $work/status.
start() {
    # A window left running by a check that failed would stand in for the next one's: the
    # prefix's programs end first (this script's own prefix, or CI's fresh one).
    if [ "${#runs[@]}" -gt 0 ] && [ ! -s "$work/status" ]; then
        echo "wine-window-check: the last program still runs; ending it"
        wineserver -k 2>/dev/null || true
        sleep 1
    fi
    rm -f "$work/status"
    (
        status=0
        wine "$exe" "$@" >/dev/null 2>&1 || status=$?
        echo "$status" >"$work/status"
    ) &
    runs+=($!)
}
# Waits up to $1 seconds for the program to end; its status, or "running".
ended() {
    local tries=$(($1 * 10))
    while [ "$tries" -gt 0 ] && [ ! -s "$work/status" ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    [ -s "$work/status" ] && cat "$work/status" || echo running
}
# Saves the window $1's report with Alt+$2 as $3 (a name in the current folder, typed without
# its extension) and waits until it is byte-identical to $4, up to $5 seconds: a report saved
# before the run's finish holds fewer rows, so the save is repeated until the run is done.
saveAndCompare() {
    local id="$1" letter="$2" name="$3" want="$4" seconds="$5" dialog tries
    tries="$seconds"
    while [ "$tries" -gt 0 ]; do
        keys "$id" "alt+$letter"
        if ! dialog="$(waitWindow "Save Differences File" 15)"; then
            fail "Alt+$letter opened no \"Save Differences File\" dialog"
            return
        fi
        sleep 0.5
        xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
        xdotool type --delay 20 "$name"
        xdotool key Return
        sleep 1
        # No question before the old report is replaced: the dialog is gone.
        if waitWindow "Save Differences File" 1 >/dev/null; then
            fail "the save dialog stayed (an overwrite question?)"
            return
        fi
        cmp -s "$name.txt" "$want" && return 0
        tries=$((tries - 1))
    done
    fail "$name.txt (Alt+$letter) differs from $(basename "$want")"
    cmp "$name.txt" "$want" || true
}

# The place and size: the client area 570 x 388 where the window was put, before the sizing
# frame makes it smaller by the frames' difference at the same place.
printf 'abc' >a.bin
printf 'abd' >b.bin
start a.bin b.bin
if id="$(waitWindow "Quorvel v.1.1" 30)"; then
    geometry="$(xwininfo -id "$id")"
    width="$(sed -n 's/^ *Width: //p' <<<"$geometry")"
    height="$(sed -n 's/^ *Height: //p' <<<"$geometry")"
    hints="$(xprop -id "$id" WM_NORMAL_HINTS)"
    echo "window at first look: ${width}x$height; $(tr '\n\t' '  ' <<<"$hints")"
    case "${width}x$height" in
    570x388 | 568x386) pass "client area ${width}x$height" ;;
    *) fail "the client area is ${width}x$height, not 570x388 (568x386 with the sizing frame)" ;;
    esac
    grep -q "program specified location" <<<"$hints" ||
        fail "the window's place was left to the window manager"
    # The least size is the system's to keep (WM_GETMINMAXINFO, tested in-process); wine
    # passes no least size for a sizing frame to the window manager, so it is not judged here.
    sleep 1
    keys "$id" Return
    judge "$(ended 20)" "Enter in the finished state ends the program, exit 0" \
        "Enter in the finished state did not end the program with 0"
else
    fail "no window \"Quorvel v.1.1\""
fi

# One or no file: the Polish warning, then the end with exit status 0.
for args in "" "a.bin"; do
    # shellcheck disable=SC2086 # no argument, or one
    start $args
    if id="$(waitWindow "Ostrzeżenie" 30)"; then
        keys "$id" Return
        judge "$(ended 20)" "\"Ostrzeżenie\" for ${args:-no file}, exit 0" \
            "after \"Ostrzeżenie\" for '${args}'"
    else
        fail "no \"Ostrzeżenie\" box for '${args}'"
    fi
    waitWindow "Quorvel v.1.1" 1 >/dev/null && fail "the window showed for '${args}'"
done

# A file that cannot be opened: the "Error" box; then the finished window, left with Esc.
start a.bin missing.bin
if id="$(waitWindow "Error" 30)"; then
    keys "$id" Return
    pass "\"Error\" box for an unopenable file"
    if id="$(waitWindow "Quorvel v.1.1" 10)"; then
        keys "$id" Escape
        judge "$(ended 20)" "Esc in the finished state ends the program" \
            "Esc in the finished state did not end the program"
    fi
else
    fail "no \"Error\" box for an unopenable file"
fi

# Closing refused during a run, Break with Esc, then the end with Esc. The files are large enough
# (and sparse) that the run is still under way at Break however many workers read them.
truncate -s 64G big1.bin
truncate -s 64G big2.bin
start big1.bin big2.bin
if id="$(waitWindow "Quorvel v.1.1" 30)"; then
    sleep 1
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    # Alt+F4 is the window manager's close, as its close button.
    xdotool key --clearmodifiers alt+F4
    sleep 1
    if [ "$(ended 1)" = running ] && waitWindow "Quorvel v.1.1" 1 >/dev/null; then
        pass "closing refused during the run (Alt+F4)"
    else
        fail "the window closed during the run"
    fi
    keys "$id" Escape
    sleep 2
    [ "$(ended 1)" = running ] || fail "Break ended the program"
    keys "$id" Escape
    judge "$(ended 30)" "Break, then Esc ends the program with 0" \
        "after Break, Esc did not end the program"
fi
rm -f big1.bin big2.bin

# Reports through the save dialog against the Linux quorvel-report on the same files: hex and
# dec, N = 2, 3, 5, with "(eof)", at the limit of 32735 differences (a "Warning" box).
head -c 70000 /dev/urandom >r1.bin
head -c 70000 /dev/urandom >r2.bin
head -c 50000 /dev/urandom >r3.bin
printf 'same\001\002\003' >s1.bin
printf 'same\001\005' >s2.bin
printf 'sa' >s3.bin
printf 'samE\001\002\003xyz' >s4.bin
printf 'same\001\002\003' >s5.bin
check() {
    local label="$1" limit="$2"
    shift 2
    "$linux" --hex "$@" >"want-hex.txt" 2>/dev/null || true
    "$linux" --dec "$@" >"want-dec.txt" 2>/dev/null || true
    start "$@"
    local id
    if [ "$limit" = limit ]; then
        if id="$(waitWindow "Warning" 60)"; then
            keys "$id" Return
            pass "$label: \"Warning\" box at the limit"
        else
            fail "$label: no \"Warning\" box at the limit"
        fi
    fi
    if ! id="$(waitWindow "Quorvel v.1.1" 30)"; then
        fail "$label: no window"
        return
    fi
    saveAndCompare "$id" h "$label-hex" "want-hex.txt" 20
    saveAndCompare "$id" d "$label-dec" "want-dec.txt" 20
    cmp -s "$label-hex.txt" want-hex.txt && cmp -s "$label-dec.txt" want-dec.txt &&
        pass "$label: Alt+H and Alt+D reports byte-identical to the Linux quorvel-report"
    keys "$id" Return
    [ "$(ended 20)" = 0 ] || fail "$label: Enter did not end the program with 0"
}
check n2-eof no s1.bin s3.bin
check n3-limit limit r1.bin r2.bin r3.bin
check n5-eof no s1.bin s2.bin s3.bin s4.bin s5.bin

# Names in Polish, Cyrillic and Japanese open and show; the report names them as
# quorvel-report.exe does.
cp s1.bin 'żółw.bin'
cp s2.bin 'файл.bin'
cp s4.bin '日本.bin'
wine "$reportExe" --hex -o want-names.txt 'żółw.bin' 'файл.bin' '日本.bin' >/dev/null 2>&1 || true
start 'żółw.bin' 'файл.bin' '日本.bin'
if id="$(waitWindow "Quorvel v.1.1" 30)"; then
    saveAndCompare "$id" h names-hex want-names.txt 20
    cmp -s names-hex.txt want-names.txt &&
        pass "names in Polish, Cyrillic and Japanese: report as quorvel-report.exe's"
    grep -q "^;Number of differences" want-names.txt ||
        fail "quorvel-report.exe wrote no report on the named files"
    keys "$id" Return
    [ "$(ended 20)" = 0 ] || fail "names: Enter did not end the program with 0"
else
    fail "no window for the named files"
fi

[ "$failed" = 0 ] && echo "wine-window-check: all checks passed"
exit "$failed"
