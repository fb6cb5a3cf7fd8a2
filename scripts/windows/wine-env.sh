# Sourced by the Windows scripts: Wine in a prefix of its own in the toolchain cache, headless, with a
# Russian locale (ANSI code page Windows-1251, as on the operators' machines) made into the cache too.
TORVIK_WINDOWS_CACHE="${TORVIK_WINDOWS_CACHE:-$HOME/.cache/torvik-windows}"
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
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" # no Mono or Gecko installer prompts
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

torvik_wine_init() {
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
    wineserver -w
}
