#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a Quorvel .msi under wine as a user would (quietly, per machine), runs the installed
# quorvel-report.exe against the Linux build on two files, starts the window from its Start-menu
# entry (it warns that no file was named) and on two files (closed with Enter when done),
# removes the package again and checks that nothing of it is left: no files, no folder, no
# Start-menu entry, no registry keys, no cached package. Uses the caller's WINEPREFIX, or a
# fresh one of its own; a package with the window needs an X display (scripts/x11/with-xvfb.sh).
#   check-msi.sh PACKAGE.msi LINUX_REPORT
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
msi="$(realpath "$1")"
linux="$(realpath "$2")"

work="$(mktemp -d /tmp/quorvel-msi-XXXXXX)"
ownPrefix=""
if [ -z "${WINEPREFIX:-}" ]; then
    ownPrefix="$work/prefix"
    export WINEPREFIX="$ownPrefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    wineboot --init >/dev/null 2>&1 || true
fi
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    if [ -n "$ownPrefix" ]; then
        wineserver -k 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# Wine would mirror the Start-menu entry into this machine's own desktop menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

failed=0
fail() {
    echo "check-msi: $*" >&2
    failed=1
}
drive="$WINEPREFIX/drive_c"
folder="$drive/Program Files/Quorvel"
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
property() { msiinfo export "$msi" Property | tr -d '\r' | sed -n "s/^$1\t//p"; }
productCode="$(property ProductCode)"
version="$(property ProductVersion)"
withWindow=no
msiinfo export "$msi" File | grep -q $'\tquorvel.exe\t' && withWindow=yes
menuEntry="Quorvel README.lnk"
[ "$withWindow" = yes ] && menuEntry="Quorvel.lnk"
menuEntries() { find "$drive" -iname 'Quorvel*.lnk' -printf '%f\n'; }
cachedPackages() {
    find "$drive/windows/Installer" -maxdepth 1 -iname "*.msi" 2>/dev/null | sort || true
}
before="$(cachedPackages)"

status=0
wine msiexec /i "$(winepath -w "$msi")" /qn || status=$?
[ "$status" = 0 ] || fail "msiexec /i exited with $status"
files=(quorvel-report.exe README.txt LICENSE.txt)
[ "$withWindow" = yes ] && files+=(quorvel.exe)
for file in "${files[@]}"; do
    [ -f "$folder/$file" ] || fail "not installed: Program Files\\Quorvel\\$file"
done
[ "$(menuEntries)" = "$menuEntry" ] ||
    fail "Start-menu entries: '$(menuEntries)', want '$menuEntry'"
registered="$(wine reg query "$uninstallKey\\$productCode" 2>/dev/null | tr -d '\r' || true)"
grep -q "DisplayName.*REG_SZ *Quorvel$" <<<"$registered" ||
    fail "no uninstall entry named Quorvel under $productCode"
grep -q "DisplayVersion.*REG_SZ *$version$" <<<"$registered" ||
    fail "the uninstall entry does not say version $version"
echo "installed $productCode: $(find "$folder" -type f -printf '%f ')and the Start-menu entry" \
    "'$(menuEntries)'"

# The installed program, run from its place, against the Linux build on the same two files.
printf 'same\001\002\003' >"$work/a.bin"
printf 'same\001\005' >"$work/b.bin"
linuxStatus=0
"$linux" --dec "$work/a.bin" "$work/b.bin" >"$work/linux.txt" 2>&1 || linuxStatus=$?
winStatus=0
(cd "$work" && wine 'C:\Program Files\Quorvel\quorvel-report.exe' --dec a.bin b.bin \
    >"$work/win.txt" 2>&1) || winStatus=$?
# The names differ in folder only; the report names them as given.
sed -i "s|$work/||g" "$work/linux.txt"
[ "$winStatus" = "$linuxStatus" ] || fail "installed program exited $winStatus, Linux $linuxStatus"
cmp -s "$work/linux.txt" "$work/win.txt" || {
    fail "the installed program's report differs from the Linux build's"
    diff <(od -c "$work/linux.txt") <(od -c "$work/win.txt") || true
}
echo "installed quorvel-report.exe: exit $winStatus, $(wc -l <"$work/win.txt") report lines," \
    "as the Linux build's"

# The window: from the Start menu, and on two files, driven as a user would under openbox.
if [ "$withWindow" = yes ]; then
    if [ -z "${DISPLAY:-}" ]; then
        fail "the package has the window, but there is no display to run it on"
    else
        openbox --sm-disable >/dev/null 2>&1 &
        wm=$!
        # shellcheck source=scripts/wine/xwindows.sh
        . "$here/xwindows.sh"
        # Runs $@ in the background; when the window titled $TITLE shows, presses Enter there
        # and wants exit status 0 ($WHAT says what was run).
        enterAndEnd() {
            "$@" >/dev/null 2>&1 &
            local started=$! id status=0
            if ! id="$(waitWindow "$TITLE")"; then
                fail "$WHAT: no window \"$TITLE\""
                kill "$started" 2>/dev/null || true
                return
            fi
            sleep 1
            keys "$id" Return
            wait "$started" || status=$?
            if [ "$status" = 0 ]; then
                echo "$WHAT: \"$TITLE\", Enter, exit 0"
            else
                fail "$WHAT exited with $status"
            fi
        }
        entry="$(find "$drive" -iname "$menuEntry" | head -1)"
        TITLE="Ostrzeżenie" WHAT="the Start-menu entry (no file named)" \
            enterAndEnd wine start /wait /unix "$entry"
        cd "$work"
        TITLE="Quorvel v.1.1" WHAT="installed quorvel.exe on two files" \
            enterAndEnd wine 'C:\Program Files\Quorvel\quorvel.exe' a.bin b.bin
        cd - >/dev/null
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
    fi
fi

status=0
wine msiexec /x "$(winepath -w "$msi")" /qn || status=$?
[ "$status" = 0 ] || fail "msiexec /x exited with $status"
[ ! -e "$folder" ] || fail "left behind: $(find "$folder" | tr '\n' ' ')"
[ -z "$(menuEntries)" ] || fail "Start-menu entry left: $(menuEntries)"
for key in "$uninstallKey\\$productCode" 'HKLM\Software\Quorvel'; do
    ! wine reg query "$key" >/dev/null 2>&1 || fail "registry key left: $key"
done
[ "$(cachedPackages)" = "$before" ] || fail "a cached package is left in C:\\windows\\Installer"
# The registry as wine keeps it on disk, once the server has written it out.
wineserver -w
leftKeys="$(grep -il -e quorvel -e "${productCode//[\{\}]/}" "$WINEPREFIX"/*.reg || true)"
[ -z "$leftKeys" ] ||
    fail "the registry still names Quorvel: $(grep -i -h quorvel "$WINEPREFIX"/*.reg)"
[ "$failed" = 0 ] && echo "removed: no files, folder, Start-menu entry or registry keys left"
exit "$failed"
