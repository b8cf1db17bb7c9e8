# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the checks that pick the project's files (not run). sourceFiles ROOT prints, NUL
# after each, the paths (relative to ROOT) of the files a clean checkout has: from git when ROOT
# is a git work tree and git is installed, and otherwise (an unpacked archive) from the file
# system, leaving out what .gitignore names: build folders, packaging leftovers, caches.
sourceFiles() {
    local root="$1"
    if command -v git >/dev/null 2>&1 && git -C "$root" rev-parse --is-inside-work-tree \
        >/dev/null 2>&1; then
        git -C "$root" ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$root/$f" ] && printf '%s\0' "$f"; done
    else
        (cd "$root" && find . \( -path ./.git -o -path './build*' -o -path ./out \
            -o -path './obj-*' -o -path ./debian/.debhelper -o -path ./debian/quorvel \
            -o -path ./debian/tmp -o -name __pycache__ -o -name .cache \) -prune -o \
            -type f ! -name '*.o' ! -name '*.user' ! -name compile_commands.json \
            ! -name 'crash-*' ! -name 'leak-*' ! -name 'timeout-*' \
            ! -path ./debian/debhelper-build-stamp ! -path ./debian/files \
            ! -name '*.substvars' ! -name '*.debhelper.log' -printf '%P\0' | sort -z)
    fi
}
