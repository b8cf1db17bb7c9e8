#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs random cases through the quorvel-report of two builds and checks that their reports,
# standard error and exit status are byte-identical: random file counts (2 to 12), sizes around
# block and chunk edges, scattered and dense differences, files that end early, -i/-n, --regions,
# --dec, --no-header, -s and limits of differences. Each case also runs the new build with
# --workers=1, 2 and 8, which must not change a byte either.
# Usage: scripts/compare-builds/same-engine.sh OLD_BUILD_DIR NEW_BUILD_DIR [CASES [SEED]]
#        (builds nothing)
# Prints one line per differing case and a summary; exits 1 if any case differs.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR [CASES [SEED]]" >&2; exit 2; }
old="$(cd "$1" && pwd)/cli/quorvel-report"
new="$(cd "$2" && pwd)/cli/quorvel-report"
cases="${3:-120}"
seed="${4:-2027}"
for tool in "$old" "$new"; do
    [ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }
done
work="$(mktemp -d /tmp/quorvel-same-engine.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# One case's files and options, made by Python from the case's own seed: FILES lists the
# files, ARGS the options, one per line.
make_case() {
    python3 - "$1" "$2" <<'PY'
import os, random, sys
folder, seed = sys.argv[1], int(sys.argv[2])
r = random.Random(seed)
block = 10240
# Sizes near block edges, near the default chunk of two files and large enough for many chunks.
size = r.choice([0, 1, block - 1, block, block + 1, 3 * block + 77, 256000, 256001,
                 r.randrange(1, 4 << 20), r.randrange(1 << 20, 12 << 20)])
count = r.randrange(2, 13)
base = bytearray(r.randbytes(size))
dense = r.random() < 0.2
names = []
for k in range(count):
    data = bytearray(base)
    if k > 0 and size > 0 and r.random() < 0.8:
        step = r.choice([3, 97, 4096]) if dense else r.randrange(size // 8 + 1, size + 2)
        at = r.randrange(0, min(step, size))
        while at < size:
            data[at] ^= r.randrange(1, 256)
            at += step
    if r.random() < 0.25:
        del data[r.randrange(0, len(data) + 1):]
    elif r.random() < 0.15:
        data += r.randbytes(r.randrange(1, 3 * block))
    name = os.path.join(folder, "f%02d" % k)
    with open(name, "wb") as f:
        f.write(data)
    names.append(name)
args = []
if r.random() < 0.3:
    args.append("-i%d" % r.randrange(0, size + 2))
if r.random() < 0.3:
    args.append("-n%d" % r.randrange(0, size + 2))
if r.random() < 0.3:
    args.append("--regions")
if r.random() < 0.3:
    args.append("--dec")
if r.random() < 0.1:
    args.append("--no-header")
if r.random() < 0.4:
    args.append("--max-differences=%d" % r.choice([0, 1, 2, 100, 10240, 40000]))
if r.random() < 0.08:
    args.append("-s")
with open(os.path.join(folder, "ARGS"), "w") as f:
    f.write("\n".join(args + ["--"] + names) + "\n")
PY
}

# run TOOL OUT [EXTRA...]: the report, standard error and exit status of TOOL on the case.
run() {
    local tool=$1 out=$2
    shift 2
    local -a args=()
    mapfile -t args <"$work/case/ARGS"
    local status=0
    "$tool" "$@" "${args[@]}" >"$out.out" 2>"$out.err" || status=$?
    echo "$status" >"$out.status"
}

same() {
    cmp -s "$1.out" "$2.out" && cmp -s "$1.err" "$2.err" && cmp -s "$1.status" "$2.status"
}

differing=0
declare -A statuses=()
for ((c = 0; c < cases; c++)); do
    rm -rf "$work/case" && mkdir "$work/case"
    make_case "$work/case" "$((seed + c))"
    run "$old" "$work/old"
    run "$new" "$work/new"
    status=$(cat "$work/old.status")
    statuses[$status]=$((${statuses[$status]:-0} + 1))
    ok=1
    same "$work/old" "$work/new" || ok=0
    for workers in 1 2 8; do
        run "$new" "$work/w$workers" "--workers=$workers"
        same "$work/old" "$work/w$workers" || ok=0
    done
    if ((ok == 0)); then
        differing=$((differing + 1))
        echo "case $c (seed $((seed + c))) differs: $(tr '\n' ' ' <"$work/case/ARGS" | cut -c1-160)"
    fi
done
summary=""
for status in "${!statuses[@]}"; do summary+=" exit $status: ${statuses[$status]};"; done
echo "same-engine: $((cases - differing)) of $cases cases byte-identical (seed $seed;$summary)"
((differing == 0))
