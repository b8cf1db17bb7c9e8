# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Timing helpers shared by the bench scripts (sourced, not run). The caller sets RUNS, and Q to
# the quoted path of quorvel-report, which the printed command lines show as "quorvel-report".

# Seconds taken by one shell command line. EPOCHREALTIME (bash 5) costs no fork inside the
# measured span; date +%s.%N is the fallback.
time_once() {
    local t0 t1
    if [[ -n ${EPOCHREALTIME:-} ]]; then
        t0=$EPOCHREALTIME
        eval "$1" >/dev/null 2>&1
        t1=$EPOCHREALTIME
    else
        t0=$(date +%s.%N)
        eval "$1" >/dev/null 2>&1
        t1=$(date +%s.%N)
    fi
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME CMD [NAME CMD ...]: one warm-up round, then RUNS interleaved rounds; sets
# MED[NAME] and prints every run.
declare -A MED
measure() {
    local -a names=() cmds=()
    while (($# >= 2)); do names+=("$1"); cmds+=("$2"); shift 2; done
    local i r
    for i in "${!cmds[@]}"; do time_once "${cmds[$i]}" >/dev/null; done
    declare -A all=()
    for ((r = 0; r < RUNS; r++)); do
        for i in "${!cmds[@]}"; do all[$i]+="$(time_once "${cmds[$i]}") "; done
    done
    for i in "${!cmds[@]}"; do
        MED[${names[$i]}]=$(tr ' ' '\n' <<<"${all[$i]}" | grep . | median)
        printf '  %-44s median %7.3f s   runs: %s\n' "${cmds[$i]//$Q/quorvel-report}" "${MED[${names[$i]}]}" "${all[$i]}"
    done
}

ROWS=()
# goal LABEL NUMERATOR DENOMINATOR LIMIT
goal() {
    local ratio verdict
    ratio=$(awk -v a="${MED[$2]}" -v b="${MED[$3]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    verdict=$(awk -v r="$ratio" -v g="$4" 'BEGIN { print (r <= g ? "PASS" : "MISS") }')
    ROWS+=("$(printf '%-44s %7.3f s / %7.3f s = %5.3f   goal <= %-5s %s' \
        "$1" "${MED[$2]}" "${MED[$3]}" "$ratio" "$4" "$verdict")")
}
