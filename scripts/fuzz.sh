#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time; fails on any crash, leak or
# sanitizer report. Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_table fuzz_addkey fuzz_reply fuzz_sheet fuzz_history)
build_dir="$TORVIK_ROOT/build-fuzz"

torvik_install "${TORVIK_PACKAGES[@]}" clang libclang-rt-14-dev || exit 1
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    CXX=clang++ cmake -S "$TORVIK_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVIK_FUZZ=ON \
        -DBUILD_TESTING=OFF || exit 1
fi
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}" || { echo "BUILD FAILED"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
failed=0
for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    mkdir -p "$corpus" "$build_dir/crashes"
    echo "== $target for $seconds s"
    if "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$build_dir/crashes/$target-" -print_final_stats=1 \
        "$corpus" "$TORVIK_ROOT/tests/fuzz/corpus/$target" > "$build_dir/$target.log" 2>&1; then
        grep -E "^stat::number_of_executed_units|^Done" "$build_dir/$target.log" | tr '\n' ' '
        echo "clean"
    else
        failed=1
        tail -n 40 "$build_dir/$target.log"
        echo "$target FAILED (inputs in $build_dir/crashes/)"
    fi
done
[ $failed -eq 0 ] && echo "ALL FUZZ TARGETS CLEAN" || { echo "FUZZING FOUND PROBLEMS"; exit 1; }
