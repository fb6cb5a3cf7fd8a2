#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite without a display.
# Usage: scripts/test.sh [-R REGEX]   (extra options go to ctest)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_dir="$TORVIK_ROOT/build"
torvik_setup "$build_dir" || { echo "BUILD FAILED"; exit 1; }

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
cd "$build_dir" || exit 1
if ctest --output-on-failure -j "$(nproc)" "$@"; then
    echo "ALL TESTS PASSED"
else
    echo "TESTS FAILED"
    exit 1
fi
