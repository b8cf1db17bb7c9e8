#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Maps the regions where very large files differ by comparing them in parts, byte range by byte
# range, several parts at once, and writes exactly what one
# `quorvel-report --regions --dec FILE1 FILE2 ...` writes.
#   split-regions.sh [-p PART] [-j JOBS] FILE1 FILE2 [FILE...] > regions.txt
# PART: the bytes each part compares, with a K, M or G suffix (1024-based; default 1G).
# JOBS: how many parts run at once (default: the number of cores).
# Exit status, as quorvel-report's: 0 the files are identical, 1 they differ, 2 trouble (the
# message of quorvel-report says which file and why).
#
# The parts need not run on one machine: each is the command line
#   quorvel-report --regions --dec --no-header -i START -n PART -- FILE...
# and the merge below only needs their outputs in the order of their start offsets.
set -euo pipefail

usage() {
    echo "usage: ${0##*/} [-p PART] [-j JOBS] FILE1 FILE2 [FILE...] > regions.txt" >&2
    exit 2
}

part=1G
jobs="$(nproc)"
while getopts p:j: option; do
    case "$option" in
    p) part="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
part="$(numfmt --from=iec "$part" 2>/dev/null)" || usage
[[ $part =~ ^[0-9]+$ && $part -gt 0 && $jobs =~ ^[0-9]+$ && $jobs -gt 0 ]] || usage

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The header of the whole report: -n 0 compares nothing, so its count is 0 and is replaced by
# the merged count below. Its captions give each file's size as quorvel-report measures it
# (block devices included); the parts go up to the largest.
quorvel-report --regions --dec -n 0 -- "$@" >"$work/header" || exit 2
size="$(sed -n 's/^F[0-9]* - .* <\([0-9]*\)b>\r$/\1/p' "$work/header" | sort -n | tail -n 1)"

starts=()
for ((start = 0; start < size; start += part)); do starts+=("$start"); done

# Each part writes its region lines to a file of its own. Its exit status 1 only means
# "differences found"; only trouble (2) fails the part, and then the whole.
export PART="$part" WORK="$work"
# shellcheck disable=SC2016 # expanded by the part's own shell
partCommand='start="$1"; shift
quorvel-report --regions --dec --no-header -i "$start" -n "$PART" -- "$@" >"$WORK/part.$start"
[ $? -le 1 ]'
if [ ${#starts[@]} -gt 0 ]; then
    printf '%s\n' "${starts[@]}" |
        xargs -P "$jobs" -I '{}' bash -c "$partCommand" part '{}' "$@" || exit 2
fi

# A region that a part boundary cut in two comes out as two lines, the second starting right
# after the first ends: they are joined again, and the regions counted.
for start in "${starts[@]}"; do cat "$work/part.$start"; done |
    awk -v RS='\r\n' -v rows="$work/rows" -v count="$work/count" '
        function out() { if (n) printf "%012.0f %012.0f %012.0f\r\n", f, l, l - f + 1 > rows }
        BEGIN { printf "" > rows }
        n && $1 == l + 1 { l = $2; next }
        { out(); f = $1; l = $2; n++ }
        END { out(); printf "%d", n > count }'
count="$(cat "$work/count")"
sed "2s/^0\r\$/$count\r/" "$work/header"
cat "$work/rows"
[ "$count" -eq 0 ] || exit 1
