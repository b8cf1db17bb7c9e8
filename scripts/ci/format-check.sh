#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C++ source of the project is formatted as .clang-format describes. The files
# come from git in a checkout and from the file system in an unpacked archive (see
# scripts/ci/source-files.sh), and their number is printed. Prints what clang-format would change
# and exits 1 when there is anything.
#   scripts/ci/format-check.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=scripts/ci/source-files.sh
source "$root/scripts/ci/source-files.sh"
mapfile -d '' -t all < <(sourceFiles "$root")
files=()
for f in "${all[@]}"; do
    case "$f" in *.cpp | *.h) files+=("$f") ;; esac
done
[ ${#files[@]} -gt 0 ] || { echo "format-check: no C++ file found under $root" >&2; exit 1; }
if ! out="$(cd "$root" && clang-format --dry-run -Werror "${files[@]}" 2>&1)"; then
    printf '%s\n' "$out" | head -n 80
    echo "format-check: the files above differ from .clang-format (run clang-format -i on them)"
    exit 1
fi
echo "format-check: ${#files[@]} C++ files follow .clang-format"
