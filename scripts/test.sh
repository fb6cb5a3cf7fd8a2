#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite without a display.
# Usage: scripts/test.sh [--sanitize] [--qt6] [ctest options, e.g. -R tst_keyfiles]
#   --sanitize  builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/)
#   --qt6       builds against Qt 6 instead of Qt 5 (build-qt6/; with --sanitize build-qt6-sanitize/)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_name="build"
cmake_options=()
flavour=()
while [ $# -gt 0 ]; do
    case "$1" in
    --sanitize)
        build_name="$build_name-sanitize"
        cmake_options+=(-DTORVIK_SANITIZE=ON)
        flavour+=(sanitized)
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
        export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
        export LSAN_OPTIONS="suppressions=$TORVIK_ROOT/tests/lsan.supp:print_suppressions=0"
        ;;
    --qt6)
        build_name="build-qt6${build_name#build}"
        cmake_options+=(-DTORVIK_QT6=ON)
        flavour+=("Qt 6")
        ;;
    *) break ;;
    esac
    shift
done
build_dir="$TORVIK_ROOT/$build_name"
label=""
[ ${#flavour[@]} -gt 0 ] && label=" ($(printf '%s, ' "${flavour[@]}" | sed 's/, $//'))"
torvik_setup "$build_dir" "${cmake_options[@]}" || { echo "BUILD FAILED$label"; exit 1; }

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A home of the suite's own (and one for each test, tests/CMakeLists.txt): what the user who runs it keeps
# there never changes a result, and no test changes it.
source "$TORVIK_ROOT/scripts/test-home.sh"
test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
torvik_test_home "$test_home"
cd "$build_dir" || exit 1
if ctest --output-on-failure -j "$(nproc)" "$@"; then
    echo "ALL TESTS PASSED$label"
else
    echo "TESTS FAILED$label"
    exit 1
fi
