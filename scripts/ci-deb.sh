#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with apt-get (which pulls in the
# Qt runtime it depends on), runs both installed programs from /usr/bin, checks the man pages,
# and removes the package and whatever apt-get installed for it, so the machine is left as found.
#   scripts/ci-deb.sh BUILD_DIR        (for example build-pkg)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$(mkdir -p "$1" && cd "$1" && pwd)"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# dpkg-dev for dpkg-shlibdeps, file for CPack to find the programs, man-db for the page check.
"$root/scripts/install-deps.sh" dpkg-dev file man-db

if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q "install ok installed"; then
    echo "ci-deb: a quorvel package is installed already; remove it first" >&2
    exit 2
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j 2 --target quorvel quorvel-report quorvel_man
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/quorvel_*.deb)"
echo "ci-deb: built $deb"
dpkg-deb -f "$deb" Package Version Depends
if dpkg-deb -f "$deb" Depends | grep -q -- '-dev'; then
    echo "ci-deb: FAIL: the package depends on a -dev package" >&2
    exit 1
fi
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || {
    echo "ci-deb: FAIL: the package does not depend on the Qt 6 Widgets runtime" >&2
    exit 1
}

before="$(mktemp)"
work="$(mktemp -d)"
dpkg-query -W -f='${Package}\n' | sort >"$before"
cleanup() {
    local after
    after="$(mktemp)"
    dpkg-query -W -f='${Status} ${Package}\n' | awk '/ installed /{print $NF}' | sort >"$after"
    # quorvel and every package that came in with it, and nothing else.
    mapfile -t added < <(comm -13 "$before" "$after")
    if [ ${#added[@]} -gt 0 ]; then
        $sudo apt-get purge -y -qq "${added[@]}" >/dev/null
        echo "ci-deb: removed ${added[*]}"
    fi
    rm -rf "$before" "$after" "$work"
}
trap cleanup EXIT

$sudo apt-get install -y -qq "$deb" >/dev/null
echo "ci-deb: installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' quorvel)"

fail=0
check() { # description, then the command that must succeed
    local what="$1"
    shift
    if "$@"; then echo "ci-deb: ok   $what"; else echo "ci-deb: FAIL $what" >&2; fail=1; fi
}

# The README's example: two files that differ at offset 16 and where the second has ended.
cd "$work"
head -c 1235 /dev/zero | tr '\0' 'x' >old.bin
printf 'A' | dd of=old.bin bs=1 seek=16 conv=notrunc status=none
printf '\xab' | dd of=old.bin bs=1 seek=1234 conv=notrunc status=none
head -c 1234 old.bin >new.bin
printf 'a' | dd of=new.bin bs=1 seek=16 conv=notrunc status=none
printf ';Number of differences\r\n2 (0x2)\r\n\r\nF1 - old.bin <1235b>\r\nF2 - new.bin <1234b>\r\n\r\n;OFFSET      F1   F2   \r\n0x0000000010 0x41 0x61 \r\n0x00000004D2 0xAB eof  \r\n' >expected.txt

status=0
/usr/bin/quorvel-report old.bin new.bin >report.txt || status=$?
check "quorvel-report exits 1 on differing files (got $status)" test "$status" -eq 1
check "quorvel-report writes the README's report byte for byte" cmp -s report.txt expected.txt
status=0
/usr/bin/quorvel-report old.bin old.bin >/dev/null || status=$?
check "quorvel-report exits 0 on identical files (got $status)" test "$status" -eq 0

status=0
QT_QPA_PLATFORM=offscreen QUORVEL_EXIT_ON_FINISH=1 timeout 60 /usr/bin/quorvel old.bin new.bin \
    >quorvel.log 2>&1 || status=$?
check "quorvel runs the comparison to its finish and exits 0 (got $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || cat quorvel.log >&2

page="$(man -w quorvel-report 2>/dev/null || true)"
check "man -w quorvel-report finds the page ($page)" test "$page" = /usr/share/man/man1/quorvel-report.1.gz
check "man quorvel-report tells the exit status and the limit" \
    bash -c 'MANWIDTH=80 man quorvel-report 2>/dev/null | grep -q "stopped by Ctrl+C\|Stopped by Ctrl+C" &&
             MANWIDTH=80 man quorvel-report 2>/dev/null | grep -q 32735'
check "man -w quorvel finds the page" test "$(man -w quorvel 2>/dev/null)" = /usr/share/man/man1/quorvel.1.gz
check "the desktop entry opens files with quorvel" \
    grep -qx 'Exec=quorvel %F' /usr/share/applications/quorvel.desktop
check "the icons are installed" test -f /usr/share/icons/hicolor/scalable/apps/quorvel.svg -a \
    -f /usr/share/icons/hicolor/16x16/apps/quorvel.png -a -f /usr/share/icons/hicolor/256x256/apps/quorvel.png
check "the bash completion is installed" test -f /usr/share/bash-completion/completions/quorvel-report

[ "$fail" -eq 0 ] && echo "ci-deb: all checks passed" || echo "ci-deb: some checks failed" >&2
exit "$fail"
