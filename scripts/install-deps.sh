#!/usr/bin/env bash
# Installs the Debian packages Quorvel needs to build, test and run, plus any extra packages
# named on the command line (the CI stages name theirs). Installs only what is missing, so
# running it again is cheap.
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
    build-essential cmake            # compiler and build
    qt6-base-dev qt6-base-dev-tools  # Qt 6 Widgets (with the offscreen and xcb platforms)
    libxcb1-dev                      # the window manager's frame widths on X11
    libgtest-dev libgmock-dev        # GoogleTest for the core tests
    diffutils util-linux             # cmp (the outside oracle), prlimit and setpriv
    fonts-liberation                 # the narrow sans the window was laid out for
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
