#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What --map costs quorvel-report: the same runs with and without the picture, interleaved, on
# files in the page cache, beside cmp as the peer, with peak memory:
#   2 files of SIZE_MIB MiB with DIFFS differing bytes spread evenly over them,
#   16 files of MANY_MIB MiB, each differing from the first at its own spread of offsets.
# Each run reads the whole range both ways: --max-differences=0, and --regions. Prints the
# figures and PASS/MISS against a cost of at most 10 %; information only, exits 0 once the
# figures are out.
#
#   bench/map.sh [PATH/TO/quorvel-report]     (default build/cli/quorvel-report)
#   RUNS=5 SIZE_MIB=1024 MANY_MIB=64 DIFFS=1000000 bench/map.sh ...
#
# Builds nothing: build a Release quorvel-report first. Needs about 2 x SIZE_MIB + 16 x MANY_MIB
# of free space under /tmp, removed on every way out.

set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPORT=${1:-$HERE/../build/cli/quorvel-report}
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
MANY_MIB=${MANY_MIB:-64}
DIFFS=${DIFFS:-1000000}

if [[ ! -x $REPORT ]]; then
    echo "map.sh: no executable quorvel-report at $REPORT" >&2
    exit 2
fi
REPORT=$(cd "$(dirname "$REPORT")" && pwd)/$(basename "$REPORT")

DIR=$(mktemp -d /tmp/quorvel-map.XXXXXX) || exit 2
# The test files are gigabytes: they go on every way out.
# shellcheck disable=SC2317  # called by the trap below
cleanup() { rm -rf "$DIR"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$DIR" || exit 2
export TMPDIR=$DIR

echo "quorvel-report: $REPORT"
echo "files: 2 x $SIZE_MIB MiB ($DIFFS differing bytes), 16 x $MANY_MIB MiB in $DIR," \
     "$RUNS runs per command, $(nproc) cores"
echo "before: $(uptime)"
echo "making test files..."
python3 "$HERE/makefiles.py" data A "$SIZE_MIB" && cp A B || exit 2
python3 "$HERE/makefiles.py" patch B "$DIFFS" || exit 2
python3 "$HERE/makefiles.py" data M00 "$MANY_MIB" || exit 2
MANY=(M00)
for i in $(seq -w 1 15); do
    cp M00 "M$i" && python3 "$HERE/makefiles.py" patch "M$i" $((10#$i * 7919)) || exit 2
    MANY+=("M$i")
done
# Warm the page cache; every measured command then reads from memory alike.
cat A B "${MANY[@]}" >/dev/null

# shellcheck source=bench/timing.sh
source "$HERE/timing.sh"
Q=$(printf '%q' "$REPORT")

# Figures of a program that gives wrong answers mean nothing: check the answers once first.
"$REPORT" --regions --dec --map=check.svg -o check.txt A B
found=$(sed -n 2p check.txt | tr -d '\r')
if ((found != DIFFS)) || ! grep -q ">$DIFFS differing offsets in $DIFFS regions" check.svg; then
    echo "WARNING: unexpected answers ($found regions; the map says:" \
        "$(grep -o '[0-9]* differing offsets in [0-9]* regions' check.svg | head -n1))"
fi

echo
echo "2 x $SIZE_MIB MiB, every difference listed:"
measure all "$Q --max-differences=0 -o all.txt A B" \
    allmap "$Q --max-differences=0 -o all.txt --map=all.svg A B" \
    cmpl "cmp -l A B >cmp.txt"
goal "2 files, --max-differences=0: with / without --map" allmap all 1.10
echo "2 x $SIZE_MIB MiB, regions:"
measure reg "$Q --regions -o reg.txt A B" regmap "$Q --regions -o reg.txt --map=reg.svg A B"
goal "2 files, --regions: with / without --map" regmap reg 1.10
echo "16 x $MANY_MIB MiB, every difference listed:"
measure many "$Q --max-differences=0 -o many.txt ${MANY[*]}" \
    manymap "$Q --max-differences=0 -o many.txt --map=many.svg ${MANY[*]}"
goal "16 files, --max-differences=0: with / without --map" manymap many 1.10
echo "16 x $MANY_MIB MiB, regions:"
measure mreg "$Q --regions -o mreg.txt ${MANY[*]}" \
    mregmap "$Q --regions -o mreg.txt --map=mreg.svg ${MANY[*]}"
goal "16 files, --regions: with / without --map" mregmap mreg 1.10

MEM=()
if [[ -x /usr/bin/time ]]; then
    peak() {
        /usr/bin/time -o rss -f %M "$@" >/dev/null 2>&1
        MEM+=("$(printf 'peak memory %-52s %8s KiB' "$LABEL" "$(tail -n1 rss)")")
    }
    LABEL="2 files --max-differences=0" peak "$REPORT" --max-differences=0 -o all.txt A B
    LABEL="2 files --max-differences=0 --map" peak "$REPORT" --max-differences=0 -o all.txt \
        --map=all.svg A B
    LABEL="2 files -n 1M --max-differences=0 --map" peak "$REPORT" --max-differences=0 -n 1M \
        -o all.txt --map=all.svg A B
    LABEL="16 files --max-differences=0" peak "$REPORT" --max-differences=0 -o many.txt \
        "${MANY[@]}"
    LABEL="16 files --max-differences=0 --map" peak "$REPORT" --max-differences=0 -o many.txt \
        --map=many.svg "${MANY[@]}"
else
    echo "map.sh: /usr/bin/time missing (Debian package 'time'); peak memory is skipped" >&2
fi

echo
echo "=== summary (median of $RUNS runs; after: $(uptime)) ==="
printf '%s\n' "${ROWS[@]}" "${MEM[@]}"
exit 0
