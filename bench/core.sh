#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed benchmark of quorvel-report against GNU cmp and cat on files in the page cache, and
# once on files that are not. Prints figures and PASS/MISS against the goals; information only,
# it always exits 0 once the figures are out.
#
#   bench/core.sh [PATH/TO/quorvel-report]      (default build/cli/quorvel-report)
#   RUNS=5 SIZE_MIB=1024 bench/core.sh ...      runs per command; size of the pair's files
#   N16_MIB=64 N64_MIB=32 ...                   size of each of the 16 and of the 64 files
#   CASES="pair many wide quiet cold cores" ... which cases to run (all by default)
#   CORES="1 2 4 8 all" ...                     the core counts of the cores case
#   LIMIT=PATH/TO/quorvel-limit ...             the plain pread program (default beside REPORT)
#   BASELINE=PATH/TO/older/quorvel-report bench/core.sh ...   an older build beside this one
#
# Builds nothing: build a Release quorvel-report first. Needs about 4 x SIZE_MIB + 16 x N16_MIB
# + 64 x N64_MIB of free space under /tmp (the 4 GiB memory pair is sparse) and enough RAM to
# hold that in the page cache. The machine is shared, so the commands of one comparison are run
# interleaved (A B C A B C ...): a burst of outside load then hits all of them rather than one.
# Every file is read once before its case is timed: how the page cache holds a file changes
# its read speed.

set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/timing.sh
source "$HERE/timing.sh"
bench_start core "${1:-}"
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
N16_MIB=${N16_MIB:-64}
N64_MIB=${N64_MIB:-32}
CASES=${CASES:-pair many wide quiet cold cores}
CORES=${CORES:-1 2 4 8 all}
DIFFS=32735

BASELINE=${BASELINE:-}
if [[ -n $BASELINE ]]; then
    BASELINE=$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")
fi
LIMIT=${LIMIT:-$(dirname "$REPORT")/../bench/quorvel-limit}
if [[ " $CASES " == *" cores "* && ! -x $LIMIT ]]; then
    echo "core.sh: no executable quorvel-limit at $LIMIT (build the quorvel-limit target)" >&2
    exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
    echo "core.sh: /usr/bin/time missing (Debian package 'time'); peak memory is skipped" >&2
fi

echo "quorvel-report: $REPORT"
echo "files: $SIZE_MIB MiB each in $DIR, $RUNS runs per command, $(nproc) cores," \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"
has_case() { [[ " $CASES " == *" $1 "* ]]; }
if has_case pair || has_case cold; then
    echo "making test files..."
    python3 "$HERE/makefiles.py" data A "$SIZE_MIB" || exit 2
    # Identical files are real copies, so nothing about how A was written can favour a reader.
    cp A B && cp A C && cp A D || exit 2
    python3 "$HERE/makefiles.py" patch D "$DIFFS" || exit 2
    truncate -s 4G S1 S2 || exit 2
    # Warm the page cache; every measured command then reads from memory alike.
    cat A B C D >/dev/null
fi

Q=$(printf '%q' "$REPORT")
# BASELINE=PATH/TO/older/quorvel-report: that build runs beside this one in the same rounds.
B=""
[[ -n $BASELINE ]] && B=$(printf '%q' "$BASELINE")
MEM=()
# peak NAME ARGS...: peak resident memory of quorvel-report on ARGS, in KiB, into PEAK[NAME].
declare -A PEAK
peak() {
    local name=$1
    shift
    [[ -x /usr/bin/time ]] || return 0
    /usr/bin/time -o rss -f %M "$REPORT" "$@" >/dev/null 2>&1
    PEAK[$name]=$(tail -n1 rss)
}
# goal_abs LABEL VALUE UNIT LIMIT: a figure against a fixed goal.
goal_abs() {
    local verdict
    verdict=$(awk -v v="$2" -v g="$4" 'BEGIN { print (v <= g ? "PASS" : "MISS") }')
    ROWS+=("$(printf '%-44s %15s %-3s              goal <= %-7s %s' "$1" "$2" "$3" "$4" "$verdict")")
}

if has_case pair; then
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
    # One worker: the same program confined to one core (taskset), in the same rounds.
    measure q2 "$Q A B" q2one "taskset -c 0 $Q A B" cmp2 "cmp A B" cat2 "cat A B >/dev/null"
    goal "identical pair: quorvel-report / cmp" q2 cmp2 0.30
    goal "identical pair: quorvel-report / cat" q2 cat2 0.60
    goal "identical pair: two workers / one worker" q2 q2one 0.75

    echo "pair with $DIFFS differences, report to a pipe:"
    measure qdiff "$Q A D | cat" cmpl "cmp -l A D | cat"
    goal "$DIFFS differences: quorvel-report / cmp -l" qdiff cmpl 0.40

    echo "three identical files:"
    measure q3 "$Q A B C" cmp3 "cmp A B; cmp A C"
    goal "three identical: quorvel-report / 2 x cmp" q3 cmp3 0.30

    echo "pair with $DIFFS differences, report saved to a file (temporary file, fsync, rename):"
    measure qsave "$Q -o saved.txt A D" cmpf "cmp -l A D >saved-cmp.txt"
    goal "$DIFFS differences saved: quorvel-report / cmp -l" qsave cmpf 0.40

    if [[ -n $B ]]; then
        for name in q2 qdiff q3 qsave; do
            ROWS+=("$(printf '%-44s %7.3f s / %7.3f s = %5.3f' "$name: this build / baseline" \
                "${MED[$name]}" "${MED[old_$name]}" \
                "$(awk -v a="${MED[$name]}" -v b="${MED[old_$name]}" \
                    'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")")
        done
    fi

    for pair in "A B" "S1 S2"; do
        # shellcheck disable=SC2086
        peak pair $pair
        MEM+=("$(printf 'peak memory, %-31s %8s KiB' "$pair ($(du -h --apparent-size "${pair%% *}" | cut -f1) each):" "${PEAK[pair]:-?}")")
    done
fi

# identical COUNT MIB: COUNT copies of one file of MIB MiB under many/, read once.
identical() {
    rm -rf many && mkdir many || exit 2
    python3 "$HERE/makefiles.py" data many/f000 "$2" || exit 2
    local i
    for ((i = 1; i < $1; i++)); do cp many/f000 "$(printf 'many/f%03d' "$i")" || exit 2; done
    cat many/* >/dev/null
}

if has_case many; then
    echo
    echo "16 identical files of $N16_MIB MiB:"
    identical 16 "$N16_MIB"
    measure q16 "$Q many/*" q16one "taskset -c 0 $Q many/*" cat16 "cat many/* >/dev/null"
    goal "16 identical: quorvel-report / cat" q16 cat16 0.80
    goal "16 identical: two workers / one worker" q16 q16one 0.75
    peak q16 many/*
    goal_abs "16 identical: peak memory" "${PEAK[q16]:-0}" KiB 16384

    echo "64 identical files of $N64_MIB MiB:"
    identical 64 "$N64_MIB"
    measure q64 "$Q many/*" cat64 "cat many/* >/dev/null"
    goal "64 identical: quorvel-report / cat" q64 cat64 1.00
    peak q64 many/*
    goal_abs "64 identical: peak memory (16 MiB)" "${PEAK[q64]:-0}" KiB 16384
    rm -rf many
fi

if has_case wide; then
    echo
    echo "300 files of 40000 bytes, the last differing everywhere (the limit, 301 columns):"
    rm -rf wide && mkdir wide || exit 2
    head -c 40000 /dev/zero >wide/f001
    for ((i = 2; i < 300; i++)); do cp wide/f001 "$(printf 'wide/f%03d' "$i")"; done
    head -c 40000 /dev/zero | tr '\0' '\377' >wide/f300
    cat wide/* >/dev/null
    "$REPORT" wide/* 2>/dev/null >report
    rows=$(grep -c '^0x' report)
    ((rows == DIFFS)) || echo "WARNING: $rows rows for $DIFFS differences"
    measure q300 "$Q wide/*" cat300 "cat wide/* >/dev/null"
    goal_abs "300 files: quorvel-report seconds" "${MED[q300]}" s 0.300
    peak q300 wide/*
    goal_abs "300 files: peak memory (48 MiB)" "${PEAK[q300]:-0}" KiB 49152
    rm -rf wide
fi

if has_case quiet; then
    echo
    echo "-s on two 64 MiB files that differ at offset 100: CPU seconds of 200 runs (user + system):"
    python3 "$HERE/makefiles.py" data E 64 || exit 2
    cp E F && printf 'X' | dd of=F bs=1 seek=100 conv=notrunc status=none
    cat E F >/dev/null
    # cpu200 COMMAND: user + system seconds of 200 runs of COMMAND.
    cpu200() {
        /usr/bin/time -o cpu -f '%U %S' bash -c "for i in {1..200}; do $1; done; true" \
            >/dev/null 2>&1
        tail -n 1 cpu | awk '{ printf "%.3f", $1 + $2 }'
    }
    declare -A CPU=()
    for ((r = 0; r < RUNS; r++)); do
        CPU[qs]+="$(cpu200 "$Q -s E F") "
        CPU[cmps]+="$(cpu200 "cmp -s E F") "
    done
    MED["qs"]=$(tr ' ' '\n' <<<"${CPU[qs]}" | grep . | median)
    MED["cmps"]=$(tr ' ' '\n' <<<"${CPU[cmps]}" | grep . | median)
    printf '  %-36s median %7.3f s   runs: %s\n' "quorvel-report -s E F" "${MED[qs]}" "${CPU[qs]}"
    printf '  %-36s median %7.3f s   runs: %s\n' "cmp -s E F" "${MED[cmps]}" "${CPU[cmps]}"
    goal "-s early difference: CPU quorvel-report / cmp -s" qs cmps 1.20
    rm -f E F
fi

if has_case cold; then
    echo
    echo "two identical files read from the disk, not from the page cache:"
    # Each timed command finds nothing of A and B cached: their pages are dropped before it.
    sync A B
    uncached() {
        local f
        for f in "$@"; do dd if="$f" iflag=nocache count=0 status=none; done
    }
    measure_cold() {
        local -a names=() cmds=()
        while (($# >= 2)); do names+=("$1"); cmds+=("$2"); shift 2; done
        local i r wall
        declare -A all=()
        for ((r = 0; r < RUNS; r++)); do
            for i in "${!cmds[@]}"; do
                uncached A B
                read -r wall _ < <(time_once "${cmds[$i]}")
                all[$i]+="$wall "
            done
        done
        for i in "${!cmds[@]}"; do
            MED[${names[$i]}]=$(tr ' ' '\n' <<<"${all[$i]}" | grep . | median)
            printf '  %-36s median %7.3f s   runs: %s\n' "${cmds[$i]//$Q/quorvel-report}" "${MED[${names[$i]}]}" "${all[$i]}"
        done
    }
    uncached A B
    if command -v fincore >/dev/null; then
        echo "  cached after dropping: $(fincore -n -o RES A B | tr '\n' ' ')"
    fi
    measure_cold qcold "$Q A B" catcold "cat A B >/dev/null"
    goal "cold pair: quorvel-report / cat" qcold catcold 1.00
fi

if has_case cores; then
    # For each core count: the engine on those cores (taskset), beside cat, cmp and the plain
    # pread program on as many threads, interleaved; the engine takes its default workers. cmp
    # -l writes to a file: with its output on /dev/null, cmp stops at the first difference.
    echo
    echo "by cores: 2 x 512 MiB identical, 2 x 512 MiB with a million differences to a file,"
    echo "16 x 64 MiB identical, --regions on 2 x 1 GiB, 2 x 512 MiB cold; $RUNS runs each"
    Lq=$(printf '%q' "$LIMIT")
    rm -rf cores && mkdir cores || exit 2
    python3 "$HERE/makefiles.py" data cores/P 512 || exit 2
    cp cores/P cores/Q && cp cores/P cores/M || exit 2
    python3 "$HERE/makefiles.py" patch cores/M 1000000 || exit 2
    python3 "$HERE/makefiles.py" data cores/R 1024 || exit 2
    cp cores/R cores/S || exit 2
    python3 "$HERE/makefiles.py" regions cores/S 10000 100 || exit 2
    python3 "$HERE/makefiles.py" data cores/f00 64 || exit 2
    for ((i = 1; i < 16; i++)); do cp cores/f00 "$(printf 'cores/f%02d' "$i")" || exit 2; done
    cat cores/* >/dev/null
    sixteen=$(printf 'cores/f%02d ' {0..15})
    cmp16=""
    for ((i = 1; i < 16; i++)); do cmp16+="cmp cores/f00 $(printf 'cores/f%02d' "$i"); "; done
    TABLE=()
    row() { # row CASE CORES: the case's medians and ratios as one line of the table
        TABLE+=("$(awk -v c="$1" -v n="$2" -v q="${MED[q]}" -v k="${MED[cat]}" -v m="${MED[cmp]}" \
            -v l="${MED[lim]}" 'BEGIN { printf "%-11s %4s  q %7.3f  cat %7.3f  cmp %7.3f  limit %7.3f  q/cat %5.2f  q/limit %5.2f", c, n, q, k, m, l, q / k, q / l }')")
    }
    for n in $CORES; do
        [[ $n == all ]] && n=$(nproc)
        pin="taskset -c 0-$((n - 1))"
        echo "  $n cores (load $(cut -d' ' -f1-3 /proc/loadavg)):"
        measure q "$pin $Q cores/P cores/Q" cat "$pin cat cores/P cores/Q >/dev/null" \
            cmp "$pin cmp cores/P cores/Q" lim "$pin $Lq $n cores/P cores/Q"
        row identical "$n"
        measure q "$pin $Q --max-differences=0 -o cores/out cores/P cores/M" \
            cat "$pin cat cores/P cores/M >/dev/null" \
            cmp "$pin cmp -l cores/P cores/M >cores/out-cmp" lim "$pin $Lq $n cores/P cores/M"
        row dense "$n"
        measure q "$pin $Q $sixteen" cat "$pin cat $sixteen >/dev/null" cmp "$pin bash -c '$cmp16'" \
            lim "$pin $Lq $n $sixteen"
        row 16x64MiB "$n"
        measure q "$pin $Q --regions cores/R cores/S" cat "$pin cat cores/R cores/S >/dev/null" \
            cmp "$pin cmp -l cores/R cores/S >cores/out-cmp" lim "$pin $Lq $n cores/R cores/S"
        row regions "$n"
        sync cores/P cores/Q
        # Cold: the pair's pages are dropped before every run.
        local_cold=("q" "$pin $Q cores/P cores/Q" "cat" "$pin cat cores/P cores/Q >/dev/null"
            "cmp" "$pin cmp cores/P cores/Q" "lim" "$pin $Lq $n cores/P cores/Q")
        declare -A coldruns=()
        for ((r = 0; r < RUNS; r++)); do
            for ((i = 0; i < ${#local_cold[@]}; i += 2)); do
                dd if=cores/P iflag=nocache count=0 status=none
                dd if=cores/Q iflag=nocache count=0 status=none
                read -r wall _ < <(time_once "${local_cold[i + 1]}")
                coldruns[${local_cold[i]}]+="$wall "
            done
        done
        for name in q cat cmp lim; do
            MED["$name"]=$(tr ' ' '\n' <<<"${coldruns[${name}]}" | grep . | median)
            printf '  cold %-6s median %7.3f s   runs: %s\n' "$name" "${MED[$name]}" "${coldruns[$name]}"
        done
        unset coldruns
        cat cores/P cores/Q >/dev/null
        row cold "$n"
        if [[ -x /usr/bin/time ]]; then
            /usr/bin/time -o rss -f %M taskset -c "0-$((n - 1))" "$REPORT" --regions cores/R cores/S >/dev/null 2>&1
            MEM+=("$(printf 'peak memory, --regions 2 x 1 GiB on %2s cores: %8s KiB' "$n" \
                "$(tail -n1 rss)")")
        fi
    done
    echo
    echo "=== by cores (median of $RUNS interleaved runs, seconds; load now $(cut -d' ' -f1-3 /proc/loadavg)) ==="
    printf '%s\n' "${TABLE[@]}"
    rm -rf cores
fi

echo
echo "=== summary (median of $RUNS runs; load now $(cut -d' ' -f1-3 /proc/loadavg)) ==="
printf '%s\n' "${ROWS[@]}" "${MEM[@]}"
exit 0
