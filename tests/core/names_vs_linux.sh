#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# File names from several scripts through quorvel-report.exe under wine, against the Linux build
# on the same files: the reports must agree byte for byte, except that names the ANSI code page
# (1252 here) can hold are shown in it where every name of the report fits; the exit statuses
# must agree; and -o must write the report under exactly the name given.
#   names_vs_linux.sh WINE REPORT_EXE LINUX_REPORT
set -euo pipefail
wine="$1"
exe="$(realpath "$2")"
linux="$(realpath "$3")"
# Wine hands the arguments to the program as UTF-16, decoded from this locale's UTF-8.
export LC_ALL=C.UTF-8

dir="$(mktemp -d /tmp/quorvel-names-XXXXXX)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

names=(
    "plain.bin"
    "zażółć gęślą jaźń.bin"
    "Съешь же ещё.bin"
    "比較ファイル.bin"
    "name with  spaces .bin"
    "café.bin"
)
failed=0
for name in "${names[@]}"; do
    printf 'same\001\002' >"$name"
    printf 'same\003' >"other $name"
    linuxStatus=0
    "$linux" --dec "$name" "other $name" >linux.txt || linuxStatus=$?
    winStatus=0
    "$wine" "$exe" --dec "$name" "other $name" >win.txt 2>win.err || winStatus=$?
    outStatus=0
    "$wine" "$exe" --dec -o "raport $name.txt" "$name" "other $name" 2>>win.err || outStatus=$?

    # The name as Windows shows it in the report: in code page 1252 where it fits.
    if iconv -f UTF-8 -t CP1252 <linux.txt >want.txt 2>/dev/null; then
        shown="code page 1252"
        cmp -s linux.txt want.txt && shown="ASCII, alike in both"
    else
        cp linux.txt want.txt
        shown="UTF-8"
    fi
    problem=""
    [ "$linuxStatus" = 1 ] || problem+=" linux exit $linuxStatus;"
    [ "$winStatus" = "$linuxStatus" ] || problem+=" exe exit $winStatus;"
    [ "$outStatus" = "$linuxStatus" ] || problem+=" exe -o exit $outStatus;"
    cmp -s want.txt win.txt || problem+=" report differs;"
    if [ -f "raport $name.txt" ]; then
        cmp -s want.txt "raport $name.txt" || problem+=" -o file differs;"
    else
        problem+=" -o did not create 'raport $name.txt' (there: $(printf '%s  ' ./*));"
    fi
    if [ -n "$problem" ]; then
        failed=1
        echo "FAIL '$name':$problem"
        cat win.err
        diff <(od -c want.txt) <(od -c win.txt) || true
    else
        echo "ok   '$name' (shown in $shown)"
    fi
    rm -f "$name" "other $name" "raport $name.txt"
done

# Names of one report in one encoding: where one name has no place in code page 1252, every
# name is written in UTF-8, the one that fits too, so the report is the Linux one byte for byte.
for pair in "café résumé.bin|żółw.bin" "żółw.bin|café résumé.bin"; do
    first="${pair%%|*}"
    second="${pair#*|}"
    printf 'ab' >"$first"
    printf 'ac' >"$second"
    linuxStatus=0
    "$linux" "$first" "$second" >linux.txt || linuxStatus=$?
    winStatus=0
    "$wine" "$exe" "$first" "$second" >win.txt 2>win.err || winStatus=$?
    outStatus=0
    "$wine" "$exe" -o "raport.txt" "$first" "$second" 2>>win.err || outStatus=$?
    if [ "$linuxStatus" = 1 ] && [ "$winStatus" = 1 ] && [ "$outStatus" = 1 ] &&
        cmp -s linux.txt win.txt && cmp -s linux.txt raport.txt; then
        echo "ok   '$first' with '$second' (both in UTF-8)"
    else
        failed=1
        echo "FAIL '$first' with '$second': exits $linuxStatus $winStatus $outStatus"
        cat win.err
        diff <(od -c linux.txt) <(od -c win.txt) || true
    fi
    rm -f "$first" "$second" raport.txt
done
exit "$failed"
