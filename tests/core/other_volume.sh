#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quorvel-report.exe under wine writing "-o Y:report.txt", a drive-relative name on another
# volume (drive Y mapped to a folder on the host's /dev/shm, the current folder on /tmp): the
# report must land in Y's folder, complete, with no temporary file left on either side.
#   other_volume.sh WINE REPORT_EXE
set -euo pipefail
wine="$1"
exe="$(realpath "$2")"
prefix="${WINEPREFIX:-$HOME/.wine}"
volume=/dev/shm
if [ ! -d "$volume" ] || [ "$(stat -c %d "$volume")" = "$(stat -c %d /tmp)" ]; then
    echo "SKIP: no second volume (/dev/shm) to map a drive to"
    exit 77
fi
letter=""
for l in y x w v u t s r q p; do
    if [ ! -e "$prefix/dosdevices/$l:" ]; then
        letter="$l"
        break
    fi
done
[ -n "$letter" ] || { echo "no free drive letter in $prefix"; exit 1; }

here="$(mktemp -d /tmp/quorvel-volume-XXXXXX)"
there="$(mktemp -d "$volume/quorvel-volume-XXXXXX")"
trap 'rm -rf "$here" "$there"; rm -f "$prefix/dosdevices/$letter:"' EXIT
ln -s "$there" "$prefix/dosdevices/$letter:"
cd "$here"
printf 'same\001' >a
printf 'same\002' >b
"$wine" "$exe" -o plain.txt a b || true
status=0
"$wine" "$exe" -o "${letter^^}:report.txt" a b 2>err.txt || status=$?

failed=0
[ "$status" = 1 ] || { echo "FAIL: exit $status, not 1: $(cat err.txt)"; failed=1; }
[ ! -s err.txt ] || { echo "FAIL: said: $(cat err.txt)"; failed=1; }
cmp -s plain.txt "$there/report.txt" ||
    { echo "FAIL: the report on ${letter^^}: differs"; failed=1; }
listing() { find "$1" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' '; }
[ "$(listing "$there")" = "report.txt " ] ||
    { echo "FAIL: on ${letter^^}: $(listing "$there")"; failed=1; }
[ "$(listing "$here")" = "a b err.txt plain.txt " ] ||
    { echo "FAIL: left in the current folder: $(listing "$here")"; failed=1; }
[ "$failed" = 0 ] && echo "ok: -o ${letter^^}:report.txt written on the other volume, nothing left"
exit "$failed"
