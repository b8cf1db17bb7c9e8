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
# Builds nothing: build a Release quorvel-report first (it is copied, so a build meanwhile
# does not change what is measured). Needs about 2 x SIZE_MIB + 16 x MANY_MIB of free space
# under /tmp, removed on every way out, and /usr/bin/time (Debian package 'time').

set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/timing.sh
source "$HERE/timing.sh"
bench_start map "${1:-}"
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
MANY_MIB=${MANY_MIB:-64}
DIFFS=${DIFFS:-1000000}

export TMPDIR=$DIR
cp "$REPORT" "$DIR/quorvel-report" || exit 2

echo "quorvel-report: $REPORT"
REPORT=$DIR/quorvel-report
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

Q=$(printf '%q' "$REPORT")

# On a machine shared with other work the wall-clock time mostly tells how long the process
# waited for a core; the processor time it took (user + system) tells its own cost. cost NAME CMD
# [NAME CMD ...]: one warm-up round, then RUNS interleaved rounds; sets MED[NAME] to the median
# wall-clock seconds and MED[cpu_NAME] to the median processor seconds, and prints every run.
cost() {
    local -a names=() cmds=()
    while (($# >= 2)); do names+=("$1"); cmds+=("$2"); shift 2; done
    local i r
    for i in "${!cmds[@]}"; do eval "${cmds[$i]}" >/dev/null 2>&1; done
    declare -A wall=() cpu=()
    for ((r = 0; r < RUNS; r++)); do
        for i in "${!cmds[@]}"; do
            /usr/bin/time -o times -f "%e %U %S" bash -c "${cmds[$i]}" >/dev/null 2>&1
            read -r e u s < <(tail -n1 times)
            wall[$i]+="$e "
            cpu[$i]+="$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }') "
        done
    done
    for i in "${!cmds[@]}"; do
        MED[${names[$i]}]=$(tr ' ' '\n' <<<"${wall[$i]}" | grep . | median)
        MED[cpu_${names[$i]}]=$(tr ' ' '\n' <<<"${cpu[$i]}" | grep . | median)
        printf '  %s\n    wall median %7.3f s, runs: %s\n    cpu  median %7.3f s, runs: %s\n' \
            "${cmds[$i]//$Q/quorvel-report}" "${MED[${names[$i]}]}" "${wall[$i]}" \
            "${MED[cpu_${names[$i]}]}" "${cpu[$i]}"
    done
}
if [[ ! -x /usr/bin/time ]]; then
    echo "map.sh: /usr/bin/time missing (Debian package 'time')" >&2
    exit 2
fi

# Figures of a program that gives wrong answers mean nothing: check the answers once first.
"$REPORT" --regions --dec --map=check.svg -o check.txt A B
found=$(sed -n 2p check.txt | tr -d '\r')
if ((found != DIFFS)) || ! grep -q ">$DIFFS differing offsets in $DIFFS regions" check.svg; then
    echo "WARNING: unexpected answers ($found regions; the map says:" \
        "$(grep -o '[0-9]* differing offsets in [0-9]* regions' check.svg | head -n1))"
fi

# Both costs of each pair against the goal.
goals() {
    goal "$1 (wall)" "$2" "$3" 1.10
    goal "$1 (cpu)" "cpu_$2" "cpu_$3" 1.10
}

echo
echo "2 x $SIZE_MIB MiB, every difference listed:"
cost all "$Q --max-differences=0 -o all.txt A B" \
    allmap "$Q --max-differences=0 -o all.txt --map=all.svg A B" \
    cmpl "cmp -l A B >cmp.txt"
goals "2 files, --max-differences=0: with / without --map" allmap all
echo "2 x $SIZE_MIB MiB, regions:"
cost reg "$Q --regions -o reg.txt A B" regmap "$Q --regions -o reg.txt --map=reg.svg A B"
goals "2 files, --regions: with / without --map" regmap reg
M="${MANY[*]}"
echo "16 x $MANY_MIB MiB, every difference listed:"
cost many "$Q --max-differences=0 -o many.txt $M" \
    manymap "$Q --max-differences=0 -o many.txt --map=many.svg $M"
goals "16 files, --max-differences=0: with / without --map" manymap many
echo "16 x $MANY_MIB MiB, regions:"
cost mreg "$Q --regions -o mreg.txt $M" mregmap "$Q --regions -o mreg.txt --map=mreg.svg $M"
goals "16 files, --regions: with / without --map" mregmap mreg

MEM=()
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

echo
echo "=== summary (median of $RUNS runs; after: $(uptime)) ==="
printf '%s\n' "${ROWS[@]}" "${MEM[@]}"
exit 0
