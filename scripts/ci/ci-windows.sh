#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the core, the report writer, quorvel-report, the window quorvel.exe and the tests
# for 64-bit Windows with mingw-w64, and runs the tests under wine (file names also against a
# Linux build of quorvel-report; the window's on Xvfb, in-process and driven with xdotool). Leaves the release in BUILD_DIR/dist/: the stripped programs, a zip with them,
# the licence and a short README, and an .msi installer of the same files, installed, run and
# removed again under wine. Exits non-zero when a test or a check fails.
#   scripts/ci/ci-windows.sh [BUILD_DIR]        (default: build-win)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath -m "${1:-$root/build-win}")"

"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    googletest wine wine64 zip unzip wixl msitools xvfb xauth openbox xdotool x11-utils \
    fonts-wine

# The Linux quorvel-report, for the reports to compare with.
cmake -S "$root" -B "$build-linux" -DQUORVEL_BUILD_APP=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build-linux" -j 2 --target quorvel-report

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Release \
    -DQUORVEL_LINUX_REPORT="$build-linux/cli/quorvel-report" >/dev/null
cmake --build "$build" -j 2

# A fresh prefix of our own, so nothing from another wine setup leaks in; console programs need
# no display.
prefix="$(mktemp -d /tmp/quorvel-wine-XXXXXX)"
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine keeps its server's socket and lock in a folder under TMPDIR, which it leaves behind:
# inside the prefix, it goes with it.
mkdir "$prefix/tmp"
export TMPDIR="$prefix/tmp"
# And the menu entries wine makes for what the installer test installs go there too, not into
# the user's own menus.
mkdir "$prefix/xdg-data" "$prefix/xdg-config" "$prefix/xdg-cache"
export XDG_DATA_HOME="$prefix/xdg-data" XDG_CONFIG_HOME="$prefix/xdg-config" \
    XDG_CACHE_HOME="$prefix/xdg-cache"
# Wine turns Windows file names into Unix ones through the locale's character set: without a
# UTF-8 one (LANG unset, as under cron or env -i) a name such as café.bin cannot be made.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1 || true

# Every test once, with no second chance: a test that fails now and then must show.
# The one exception is the console test: wine sends its Ctrl+C to the whole console, the
# test's own process included, and now and then that cuts the test itself short (it then
# fails, judged by what it prints). That test alone is tried again, up to three times.
(cd "$build" && ctest --output-on-failure -j 1 -E '^cli_console_tests$' -LE window)
if (cd "$build" && ctest -N -R '^cli_console_tests$' | grep -q 'Total Tests: 1'); then
    (cd "$build" && ctest --output-on-failure -j 1 -R '^cli_console_tests$' --repeat until-pass:3)
fi

# Wine's server and its desktop keep the display they were started with, and the console tests
# started them with none: each display gets a server of its own, or no window can be made.
restart_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# The window's tests need a display (wine draws with X): its in-process tests, then the program
# itself under a window manager, driven as a user would.
restart_wine
"$root/scripts/x11/with-xvfb.sh" bash -c "cd '$build' && ctest --output-on-failure -j 1 -L window"
restart_wine
"$root/scripts/x11/with-xvfb.sh" "$root/scripts/wine/wine-window-check.sh" \
    "$build/bin/quorvel.exe" \
    "$build/bin/quorvel-report.exe" "$build-linux/cli/quorvel-report"

# The release: program files that run on their own, so they may need system DLLs only. The
# window program joins quorvel-report.exe when the build has it.
dist="$build/dist"
rm -rf "$dist"
mkdir -p "$dist/stage"
programs=(quorvel-report)
[ -f "$build/bin/quorvel.exe" ] && programs+=(quorvel)
for program in "${programs[@]}"; do
    x86_64-w64-mingw32-strip -o "$dist/$program.exe" "$build/bin/$program.exe"
    dlls="$(x86_64-w64-mingw32-objdump -p "$dist/$program.exe" | sed -n 's/^\tDLL Name: //p')"
    for dll in $dlls; do
        case "$program:${dll,,}" in
            *:kernel32.dll | *:msvcrt.dll | *:ntdll.dll) ;;
            quorvel:user32.dll | quorvel:gdi32.dll | quorvel:comctl32.dll) ;;
            quorvel:comdlg32.dll | quorvel:shell32.dll | quorvel:ole32.dll) ;;
            quorvel:oleacc.dll | quorvel:uxtheme.dll | quorvel:advapi32.dll) ;;
            *) echo "$program.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
        esac
    done
    cp "$dist/$program.exe" "$dist/stage/"
    echo "release: $program.exe $(stat -c '%s' "$build/bin/$program.exe") bytes unstripped," \
        "$(stat -c '%s' "$dist/$program.exe") bytes stripped, needs only ${dlls//$'\n'/ }"
done
wine "$dist/quorvel-report.exe" --version >/dev/null

# Text files with CR LF line ends, as Windows' own editors expect.
toCrlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
toCrlf "$root/packaging/windows/README.txt" "$dist/stage/README.txt"
toCrlf "$root/LICENSE" "$dist/stage/LICENSE.txt"
version="$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
release="quorvel-report-$version-windows-x64"
[ -f "$dist/stage/quorvel.exe" ] && release="quorvel-$version-windows-x64"
(cd "$dist/stage" && zip -q -X "../$release.zip" ./*)
unzip -l "$dist/$release.zip"

# The installer, from the same files; wixl finds the sources in its working folder.
window=no
[ -f "$dist/stage/quorvel.exe" ] && window=yes
cp "$root/packaging/windows/quorvel.ico" "$dist/stage/"
(cd "$dist/stage" && wixl -a x64 -D Version="$version" -D Window="$window" \
    -o "../$release.msi" "$root/packaging/windows/quorvel.wxs")
rm -rf "$dist/stage"
restart_wine
"$root/scripts/x11/with-xvfb.sh" "$root/scripts/wine/check-msi.sh" "$dist/$release.msi" \
    "$build-linux/cli/quorvel-report"
