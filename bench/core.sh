#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed benchmark of quorvel-report against GNU cmp and cat on files in the page cache.
# Prints figures and PASS/MISS against the goals; information only, it always exits 0 once
# the figures are out.
#
#   bench/core.sh [PATH/TO/quorvel-report]      (default /work/main/build-bench/cli/quorvel-report)
#   RUNS=5 SIZE_MIB=1024 bench/core.sh ...      runs per command; size of the test files
#
# Builds nothing: build a Release quorvel-report first. Needs about 4 x SIZE_MIB of free space
# under /tmp (the 4 GiB memory pair is sparse) and enough RAM to hold that in the page cache.
# The machine is shared, so the commands of one comparison are run interleaved (A B C A B C
# ...): a burst of outside load then hits all of them rather than one.

set -u

REPORT=${1:-/work/main/build-bench/cli/quorvel-report}
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
DIFFS=32735
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ ! -x $REPORT ]]; then
    echo "core.sh: no executable quorvel-report at $REPORT" >&2
    exit 2
fi
REPORT=$(cd "$(dirname "$REPORT")" && pwd)/$(basename "$REPORT")
if [[ ! -x /usr/bin/time ]]; then
    echo "core.sh: /usr/bin/time missing (Debian package 'time'); peak memory is skipped" >&2
fi

DIR=$(mktemp -d /tmp/quorvel-bench.XXXXXX) || exit 2
# The test files are gigabytes: they go on every way out, Ctrl+C and failures included.
# shellcheck disable=SC2317  # called by the trap below
cleanup() { rm -rf "$DIR"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$DIR" || exit 2

echo "quorvel-report: $REPORT"
echo "files: $SIZE_MIB MiB each in $DIR, $RUNS runs per command, $(nproc) cores," \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "making test files..."
python3 "$HERE/makefiles.py" data A "$SIZE_MIB" || exit 2
# Identical files are real copies, so nothing about how A was written can favour a reader.
cp A B && cp A C && cp A D || exit 2
python3 "$HERE/makefiles.py" patch D "$DIFFS" || exit 2
truncate -s 4G S1 S2 || exit 2
# Warm the page cache; every measured command then reads from memory alike.
cat A B C D >/dev/null

# shellcheck source=bench/timing.sh
# shellcheck source=bench/timing.sh
source "$HERE/timing.sh"

Q=$(printf '%q' "$REPORT")
# Figures of a program that gives wrong answers mean nothing: check the answers once first.
"$REPORT" A B >/dev/null 2>&1; rc2=$?
"$REPORT" A B C >/dev/null 2>&1; rc3=$?
"$REPORT" A D 2>/dev/null >report; rcd=$?
rows=$(grep -c '^0x' report)
if ((rc2 != 0 || rc3 != 0 || rcd != 1 || rows != DIFFS)); then
    echo "WARNING: unexpected answers (exit $rc2/$rc3/$rcd, $rows rows for $DIFFS differences)"
fi
echo
echo "two identical files:"
measure q2 "$Q A B" cmp2 "cmp A B" cat2 "cat A B >/dev/null"
goal "identical pair: quorvel-report / cmp" q2 cmp2 0.30
goal "identical pair: quorvel-report / cat" q2 cat2 1.5

echo "pair with $DIFFS differences, report to a pipe:"
measure qdiff "$Q A D | cat" cmpl "cmp -l A D | cat"
goal "$DIFFS differences: quorvel-report / cmp -l" qdiff cmpl 0.40

echo "three identical files:"
measure q3 "$Q A B C" cmp3 "cmp A B; cmp A C"
goal "three identical: quorvel-report / 2 x cmp" q3 cmp3 0.30

MEM=()
if [[ -x /usr/bin/time ]]; then
    for pair in "A B" "S1 S2"; do
        # shellcheck disable=SC2086
        /usr/bin/time -o rss -f %M "$REPORT" $pair >/dev/null 2>&1
        MEM+=("$(printf 'peak memory, %-31s %8s KiB' "$pair ($(du -h --apparent-size "${pair%% *}" | cut -f1) each):" "$(tail -n1 rss)")")
    done
fi

echo
echo "=== summary ($SIZE_MIB MiB files, median of $RUNS runs) ==="
printf '%s\n' "${ROWS[@]}" "${MEM[@]}"
exit 0
