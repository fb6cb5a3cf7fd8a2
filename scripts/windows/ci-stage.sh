#!/usr/bin/env bash
# CI's Windows stage: the cross build with its zip and installer, the installer check and the suite under
# Wine. It needs Qt for Windows in the toolchain cache: present, unpacked from the ready copy in shared/
# (seconds), or built from Debian's sources when this machine can do that well within CI's 90 minutes
# (about 110 core-minutes: 10 min on 15 cores, 70 on 2). Otherwise it says plainly that it was skipped and why.
set -euo pipefail
TORVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CACHE="${TORVIK_WINDOWS_CACHE:-$HOME/.cache/torvik-windows}"
MIN_CORES_FOR_SOURCE_BUILD=8 # about 15 minutes for Qt then

ready=""
for candidate in "$TORVIK_ROOT/../shared/toolchains" /work/shared/toolchains; do
    [ -f "$candidate/qt-5.15.8-mingw64.tar.xz" ] && { ready="$candidate"; break; }
done
if [ ! -f "$CACHE/qt-5.15.8-mingw64/.torvik-complete" ] && [ -z "$ready" ] &&
    [ "$(nproc)" -lt "$MIN_CORES_FOR_SOURCE_BUILD" ]; then
    echo "WINDOWS STAGE SKIPPED: no Qt for Windows in $CACHE, no ready copy in shared/toolchains, and" \
        "building it from the sources takes about $((110 / $(nproc))) min on these $(nproc) cores" \
        "(scripts/windows/toolchain.sh makes the cache once; then this stage runs)"
    exit 0
fi
"$TORVIK_ROOT/scripts/windows/toolchain.sh" ${ready:+"$ready"} >/dev/null
"$TORVIK_ROOT/scripts/windows/build.sh"
"$TORVIK_ROOT/scripts/windows/installer-test.sh"
"$TORVIK_ROOT/scripts/windows/wine-test.sh"
