#!/usr/bin/env bash
# Installs what is missing, builds, and starts TorvikPrepare with the options given.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
torvik_setup "$TORVIK_ROOT/build" >&2
# The build names where it put the program (its first line); a moved program needs no change here.
program="$(head -n 1 "$TORVIK_ROOT/build/torvik-programs.txt")"
exec "$program" "$@"
