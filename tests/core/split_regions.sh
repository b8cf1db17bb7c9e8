#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The split-and-merge example against one whole run: for each case the same report bytes and
# the same exit status as `quorvel-report --regions --dec FILE...`.
#   split_regions.sh EXAMPLE QUORVEL_REPORT
set -uo pipefail
example="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
PATH="$(cd "$(dirname "$2")" && pwd):$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# a: 20000 random bytes. b: regions that a 4 KiB part boundary cuts (4090..4099, and 8191..8192
# across two boundaries), one lone byte, and the end cut at 19000. c: like b with one more
# region, so three files. same: a copy of a.
head -c 20000 /dev/urandom >a
cp a b
poke() { printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
poke b 4090 XXXXXXXXXX
poke b 8191 YY
poke b 12000 Z
truncate -s 19000 b
cp b c
poke c 100 Q
cp a same

fail=0
run() { # part, files...
    local part="$1" wantStatus=0 gotStatus=0
    shift
    quorvel-report --regions --dec "$@" >want.txt || wantStatus=$?
    bash "$example" -p "$part" -j 2 "$@" >got.txt || gotStatus=$?
    if [ "$gotStatus" -ne "$wantStatus" ] || ! cmp -s want.txt got.txt; then
        echo "FAIL -p $part $*: status $gotStatus (want $wantStatus)"
        diff want.txt got.txt
        fail=1
    else
        echo "ok   -p $part $*: status $gotStatus, $(sed -n 2p got.txt | tr -d '\r') regions"
    fi
}
for part in 1000 4K 4090 5000 1M; do
    run "$part" a b
    run "$part" a b c
done
run 4K a same
: >empty1
: >empty2
run 4K empty1 empty2

# A file that cannot be opened is trouble (2), with quorvel-report's message.
status=0
bash "$example" -p 4K a missing >/dev/null 2>err.txt || status=$?
if [ "$status" -eq 2 ] && grep -q "quorvel-report: missing: " err.txt; then
    echo "ok   a missing file: status 2, $(cat err.txt)"
else
    echo "FAIL a missing file: status $status, $(cat err.txt)"
    fail=1
fi
exit "$fail"
