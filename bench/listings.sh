#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed of quorvel-report's listings for programs and of the majority, beside the plain runs
# they must keep up with, and the default paths beside an older build. Every command is pinned
# to the same cores (taskset) and the commands of one comparison run interleaved. Prints figures
# and PASS/MISS against the goals; information only, it always exits 0 once they are out.
#
#   bench/listings.sh [PATH/TO/quorvel-report]     (default build/cli/quorvel-report)
#   BASELINE=PATH/TO/older/quorvel-report ...      that build beside this one, default paths
#   RUNS=5 MAJ_MIB=256 ROWS_MIB=64 DEF_MIB=1024 PIN=0-3 ...
#                                                  runs; sizes of the five, of the pair and of
#                                                  the default case's files; the cores given to
#                                                  every command
#   CASES="majority jsonl default" ...             which cases to run (all by default)
#
# Needs about 5 x MAJ_MIB + 2 x ROWS_MIB, then 4 x DEF_MIB, of free space under /tmp and the
# RAM to cache it.

set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPORT=${1:-$HERE/../build/cli/quorvel-report}
RUNS=${RUNS:-5}
MAJ_MIB=${MAJ_MIB:-256}
ROWS_MIB=${ROWS_MIB:-64}
DEF_MIB=${DEF_MIB:-1024}
PIN=${PIN:-0-3}
CASES=${CASES:-majority jsonl default}
MANY=1000000

if [[ ! -x $REPORT ]]; then
    echo "listings.sh: no executable quorvel-report at $REPORT" >&2
    exit 2
fi
REPORT=$(cd "$(dirname "$REPORT")" && pwd)/$(basename "$REPORT")
BASELINE=${BASELINE:-}
if [[ -n $BASELINE ]]; then
    BASELINE=$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")
fi

DIR=$(mktemp -d /tmp/quorvel-bench.XXXXXX) || exit 2
# shellcheck disable=SC2317  # called by the trap below
cleanup() { rm -rf "$DIR"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$DIR" || exit 2

has_case() { [[ " $CASES " == *" $1 "* ]]; }
echo "quorvel-report: $REPORT"
echo "pinned to cores $PIN, $RUNS runs per command, $(nproc) cores," \
     "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"

# shellcheck source=bench/timing.sh
source "$HERE/timing.sh"
Q="taskset -c $PIN $(printf '%q' "$REPORT")"
# The baseline runs beside this build in the default case only (it has no new options).
B=""
OLD=""
[[ -n $BASELINE ]] && OLD="taskset -c $PIN $(printf '%q' "$BASELINE")"
ROWS=()

if has_case majority; then
    echo "making five files of $MAJ_MIB MiB with dense departures..."
    python3 "$HERE/makefiles.py" data M1 "$MAJ_MIB" || exit 2
    for f in M2 M3 M4 M5; do cp M1 $f || exit 2; done
    # Stretches at different spacings, so that the departing files change from run to run and
    # some offsets have two files departing together.
    python3 "$HERE/makefiles.py" regions M2 $((MAJ_MIB * 4000)) 16 || exit 2
    python3 "$HERE/makefiles.py" regions M3 $((MAJ_MIB * 2700)) 16 || exit 2
    python3 "$HERE/makefiles.py" regions M4 $((MAJ_MIB * 1100)) 32 || exit 2
    cat M1 M2 M3 M4 M5 >/dev/null
    echo "five files, --majority beside --regions:"
    measure reg "$Q --regions M1 M2 M3 M4 M5 >/dev/null" \
        maj "$Q --majority M1 M2 M3 M4 M5 >/dev/null" \
        majjson "$Q --majority --format=jsonl M1 M2 M3 M4 M5 >/dev/null"
    goal "--majority / --regions, 5 x $MAJ_MIB MiB" maj reg 1.5
    "$REPORT" --majority M1 M2 M3 M4 M5 2>/dev/null | sed -n 2p |
        sed 's/^/  runs listed: /'
fi

if has_case jsonl; then
    echo "making a pair of $ROWS_MIB MiB files with $MANY differences..."
    python3 "$HERE/makefiles.py" data A "$ROWS_MIB" || exit 2
    cp A D || exit 2
    python3 "$HERE/makefiles.py" patch D "$MANY" || exit 2
    cat A D >/dev/null
    echo "$MANY rows, every one listed:"
    measure hex "$Q --max-differences=0 A D >/dev/null" \
        jsonl "$Q --format=jsonl --max-differences=0 A D >/dev/null" \
        csv "$Q --format=csv --max-differences=0 A D >/dev/null"
    goal "--format=jsonl / hex report, $MANY rows" jsonl hex 2.0
    if [[ -x /usr/bin/time ]]; then
        # Flat memory: the peak is the same for a thousand rows and for a million.
        /usr/bin/time -o rss -f %M "$REPORT" --format=jsonl --max-differences=0 A D >/dev/null 2>&1
        big=$(tail -n1 rss)
        /usr/bin/time -o rss -f %M "$REPORT" --format=jsonl --max-differences=1000 A D >/dev/null 2>&1
        small=$(tail -n1 rss)
        ROWS+=("$(printf '%-44s %8s KiB beside %8s KiB for 1000 rows' \
            "peak memory, jsonl, $MANY rows" "$big" "$small")")
    fi
fi

if has_case default && [[ -n $OLD ]]; then
    B=$OLD
    # Files of their own, large enough that a run outlasts the machine's noise.
    rm -f M1 M2 M3 M4 M5 A D
    echo "making three files of $DEF_MIB MiB..."
    python3 "$HERE/makefiles.py" data P "$DEF_MIB" || exit 2
    cp P S && cp P L && cp P R || exit 2
    python3 "$HERE/makefiles.py" patch L 32735 || exit 2
    python3 "$HERE/makefiles.py" patch R "$MANY" || exit 2
    cat P S L R >/dev/null
    echo "default paths beside the baseline:"
    measure same "$Q P S" report "$Q P L >/dev/null" regions "$Q --regions P R >/dev/null" \
        quiet "$Q -s P L"
    for name in same report regions quiet; do
        goal "$name: this build / baseline" "$name" "old_$name" 1.03
    done
fi

echo
printf '%s\n' "${ROWS[@]}"
exit 0
