# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the bench scripts of quorvel-report share (sourced, not run): their preamble, and the
# timing helpers. The caller sets RUNS, and Q to the quoted path of quorvel-report, which the
# printed command lines show as "quorvel-report".

# bench_start NAME [PATH/TO/quorvel-report]: the preamble. Sets REPORT to the program's
# absolute path (default build/cli/quorvel-report beside bench/), makes the work folder DIR
# under /tmp and goes into it. The test files are gigabytes: DIR goes on every way out, Ctrl+C
# and failures included. Exits 2, naming NAME.sh, when there is no such program or no folder.
bench_start() {
    local name=$1
    REPORT=${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../build/cli/quorvel-report}
    if [[ ! -x $REPORT ]]; then
        echo "$name.sh: no executable quorvel-report at $REPORT" >&2
        exit 2
    fi
    REPORT=$(cd "$(dirname "$REPORT")" && pwd)/$(basename "$REPORT")
    DIR=$(mktemp -d "/tmp/quorvel-$name.XXXXXX") || exit 2
    trap 'rm -rf "$DIR"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    cd "$DIR" || exit 2
}

# CHILD_MS: processor milliseconds (user + system) used so far by this shell's finished
# children. Read from the builtin times in this very shell (a subshell would see none of them),
# through a file in the caller's working folder, and parsed without starting a process that
# would count itself.
children_cpu() {
    local shell_times user sys
    { times; } >.children-times
    { read -r shell_times; read -r user sys; } <.children-times
    : "$shell_times"
    times_ms "$user"
    CHILD_MS=$TIMES_MS
    times_ms "$sys"
    CHILD_MS=$((CHILD_MS + TIMES_MS))
}
# times_ms 1m2.345s: TIMES_MS=62345
times_ms() {
    local t=$1 minutes seconds
    minutes=${t%%m*}
    seconds=${t#*m}
    seconds=${seconds%s}
    TIMES_MS=$((10#$minutes * 60000 + 10#${seconds%.*} * 1000 + 10#${seconds#*.}))
}

# Seconds taken by one shell command line, and the processor seconds it used: "WALL CPU". On a
# machine shared with other work the wall-clock time mostly tells how long the command waited
# for a core; the processor time tells its own cost. EPOCHREALTIME (bash 5) costs no fork
# inside the measured span; date +%s.%N is the fallback.
time_once() {
    local t0 t1 c0
    children_cpu
    c0=$CHILD_MS
    if [[ -n ${EPOCHREALTIME:-} ]]; then
        t0=$EPOCHREALTIME
        eval "$1" >/dev/null 2>&1
        t1=$EPOCHREALTIME
    else
        t0=$(date +%s.%N)
        eval "$1" >/dev/null 2>&1
        t1=$(date +%s.%N)
    fi
    children_cpu
    awk -v a="$t0" -v b="$t1" -v c="$((CHILD_MS - c0))" 'BEGIN { printf "%.4f %.3f\n", b - a, c / 1000 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME CMD [NAME CMD ...]: one warm-up round, then RUNS interleaved rounds; sets
# MED[NAME] to the median seconds and MED[cpu_NAME] to the median processor seconds, and
# prints every run.
declare -A MED
measure() {
    local -a names=() cmds=()
    while (($# >= 2)); do names+=("$1"); cmds+=("$2"); shift 2; done
    # With a baseline build ($B, an older quorvel-report), each quorvel-report command runs
    # once more with it, in the same rounds, as old_NAME.
    local n=${#cmds[@]} k
    if [[ -n ${B:-} ]]; then
        for ((k = 0; k < n; k++)); do
            if [[ ${cmds[$k]} == *"$Q"* ]]; then
                names+=("old_${names[$k]}")
                cmds+=("${cmds[$k]//$Q/$B}")
            fi
        done
    fi
    local i r wall cpu
    for i in "${!cmds[@]}"; do time_once "${cmds[$i]}" >/dev/null; done
    declare -A all=() cpus=()
    for ((r = 0; r < RUNS; r++)); do
        for i in "${!cmds[@]}"; do
            read -r wall cpu < <(time_once "${cmds[$i]}")
            all[$i]+="$wall "
            cpus[$i]+="$cpu "
        done
    done
    for i in "${!cmds[@]}"; do
        MED[${names[$i]}]=$(tr ' ' '\n' <<<"${all[$i]}" | grep . | median)
        MED[cpu_${names[$i]}]=$(tr ' ' '\n' <<<"${cpus[$i]}" | grep . | median)
        local shown=${cmds[$i]//$Q/quorvel-report}
        [[ -n ${B:-} ]] && shown=${shown//$B/baseline}
        printf '  %-44s median %7.3f s   runs: %s\n' "$shown" "${MED[${names[$i]}]}" "${all[$i]}"
        printf '  %-44s   cpu  %7.3f s   runs: %s\n' "" "${MED[cpu_${names[$i]}]}" "${cpus[$i]}"
    done
}

ROWS=()
# goal LABEL NUMERATOR DENOMINATOR LIMIT: the verdict is on the wall-clock medians; the ratio
# of the processor-time medians is printed beside it, as it holds up on a busy machine.
goal() {
    local ratio cpuratio verdict
    ratio=$(awk -v a="${MED[$2]}" -v b="${MED[$3]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    cpuratio=$(awk -v a="${MED[cpu_$2]:-0}" -v b="${MED[cpu_$3]:-0}" \
        'BEGIN { if (b > 0) printf "%5.3f", a / b; else printf "  -  " }')
    verdict=$(awk -v r="$ratio" -v g="$4" 'BEGIN { print (r <= g ? "PASS" : "MISS") }')
    ROWS+=("$(printf '%-44s %7.3f s / %7.3f s = %5.3f   goal <= %-5s %s   (cpu %s)' \
        "$1" "${MED[$2]}" "${MED[$3]}" "$ratio" "$4" "$verdict" "$cpuratio")")
}
