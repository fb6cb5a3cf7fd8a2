#!/usr/bin/env bash
# The README's first commands as a new user types them: `scripts/run.sh --version`, then the window with
# the example table through `scripts/run.sh -fo=examples/keys.csv` under Xvfb, seen to open (its title on
# the screen) without an error box. The program runs with settings of its own, in a folder that goes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$TORVIK_ROOT"

readonly Title="Подготовка данных для УОО Торвик"

# The titles of the screen's top-level windows, one a line.
titles() {
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | while read -r id; do
        xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
    done
}

# On the Xvfb display: the window must come, stay, and show no error box about the table.
watch_window() {
    scripts/run.sh -fo=examples/keys.csv &
    local pid=$! seen=""
    for _ in $(seq 1 600); do # up to a minute: the build is done, the table small
        kill -0 "$pid" 2>/dev/null || { echo "FIRST RUN FAILED: the program ended"; return 1; }
        seen="$(titles)"
        grep -qxF "$Title" <<<"$seen" && break
        sleep 0.1
    done
    sleep 1 # a box about the table would be open by now
    seen="$(titles)"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "Windows shown: $(tr '\n' ';' <<<"$seen")"
    grep -qxF "$Title" <<<"$seen" || { echo "FIRST RUN FAILED: no window"; return 1; }
    ! grep -qxF "Ошибка" <<<"$seen" || { echo "FIRST RUN FAILED: an error box"; return 1; }
}

if [ "${1:-}" = "--on-display" ]; then
    watch_window
    exit
fi

torvik_install xvfb x11-utils
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -m 700 "$XDG_RUNTIME_DIR"

version="$(scripts/run.sh --version)"
echo "scripts/run.sh --version: $version"
grep -q "^TorvikPrepare " <<<"$version" || { echo "FIRST RUN FAILED: no version"; exit 1; }
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" "${BASH_SOURCE[0]}" --on-display
echo "FIRST RUN PASSED"
