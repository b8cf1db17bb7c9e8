#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed of quorvel-report's scripting options beside GNU cmp, on files in the page cache:
#   -s against cmp -s (a pair that differs at offset 0, an identical pair),
#   --max-differences=0 on a pair that differs in every byte against cmp -l | cat, with peak
#   memory, and --regions on a pair with 1000 differing regions against an identical pair.
# Prints figures and PASS/MISS against the goals; information only, it exits 0 once the figures
# are out.
#
#   bench/options.sh [PATH/TO/quorvel-report]     (default build/cli/quorvel-report)
#   RUNS=5 SIZE_MIB=1024 ALL_MIB=64 bench/options.sh ...
#
# Builds nothing: build a Release quorvel-report first. Needs about 4 x SIZE_MIB + 3 x ALL_MIB
# of free space under /tmp (a few GiB for the no-limit reports). Commands of one comparison run
# interleaved (A B A B ...), so a burst of outside load hits all of them alike.

set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/timing.sh
source "$HERE/timing.sh"
bench_start options "${1:-}"
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
ALL_MIB=${ALL_MIB:-64}

export TMPDIR=$DIR

echo "quorvel-report: $REPORT"
echo "files: $SIZE_MIB MiB and $ALL_MIB MiB in $DIR, $RUNS runs per command, $(nproc) cores," \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "making test files..."
python3 "$HERE/makefiles.py" data A "$SIZE_MIB" || exit 2
cp A B && cp A F && cp A R || exit 2
python3 "$HERE/makefiles.py" regions F 1 1 || exit 2      # one byte in the middle...
printf '\377' | dd of=F bs=1 count=1 conv=notrunc status=none || exit 2   # ...and offset 0
python3 "$HERE/makefiles.py" regions R 1000 1024 || exit 2
python3 "$HERE/makefiles.py" data X "$ALL_MIB" && python3 "$HERE/makefiles.py" invert X Y || exit 2
# Warm the page cache; every measured command then reads from memory alike.
cat A B F R X Y >/dev/null

Q=$(printf '%q' "$REPORT")
# Figures of a program that gives wrong answers mean nothing: check the answers once first.
"$REPORT" -s A B; s1=$?
"$REPORT" -s A F; s2=$?
regions=$("$REPORT" --regions --dec A R | sed -n 2p | tr -d '\r')
rows=$("$REPORT" --max-differences=0 --no-header X Y | wc -l)
if ((s1 != 0 || s2 != 1 || regions != 1000 || rows != ALL_MIB * 1024 * 1024)); then
    echo "WARNING: unexpected answers (-s: $s1/$s2, $regions regions, $rows rows)"
fi

echo
echo "-s, pair differing at offset 0:"
measure qs0 "$Q -s A F" cs0 "cmp -s A F"
goal "-s differing at 0: quorvel-report / cmp -s" qs0 cs0 1.5
echo "-s, identical pair:"
measure qsi "$Q -s A B" csi "cmp -s A B"
goal "-s identical: quorvel-report / cmp -s" qsi csi 0.5
echo "--max-differences=0, $ALL_MIB MiB differing in every byte, to a pipe:"
measure qall "$Q --max-differences=0 X Y | cat" cmpl "cmp -l X Y | cat"
goal "every byte: quorvel-report / cmp -l" qall cmpl 0.5
echo "--regions, 1000 regions of 1 KiB against identical files:"
measure qreg "$Q --regions A R" qid "$Q --regions A B"
goal "--regions: 1000 regions / identical" qreg qid 1.2

MEM=()
if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -o rss -f %M "$REPORT" --max-differences=0 X Y 2>/dev/null | cat >/dev/null
    MEM+=("$(printf 'peak memory, quorvel-report --max-differences=0: %8s KiB (goal < 65536)' \
        "$(tail -n1 rss)")")
    /usr/bin/time -o rss -f %M cmp -l X Y 2>/dev/null | cat >/dev/null
    MEM+=("$(printf 'peak memory, cmp -l:                            %8s KiB' "$(tail -n1 rss)")")
else
    echo "options.sh: /usr/bin/time missing (Debian package 'time'); peak memory is skipped" >&2
fi

echo
echo "=== summary ($SIZE_MIB MiB files, $ALL_MIB MiB every-byte pair, median of $RUNS runs) ==="
printf '%s\n' "${ROWS[@]}" "${MEM[@]}"
exit 0
