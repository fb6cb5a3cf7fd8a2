# Sourced by the Windows scripts: Wine in a prefix of its own in the toolchain cache, headless, with a
# Russian locale (ANSI code page Windows-1251, as on the operators' machines) made into the cache too.
# Nothing Wine or a program under it does reaches the home of the user who runs the scripts: Wine's menu
# builder is off (it writes menu entries and icons into ~/.local), the user folders of the prefix
# (Documents, Desktop, ...), which Wine links to the home, are folders of the prefix, and the home itself
# is one inside the prefix.
TORVIK_WINDOWS_CACHE="${TORVIK_WINDOWS_CACHE:-$HOME/.cache/torvik-windows}"
source "$(dirname "${BASH_SOURCE[0]}")/../test-home.sh"
export LOCPATH="$TORVIK_WINDOWS_CACHE/locale"
if [ ! -d "$LOCPATH/ru_RU.UTF-8" ]; then
    mkdir -p "$LOCPATH"
    localedef -i ru_RU -f UTF-8 "$LOCPATH/ru_RU.UTF-8"
fi
{ # this shell may not read the cache's locale data: its warnings are no concern of Wine's
    export LANG=ru_RU.UTF-8
    unset LC_ALL LC_CTYPE LC_MESSAGES
} 2>/dev/null
export WINEPREFIX="${WINEPREFIX:-$TORVIK_WINDOWS_CACHE/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts, no menu entries on the host.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winemenubuilder.exe=d"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

# Readies $WINEPREFIX (as the script has set it by now): made when missing, brought up to this Wine, its
# user folders its own, and the programs' settings and data gone, as on a machine where they never ran.
torvik_wine_init() {
    torvik_test_home "$WINEPREFIX/torvik-home"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
    wine reg delete 'HKCU\Software\Corvane' /f >/dev/null 2>&1 || true # absent in a fresh prefix
    wineserver -w
    local folder
    for folder in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$folder" ]; then
            rm "$folder"
            mkdir "$folder"
        fi
    done
    rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/*/Corvane
}
