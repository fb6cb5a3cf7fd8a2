# Sourced by the test scripts: torvik_test_home FOLDER makes FOLDER (emptied first) the home of everything
# this shell starts from then on, with the per-user folders for settings, data, cache, state and runtime
# inside it, so that no program under test reads or writes what the user who runs the tests keeps there.
torvik_test_home() {
    local home="$1"
    rm -rf "$home"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/.runtime"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" &&
        mkdir -m 700 "$XDG_RUNTIME_DIR"
}
