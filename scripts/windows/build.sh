#!/usr/bin/env bash
# Builds both programs for 64-bit Windows in build-windows/ with their runtime beside them, and the packages
# build-windows/TorvikPrepare-<version>-win64.zip and build-windows/TorvikPrepare-<version>-win64-setup.exe.
# Usage: scripts/windows/build.sh [--tests] [--no-package]
#   --tests       also builds the test suite for Windows (scripts/windows/wine-test.sh runs it)
#   --no-package  leaves out the zip and the installer
# Qt for Windows comes from scripts/windows/toolchain.sh (run first; quick when its cache is present).
set -euo pipefail
TORVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$TORVIK_ROOT/build-windows"
testing=OFF
package=1
for arg in "$@"; do
    case "$arg" in
    --tests) testing=ON ;;
    --no-package) package=0 ;;
    -h | --help) sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

qt="$("$TORVIK_ROOT/scripts/windows/toolchain.sh" | tail -1)"
cmake -S "$TORVIK_ROOT" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$TORVIK_ROOT/cmake/TorvikMinGW64.cmake" \
    -DTORVIK_WINDOWS_QT="$qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$testing" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
if [ "$package" -eq 1 ]; then
    (cd "$build_dir" && cpack -C Release)
    ls -l "$build_dir"/TorvikPrepare-*-win64.zip "$build_dir"/TorvikPrepare-*-win64-setup.exe
fi
