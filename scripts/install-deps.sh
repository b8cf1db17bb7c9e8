#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Quorvel needs to build, test and run, plus any extra packages
# named on the command line (the CI stages name theirs). With --cli first, only what
# quorvel-report needs (a compiler and CMake): no Qt, no GoogleTest. Installs only what is
# missing, so running it again is cheap.
#   scripts/install-deps.sh [--cli] [PACKAGE...]
# It prints one line per step on standard output; apt-get's and dpkg's own output goes to a log
# that is shown only when they fail.
# Exit status: 0 all there; 3 packages are missing and neither root nor a usable sudo can
# install them (one line on standard error says what to run as root); 4 apt-get failed.
set -euo pipefail

packages=(build-essential cmake) # compiler and build: all that quorvel-report needs
if [ "${1:-}" = --cli ]; then
    shift
else
    packages+=(
        qt6-base-dev qt6-base-dev-tools  # Qt 6 Widgets (with the offscreen and xcb platforms)
        libxcb1-dev                      # the window manager's frame widths on X11
        libgtest-dev libgmock-dev        # GoogleTest for the core tests
        diffutils util-linux             # cmp (the outside oracle), prlimit and setpriv
        fonts-liberation                 # the narrow sans the window was laid out for
        python3 librsvg2-bin             # the map's picture test renders it with rsvg-convert
        libxml2-utils                    # and xmllint judges that it is well-formed
        bindfs                           # a FUSE mirror, for saves through another view
    )
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Root installs directly. Otherwise sudo, when it is there and lets this user run commands:
# at once (no password needed), or after a password asked on the terminal.
asRoot=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 &&
        { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v 2>/dev/null; }; }; then
        asRoot=(sudo)
    else
        echo "install-deps: missing Debian packages and no usable sudo; as root run:" \
            "apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 3
    fi
fi

log="$(mktemp /tmp/quorvel-install-deps-XXXXXX.log)"
# Runs one step with its output in the log; on failure shows the log's end and exits 4.
step() {
    local what="$1"
    shift
    echo "install-deps: $what"
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "install-deps: failed: $what (the whole output: $log)" >&2
        exit 4
    fi
}
# sudo resets the environment, so the setting goes through env to reach apt-get.
apt=("${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
installedCount() { dpkg-query -W -f='${Status}\n' | grep -c " installed$"; }
step "updating the package lists" "${apt[@]}" update -q
before=$(installedCount)
step "installing ${missing[*]} and what they need" \
    "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
echo "install-deps: $(($(installedCount) - before)) packages installed"
rm -f "$log"
