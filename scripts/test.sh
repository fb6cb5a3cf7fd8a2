#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite without a display.
# Usage: scripts/test.sh [--sanitize] [ctest options, e.g. -R tst_keyfiles]
#   --sanitize  builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_dir="$TORVIK_ROOT/build"
cmake_options=()
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build_dir="$TORVIK_ROOT/build-sanitize"
    cmake_options=(-DTORVIK_SANITIZE=ON)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$TORVIK_ROOT/tests/lsan.supp:print_suppressions=0"
fi
torvik_setup "$build_dir" "${cmake_options[@]}" || { echo "BUILD FAILED"; exit 1; }

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
cd "$build_dir" || exit 1
if ctest --output-on-failure -j "$(nproc)" "$@"; then
    echo "ALL TESTS PASSED${cmake_options:+ (sanitized)}"
else
    echo "TESTS FAILED${cmake_options:+ (sanitized)}"
    exit 1
fi
