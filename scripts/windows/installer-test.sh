#!/usr/bin/env bash
# Checks the Windows packages that scripts/windows/build.sh made: icon, manifest and version information in
# the programs and the installer, the installer's texts (Russian only), the zip's portable folder (its
# torvik-keys.exe runs from there), and the installer under Wine in a prefix of its own: silent install
# (/S), the Start-menu folder, the entry in "Programs and Features", no .csv association unless chosen
# (/CSV chooses it in a silent install) and the association before it given back on uninstall, an upgrade
# into another folder, the installed program runs, silent uninstall removes it all.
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
for exe in TorvikPrepare torvik-keys; do
    manifest="$(wrestool -x --raw --type=24 --name=1 "$build/$exe.exe" 2>/dev/null || true)"
    for entry in '<longPathAware[^>]*>true<' '<dpiAwareness[^>]*>PerMonitor<' \
        'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' 'requestedExecutionLevel level="asInvoker"'; do
        check "$exe.exe's manifest declares $entry" sh -c "printf '%s' '$manifest' | grep -q '$entry'"
    done
    check "$exe.exe's version names its copyright" sh -c "strings -el '$build/$exe.exe' | grep -q '^LegalCopyright$'"
done
check "setup.exe carries its version" sh -c "strings -el '$setup' | grep -qx '1.0.0.0' && strings -el '$setup' | grep -q '^LegalCopyright$'"

# The installer speaks only Russian, also on a Windows of another language: its script has one language,
# and none of CPack's English texts is left.
nsi="$build/_CPack_Packages/win64/NSIS/project.nsi"
check "the installer has Russian as its only language" sh -c \
    "[ \"\$(grep -c 'MUI_LANGUAGE' '$nsi')\" -eq 1 ] && grep -q 'MUI_LANGUAGE \"Russian\"' '$nsi'"
for english in 'is already installed' 'Uninstall failed' 'Install Options' 'Uninstall.lnk' 'Download failed'; do
    check "the installer has no \"$english\"" sh -c "! grep -q '$english' '$nsi'"
done
check "the components page has a description field" grep -q 'MUI_DESCRIPTION_TEXT .*Таблицы .csv открываются' "$nsi"
license_page="$build/share/windows/License-page.txt"
check "the licence page is the MIT licence with the Russian note on Qt" sh -c \
    "head -1 '$license_page' | grep -q 'Программа TorvikPrepare' && grep -q 'лицензии GNU LGPL версии 3' '$license_page'"
check "the licence page gives each paragraph whole" grep -q '^Permission is hereby granted.*subject to the following conditions:$' "$license_page"
check "the Qt notice names only folders that are shipped" sh -c "! grep -q mediaservice '$license_page' '$TORVIK_ROOT/share/windows/Qt-LGPL-NOTICE.txt'"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
for file in TorvikPrepare.exe torvik-keys.exe Qt5Core.dll libstdc++-6.dll plugins/platforms/qwindows.dll \
    plugins/audio/qtaudio_windows.dll translations/qtbase_ru.qm qt.conf licenses/Qt-LGPL-NOTICE.txt \
    licenses/LGPL-3.txt licenses/LICENSE.txt doc/README.html doc/docs/main-window.png; do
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
menu_folder="$(find "$WINEPREFIX/drive_c" -type d -name 'Подготовка данных для УОО Торвик' | head -1)"
for link in 'Подготовка данных для УОО Торвик' 'Руководство' 'Удалить программу'; do
    check "the Start-menu folder holds \"$link\"" test -f "$menu_folder/$link.lnk"
done
check "the Start-menu folder holds nothing else" sh -c "[ \"\$(ls '$menu_folder' | wc -l)\" -eq 3 ]"
check "no Start-menu folder with the version" sh -c "! find '$WINEPREFIX/drive_c' -name '*Torvik*1.0*' | grep -q ."
check "the manual is installed" grep -q '<h1>' "$program_dir/doc/README.html"
check "Programs and Features lists it" wine reg query "$uninstall_key"
check "the uninstall entry tells its size" sh -c "wine reg query '$uninstall_key' /v EstimatedSize | grep -q REG_DWORD"
check "the uninstall entry tells its folder" sh -c \
    "wine reg query '$uninstall_key' /v InstallLocation | grep -q 'C:\\\\Program Files\\\\TorvikPrepare'"
check "no .csv association unless chosen" sh -c "! wine reg query 'HKLM\\Software\\Classes\\.csv' 2>/dev/null | grep -q TorvikPrepare"
check "the installed torvik-keys.exe runs" sh -c \
    "wine '$program_dir/torvik-keys.exe' --help | grep -q 'Использование: torvik-keys'"
# _?= keeps the uninstaller in place, so that it runs to its end before the checks.
check "the uninstaller runs silently" wine "$program_dir/Uninstall.exe" /S "_?=C:\\Program Files\\TorvikPrepare"
wineserver -w
check "the programs are removed" test ! -e "$program_dir/TorvikPrepare.exe"
check "Programs and Features no longer lists it" sh -c "! wine reg query '$uninstall_key'"

# /CSV: the association, which the components page offers unticked, taken in a silent install over the
# machine's and the user's own; the uninstaller gives both back and leaves nothing of its own.
machine_csv='HKLM\Software\Classes\.csv'
user_csv='HKCU\Software\Classes\.csv'
wine reg add "$machine_csv" /ve /d Excel.CSV /f >/dev/null 2>&1 || true
wine reg add "$machine_csv" /v 'Content Type' /d text/csv /f >/dev/null 2>&1 || true
wine reg add "$user_csv" /ve /d Calc.CSV /f >/dev/null 2>&1 || true
check "the installer with /CSV runs silently" wine "$setup" /S /CSV
wineserver -w
check ".csv tables open with the program (machine)" sh -c "wine reg query '$machine_csv' /ve | grep -q TorvikPrepare.csv"
check ".csv tables open with the program (user)" sh -c "wine reg query '$user_csv' /ve | grep -q TorvikPrepare.csv"
check "the program is offered under \"Open with\"" sh -c \
    "wine reg query '$machine_csv\\OpenWithProgids' /v TorvikPrepare.csv && wine reg query 'HKLM\\Software\\Classes\\Applications\\TorvikPrepare.exe\\SupportedTypes' /v .csv"
check "the whole name as a plain argument" sh -c \
    "wine reg query 'HKLM\\Software\\Classes\\TorvikPrepare.csv\\shell\\open\\command' | grep -q -- 'TorvikPrepare.exe\" \"%1\"'"
check "the uninstaller runs silently again" wine "$program_dir/Uninstall.exe" /S "_?=C:\\Program Files\\TorvikPrepare"
wineserver -w
check "the machine's association is given back" sh -c "wine reg query '$machine_csv' /ve | grep -q Excel.CSV"
check "the machine's other values stay" sh -c "wine reg query '$machine_csv' /v 'Content Type' | grep -q text/csv"
check "the user's association is given back" sh -c "wine reg query '$user_csv' /ve | grep -q Calc.CSV"
check "nothing of the program's stays by .csv" sh -c \
    "! wine reg query '$machine_csv' /s | grep -q TorvikPrepare && ! wine reg query '$user_csv' /s | grep -q TorvikPrepare"
check "no empty OpenWithProgids stays" sh -c "! wine reg query '$machine_csv\\OpenWithProgids' && ! wine reg query '$user_csv\\OpenWithProgids'"
check "the ProgID and the Open-with entry are removed" sh -c \
    "! wine reg query 'HKLM\\Software\\Classes\\TorvikPrepare.csv' && ! wine reg query 'HKLM\\Software\\Classes\\Applications\\TorvikPrepare.exe'"

# Without an association before it, none stays after it: the user's .csv key it made goes with it.
wine reg delete "$user_csv" /f >/dev/null 2>&1 || true
check "the installer with /CSV runs silently once more" wine "$setup" /S /CSV
wineserver -w
check "the uninstaller runs silently once more" wine "$program_dir/Uninstall.exe" /S "_?=C:\\Program Files\\TorvikPrepare"
wineserver -w
check "a .csv key the installer made is removed" sh -c "! wine reg query '$user_csv'"
wine reg delete "$machine_csv" /f >/dev/null 2>&1 || true

# An upgrade into another folder runs the old uninstaller there and removes it and its folder.
check "the installer runs into a first folder" wine "$setup" /S '/D=C:\Torvik-old'
wineserver -w
check "the installer runs again into another folder" wine "$setup" /S '/D=C:\Torvik-new'
wineserver -w
check "the old folder is gone" test ! -e "$WINEPREFIX/drive_c/Torvik-old"
check "the new folder is there" test -f "$WINEPREFIX/drive_c/Torvik-new/TorvikPrepare.exe"
check "the upgrade's uninstaller runs" wine 'C:\Torvik-new\Uninstall.exe' /S '_?=C:\Torvik-new'
wineserver -w
check "the upgrade's folder is removed" test ! -e "$WINEPREFIX/drive_c/Torvik-new/TorvikPrepare.exe"
wineserver -k || true # the server may have ended already

if [ "$failures" -eq 0 ]; then
    echo "ALL INSTALLER CHECKS PASSED"
else
    echo "INSTALLER CHECKS FAILED: $failures"
    exit 1
fi
