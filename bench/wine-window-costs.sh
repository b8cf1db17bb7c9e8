#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What windows cost under wine, outside the program (bench/wine-window-costs.cpp): N child
# windows of each class the window uses, and one owner-data list view of N columns with and
# without its header. Built with mingw-w64 with the common controls 6 manifest, as quorvel.exe
# is, and run RUNS times. Not a test: it prints figures. Needs DISPLAY (scripts/with-xvfb.sh)
# and WINEPREFIX.
# Usage: bench/wine-window-costs.sh [N]   (N default 301, RUNS default 3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-301}"
: "${DISPLAY:?needs an X display for wine}"
work="$(mktemp -d /tmp/quorvel-wine-costs.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cat >"$work/costs.manifest" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency><dependentAssembly>
    <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
      processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
  </dependentAssembly></dependency>
</assembly>
XML
echo '1 24 "costs.manifest"' >"$work/costs.rc"
(cd "$work" && x86_64-w64-mingw32-windres costs.rc -O coff -o costs.o)
x86_64-w64-mingw32-g++ -O2 -static -o "$work/costs.exe" \
    "$root/bench/wine-window-costs.cpp" "$work/costs.o" -lcomctl32 -lgdi32
for _ in $(seq "${RUNS:-3}"); do
    WINEDEBUG=-all wine "$work/costs.exe" "$count"
    echo
done
