#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the C++ lines changed since BASE are formatted as .clang-format describes; the
# rest of the tree is left as it stands. Prints what clang-format would change and exits 1 when
# there is anything.
#   scripts/format-check.sh [BASE]   (default: main, or the last commit when on main itself)
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-main}"
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null ||
    [ "$(git rev-parse HEAD)" = "$(git rev-parse "$base")" ]; then
    base="HEAD~1"
fi
git rev-parse -q --verify "$base^{commit}" >/dev/null || { echo "no commit to compare with"; exit 0; }
changes="$(git diff -U0 --no-color "$(git merge-base "$base" HEAD)" -- '*.cpp' '*.h' |
    clang-format-diff -p1)"
if [ -n "$changes" ]; then
    printf '%s\n' "$changes"
    echo "format-check: the lines above differ from .clang-format (run clang-format-diff -p1 -i)"
    exit 1
fi
echo "format-check: the changed lines follow .clang-format"
