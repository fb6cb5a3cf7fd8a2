# Sourced by .ci/run before its stages: makes this machine one where the program was used by hand. The
# user's settings file gets another separator, no header, another key column and key type, and the user's
# write history is damaged (an index that is no JSON, a kept key file cut short). The stages must pass with
# them in place. When the sourcing shell ends, the files are checked byte for byte (and no file may have
# come or gone beside them): a change fails the run. Then what the user had is put back.
torvik_user_config="${XDG_CONFIG_HOME:-$HOME/.config}/Corvane"
torvik_user_data="${XDG_DATA_HOME:-$HOME/.local/share}/Corvane/TorvikPrepare"
torvik_user_kept="$(mktemp -d)"

# One line per folder, file and link below the user's folders, with each file's checksum.
torvik_user_files() {
    local folder
    for folder in "$torvik_user_config" "$torvik_user_data"; do
        (cd "$folder" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k 2)
    done
}

torvik_user_files_check() {
    local status=$?
    trap - EXIT
    if torvik_user_files | cmp -s - "$torvik_user_kept/poisoned.txt"; then
        echo "ok: the user's settings and history are as they were"
    else
        echo "FAILED: the user's settings or history changed:"
        torvik_user_files | diff "$torvik_user_kept/poisoned.txt" - | sed 's/^/        /'
        status=1
    fi
    rm -rf "$torvik_user_config" "$torvik_user_data"
    [ -e "$torvik_user_kept/config" ] && mv "$torvik_user_kept/config" "$torvik_user_config"
    [ -e "$torvik_user_kept/data" ] && mv "$torvik_user_kept/data" "$torvik_user_data"
    rm -rf "$torvik_user_kept"
    exit $status
}

torvik_user_files_poison() {
    [ -e "$torvik_user_config" ] && mv "$torvik_user_config" "$torvik_user_kept/config"
    [ -e "$torvik_user_data" ] && mv "$torvik_user_data" "$torvik_user_kept/data"
    echo "used-machine: the user's own files wait in $torvik_user_kept until the run ends"
    trap torvik_user_files_check EXIT
    mkdir -p "$torvik_user_config" "$torvik_user_data/history"
    # ',' (44), no header, the owner column, "Брелок"
    printf '[General]\nFileHasHeader=false\nKeyColumn=0\nKeyType=2\nLastDir=/nonexistent\nSeparator=44\n' \
        >"$torvik_user_config/TorvikPrepare.conf"
    printf '{"writes": [{"file": "20240105-101500-000.tvk", "time": "2024-01-05T10:' \
        >"$torvik_user_data/history/index.json"
    printf 'TVK\0short' >"$torvik_user_data/history/20240105-101500-000.tvk"
    torvik_user_files >"$torvik_user_kept/poisoned.txt"
}

torvik_user_files_poison
