#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package stage: checks every script with shellcheck, builds the package the one way
# there is (dpkg-buildpackage, the tests running in dh_auto_test), judges it with lintian
# (errors and warnings fail), appstreamcli, desktop-file-validate and mandoc, installs it with
# apt-get, runs both programs from /usr/bin, and removes it with whatever came in for it, so
# the machine is left as found. Then checks the set-up scripts' answers for a user without root.
#   scripts/ci/ci-deb.sh BUILD_DIR        (for example build-pkg)
# With QUORVEL_DEB_TWICE=1 the package is built a second time in another folder and the two
# sets of .deb files must be equal byte for byte (reproducible builds).
# shellcheck disable=SC2317  # the helper functions run through check() and the trap
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$(mkdir -p "$1" && cd "$1" && pwd)"
case "$build/" in
"$root"/build*/) ;;
*) echo "ci-deb: BUILD_DIR must be a build* folder inside $root" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The packaging tools and judges, besides what the build itself needs.
"$root/scripts/install-deps.sh" dpkg-dev debhelper lintian appstream desktop-file-utils \
    shellcheck mandoc man-db git

if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q "install ok installed"; then
    echo "ci-deb: a quorvel package is installed already; remove it first" >&2
    exit 2
fi

fail=0
check() { # description, then the command that must succeed
    local what="$1"
    shift
    if "$@"; then echo "ci-deb: ok   $what"; else echo "ci-deb: FAIL $what" >&2; fail=1; fi
}
seconds() { echo "$((SECONDS - $1)) s"; }

# The project's files as a clean clone has them, from git or, in an unpacked archive, from the
# file system.
# shellcheck source=scripts/ci/source-files.sh
source "$root/scripts/ci/source-files.sh"

# Every shell script: by its #! line or, for a sourced one, its shellcheck directive; and the
# bash completion, which has neither.
start=$SECONDS
mapfile -d '' -t files < <(sourceFiles "$root")
scripts=()
for f in "${files[@]}"; do
    head -n1 "$root/$f" | grep -qE '^#!.*\b(ba|da)?sh\b|^# shellcheck shell=' &&
        scripts+=("$root/$f")
done
# From the root, so that a script's "shellcheck source=" path is found.
shellcheckFromRoot() { (cd "$root" && shellcheck -x "$@"); }
check "shellcheck on ${#scripts[@]} scripts" shellcheckFromRoot "${scripts[@]}"
check "shellcheck on the bash completion" \
    shellcheck -s bash "$root/packaging/completion/quorvel-report"

# Builds the package from a copy of the sources in folder $1; the .deb files land in $1.
buildPackage() {
    local dir="$1"
    rm -rf "$dir"
    mkdir -p "$dir/quorvel"
    sourceFiles "$root" | tar -C "$root" --null -T - -cf - | tar -C "$dir/quorvel" -xf -
    if ! (cd "$dir/quorvel" &&
        DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b \
            >"$dir/dpkg-buildpackage.log" 2>&1); then
        tail -n 60 "$dir/dpkg-buildpackage.log" >&2
        echo "ci-deb: FAIL dpkg-buildpackage (the whole log: $dir/dpkg-buildpackage.log)" >&2
        exit 1
    fi
}

start=$SECONDS
buildPackage "$build/a"
mapfile -t debs < <(ls "$build"/a/*.deb)
deb="$(ls "$build"/a/quorvel_*.deb)"
echo "ci-deb: built ${debs[*]##*/} in $(seconds "$start")"
# The tests' summary from dh_auto_test (none under nocheck).
grep "tests passed" "$build/a/dpkg-buildpackage.log" ||
    echo "ci-deb: the tests did not run (nocheck)"
dpkg-deb -f "$deb" Package Version Depends

if [ "${QUORVEL_DEB_TWICE:-}" = 1 ]; then
    start=$SECONDS
    buildPackage "$build/b-another-folder"
    for f in "${debs[@]}"; do
        check "reproducible: ${f##*/} equal in both builds" \
            cmp "$f" "$build/b-another-folder/${f##*/}"
    done
    echo "ci-deb: second build in $(seconds "$start")"
fi

check "the package takes its version from project()" test "$(dpkg-deb -f "$deb" Version)" = \
    "$(sed -n 's/^project(Quorvel VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")"
depends="$(dpkg-deb -f "$deb" Depends)"
check "the package depends on no -dev package" test "${depends/-dev/}" = "$depends"
check "the package depends on the Qt 6 Widgets runtime" \
    test "${depends/libqt6widgets6/}" != "$depends"
check "the package depends on the font the window is laid out with" \
    test "${depends/fonts-liberation/}" != "$depends"

# The judges. Overrides carry their reasons in debian/*.lintian-overrides.
echo "ci-deb: lintian ${debs[*]##*/}"
check "lintian: no error, no warning" lintian --fail-on error,warning --display-info "${debs[@]}"
tree="$build/tree"
rm -rf "$tree"
dpkg-deb -x "$deb" "$tree"
metainfo=("$tree"/usr/share/metainfo/*.metainfo.xml)
desktop=("$tree"/usr/share/applications/*.desktop)
check "appstreamcli validate ${metainfo[*]##*/}" appstreamcli validate --no-net "${metainfo[@]}"
silent() { # the command, which must succeed and print nothing
    local out
    out="$("$@" 2>&1)" || { printf '%s\n' "$out"; return 1; }
    [ -z "$out" ] || { printf '%s\n' "$out"; return 1; }
}
check "desktop-file-validate ${desktop[*]##*/} prints nothing" \
    silent desktop-file-validate "${desktop[@]}"
check "the metainfo and the desktop entry share one id" test \
    "$(basename "${metainfo[0]}" .metainfo.xml)" = "$(basename "${desktop[0]}" .desktop)"
for page in "$tree"/usr/share/man/man1/*.1.gz; do
    check "mandoc -Tlint ${page##*/}: nothing worse than style" mandoc -Tlint -W warning "$page"
done

# Installed with apt-get, which pulls in the Qt runtime it depends on.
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
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
            purge -y -qq "${added[@]}" >/dev/null
        echo "ci-deb: removed ${added[*]}"
    fi
    rm -rf "$before" "$after" "$work"
}
trap cleanup EXIT

$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
    install -y -qq "$deb" >/dev/null
echo "ci-deb: installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' quorvel)"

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
version="$(dpkg-deb -f "$deb" Version)"
firstLine="$(/usr/bin/quorvel-report --version | head -n1)"
check "quorvel-report --version names the package's version: $firstLine" \
    test "${firstLine% "$version"}" != "$firstLine"

# The installed window has no hook to close itself: it is up and waiting when timeout ends it.
status=0
QT_QPA_PLATFORM=offscreen timeout 10 /usr/bin/quorvel old.bin new.bin \
    >quorvel.log 2>&1 || status=$?
check "quorvel starts and keeps its window until it is closed (timeout's status: $status)" \
    test "$status" -eq 124
[ "$status" -eq 124 ] || cat quorvel.log >&2

page="$(man -w quorvel-report 2>/dev/null || true)"
check "man -w quorvel-report finds the page ($page)" test "$page" = /usr/share/man/man1/quorvel-report.1.gz
# man justifies its lines, so the words may stand two spaces apart.
check "man quorvel-report tells the exit status and the limit" \
    bash -c 'MANWIDTH=80 man quorvel-report 2>/dev/null | tr -s " " | grep -qi "stopped by Ctrl+C" &&
             MANWIDTH=80 man quorvel-report 2>/dev/null | grep -q 32735'
check "man -w quorvel finds the page" test "$(man -w quorvel 2>/dev/null)" = /usr/share/man/man1/quorvel.1.gz
check "the desktop entry opens files with quorvel" \
    grep -qx 'Exec=quorvel %F' /usr/share/applications/org.quorvel.quorvel.desktop
check "the desktop entry claims no file type" \
    bash -c '! grep -q "^MimeType=" /usr/share/applications/org.quorvel.quorvel.desktop'
check "the icons are installed" test -f /usr/share/icons/hicolor/scalable/apps/quorvel.svg -a \
    -f /usr/share/icons/hicolor/16x16/apps/quorvel.png -a -f /usr/share/icons/hicolor/256x256/apps/quorvel.png
check "the bash completion is installed" test -f /usr/share/bash-completion/completions/quorvel-report
check "the copyright file is installed" test -f /usr/share/doc/quorvel/copyright
docFile() { test -f "/usr/share/doc/quorvel/$1" -o -f "/usr/share/doc/quorvel/$1.gz"; }
check "README.md, docs/inputs.md and the README's pictures are installed" \
    bash -c "$(declare -f docFile)
    docFile README.md && docFile docs/inputs.md && docFile docs/screenshot.png &&
        docFile docs/map.png && docFile docs/screenshot-windows.png"
check "the split-regions example is installed" \
    test -f /usr/share/doc/quorvel/examples/split-regions.sh
check "man quorvel tells the exit without a display" \
    bash -c 'MANWIDTH=1000 man quorvel 2>/dev/null | grep -q "no display could be reached"'
check "man quorvel-report names the split-regions example" \
    bash -c 'MANWIDTH=1000 man quorvel-report 2>/dev/null | grep -q "examples/split.regions.sh"'

# The set-up scripts for a user who is not root and has no usable sudo: a package is missing,
# so they must say in one line what to run as root and exit 3, never 1.
if [ "$(id -u)" -eq 0 ]; then
    # A copy the other user can reach: a clone in root's home (mode 700) is out of its reach.
    reachable="$(mktemp -d)"
    chmod 755 "$reachable"
    cp "$root/scripts/install-deps.sh" "$reachable/"
    status=0
    setpriv --reuid=65534 --regid=65534 --clear-groups -- \
        "$reachable/install-deps.sh" quorvel-no-such-package </dev/null >out.txt 2>err.txt ||
        status=$?
    rm -rf "$reachable"
    check "install-deps.sh without root exits 3 (got $status)" test "$status" -eq 3
    oneLine() {
        [ "$(wc -l <err.txt)" -eq 1 ] &&
            grep -q "as root run: .*apt-get install .*quorvel-no-such-package" err.txt
    }
    check "and says in one line what to run as root: $(cat err.txt)" oneLine
fi

# QUORVEL_CLI=1 scripts/run.sh builds quorvel-report and nothing of the window.
start=$SECONDS
status=0
QUORVEL_CLI=1 QUORVEL_BUILD="$build/cli" "$root/scripts/run.sh" old.bin new.bin \
    >report.txt 2>run.log || status=$?
check "QUORVEL_CLI=1 scripts/run.sh runs quorvel-report (exit $status, $(seconds "$start"))" \
    test "$status" -eq 1
check "and its report is the README's" cmp -s report.txt expected.txt
check "and builds nothing of the window" test ! -e "$build/cli/app/quorvel" -a \
    ! -e "$build/cli/app/libquorvel_window.a"

if [ "$fail" -eq 0 ]; then
    echo "ci-deb: all checks passed"
else
    echo "ci-deb: some checks failed" >&2
fi
exit "$fail"
