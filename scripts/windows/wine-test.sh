#!/usr/bin/env bash
# Builds the suite for Windows and runs it under Wine, headless (Qt's offscreen platform), in a Wine prefix
# of its own with a Russian locale; then runs tst_winecom from the Linux build, which drives the Windows
# torvik-keys.exe through Wine COM ports linked to the emulator's pseudo-terminals. The host's /dev/ttyS*
# are hidden from Wine in a private mount namespace, so that the COM ports are only the emulator's.
# Usage: scripts/windows/wine-test.sh [ctest options, e.g. -R tst_windows]
set -uo pipefail
TORVIK_WINDOWS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$TORVIK_WINDOWS_ROOT/scripts/windows/build.sh" --tests --no-package || { echo "WINDOWS BUILD FAILED"; exit 1; }
source "$TORVIK_WINDOWS_ROOT/scripts/setup.sh"
torvik_setup "$TORVIK_WINDOWS_ROOT/build" || { echo "BUILD FAILED"; exit 1; }
source "$TORVIK_WINDOWS_ROOT/scripts/windows/wine-env.sh"
torvik_wine_init

# Wine passes no QT_ variables from Linux to its programs: the prefix's own environment carries them.
wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d 'Z:\usr\share\fonts\truetype\dejavu' /f >/dev/null 2>&1
wineserver -k

export TORVIK_WINDOWS_ROOT
# One registry and one data folder for all the tests in the prefix: they run one after another.
export TORVIK_WINDOWS_BUILD="$TORVIK_WINDOWS_ROOT/build-windows"
run_suites() {
    local failed=0
    (cd "$TORVIK_WINDOWS_BUILD" && ctest --output-on-failure "$@") || failed=1
    (cd "$TORVIK_WINDOWS_ROOT/build" && ctest --output-on-failure -R tst_winecom) || failed=1
    wineserver -k
    return $failed
}
export -f run_suites

hide_serial_ports='empty="$(mktemp)"; for port in /dev/ttyS*; do [ -e "$port" ] && mount --bind "$empty" "$port"; done'
if unshare -m true 2>/dev/null; then
    wineserver -k
    unshare -m bash -c "$hide_serial_ports; wineserver -k; run_suites $(printf '%q ' "$@")"
else
    echo "wine-test.sh: no private mount namespace here (unshare -m): the host's serial ports stay visible"
    run_suites "$@"
fi
status=$?
[ $status -eq 0 ] && echo "ALL WINDOWS TESTS PASSED (Wine)" || echo "WINDOWS TESTS FAILED (Wine)"
exit $status
