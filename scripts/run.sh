#!/usr/bin/env bash
# Installs what is missing, builds, and starts TorvikPrepare with the options given.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
torvik_setup "$TORVIK_ROOT/build" >&2
exec "$TORVIK_ROOT/build/TorvikPrepare" "$@"
