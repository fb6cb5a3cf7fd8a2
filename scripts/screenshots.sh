#!/usr/bin/env bash
# Renders the main window and the check window with examples/keys.csv into docs/*.png (offscreen, no
# display needed), so that the README's pictures can be remade after a change of the windows.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

torvik_setup "$TORVIK_ROOT/build" || { echo "BUILD FAILED"; exit 1; }
export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
mkdir -p "$TORVIK_ROOT/docs"
"$TORVIK_ROOT/build/tests/make_screenshots" "$TORVIK_ROOT/examples/keys.csv" "$TORVIK_ROOT/docs"
