#!/usr/bin/env bash
# Checks the Windows packages that scripts/windows/build.sh made: icon and version information in the
# programs, the zip's portable folder (its torvik-keys.exe runs from there), and the installer under Wine in
# a prefix of its own: silent install (/S), Start-menu entry, entry in "Programs and Features", no .csv
# association unless chosen (/CSV chooses it in a silent install), the installed program runs, silent
# uninstall removes it all.
set -euo pipefail
TORVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$TORVIK_ROOT/build-windows"
source "$TORVIK_ROOT/scripts/windows/wine-env.sh"
export WINEPREFIX="$TORVIK_WINDOWS_CACHE/wine-installer"
failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

zip="$(ls "$build"/TorvikPrepare-*-win64.zip)"
setup="$(ls "$build"/TorvikPrepare-*-win64-setup.exe)"
folder="$(basename "$zip" .zip)"

for exe in TorvikPrepare torvik-keys; do
    check "$exe.exe carries its icon" sh -c "wrestool -l --type=group_icon '$build/$exe.exe' | grep -q ."
    check "$exe.exe carries its version" sh -c "wrestool -l --type=version '$build/$exe.exe' | grep -q ."
done
check "TorvikPrepare.exe is a GUI program" sh -c \
    "x86_64-w64-mingw32-objdump -p '$build/TorvikPrepare.exe' | grep -q 'Subsystem.*Windows GUI'"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
for file in TorvikPrepare.exe torvik-keys.exe Qt5Core.dll libstdc++-6.dll plugins/platforms/qwindows.dll \
    plugins/audio/qtaudio_windows.dll translations/qtbase_ru.qm qt.conf licenses/Qt-LGPL-NOTICE.txt \
    licenses/LGPL-3.txt; do
    check "the zip holds $file" test -f "$work/$folder/$file"
done

torvik_wine_init
check "the unpacked torvik-keys.exe builds the example" \
    wine "$work/$folder/torvik-keys.exe" build "$work/$folder/examples/keys.csv" --txt "$work/list.txt"
# With its own window system and sound plugins, and no display: still running after 8 s, not stopped by a
# missing DLL or plugin.
check "the unpacked TorvikPrepare.exe starts and keeps running" sh -c \
    "timeout 8 wine '$work/$folder/TorvikPrepare.exe' '-fo=$work/$folder/examples/keys.csv' 2>/dev/null; [ \$? -eq 124 ]"
wineserver -k

program_dir="$WINEPREFIX/drive_c/Program Files/TorvikPrepare"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TorvikPrepare'
check "the installer runs silently" wine "$setup" /S
wineserver -w
check "the programs are installed" test -f "$program_dir/TorvikPrepare.exe" -a -f "$program_dir/torvik-keys.exe"
check "the licences are installed" test -f "$program_dir/licenses/Qt-LGPL-NOTICE.txt"
check "the Start-menu entry is there" sh -c \
    "find '$WINEPREFIX/drive_c' -name 'Подготовка данных для УОО Торвик.lnk' | grep -q ."
check "Programs and Features lists it" wine reg query "$uninstall_key"
check "no .csv association unless chosen" sh -c "! wine reg query 'HKLM\\Software\\Classes\\.csv' 2>/dev/null | grep -q TorvikPrepare"
check "the installed torvik-keys.exe runs" sh -c \
    "wine '$program_dir/torvik-keys.exe' --help | grep -q 'Использование: torvik-keys'"
# _?= keeps the uninstaller in place, so that it runs to its end before the checks.
check "the uninstaller runs silently" wine "$program_dir/Uninstall.exe" /S "_?=C:\\Program Files\\TorvikPrepare"
wineserver -w
check "the programs are removed" test ! -e "$program_dir/TorvikPrepare.exe"
check "Programs and Features no longer lists it" sh -c "! wine reg query '$uninstall_key'"

# /CSV: the association, which the components page offers unticked, taken in a silent install.
check "the installer with /CSV runs silently" wine "$setup" /S /CSV
wineserver -w
check ".csv tables open with the program" sh -c "wine reg query 'HKLM\\Software\\Classes\\.csv' | grep -q TorvikPrepare.csv"
check "the whole name as a plain argument" sh -c \
    "wine reg query 'HKLM\\Software\\Classes\\TorvikPrepare.csv\\shell\\open\\command' | grep -q -- 'TorvikPrepare.exe\" \"%1\"'"
check "the uninstaller runs silently again" wine "$program_dir/Uninstall.exe" /S "_?=C:\\Program Files\\TorvikPrepare"
wineserver -w
check "the association is removed" sh -c "! wine reg query 'HKLM\\Software\\Classes\\TorvikPrepare.csv'"
wineserver -k

if [ "$failures" -eq 0 ]; then
    echo "ALL INSTALLER CHECKS PASSED"
else
    echo "INSTALLER CHECKS FAILED: $failures"
    exit 1
fi
