# Sourced by .ci/run before its stages: makes this machine one where the program was used by hand. The
# user's settings file gets another separator, no header, another key column and key type, and the user's
# write history is damaged (an index that is no JSON, a kept key file cut short). The stages must pass with
# them in place. When the sourcing shell ends, the files are checked byte for byte (and no file may have
# come or gone beside them), and the home may have gained nothing but caches (as a save into Wine's
# Documents or a menu entry from Wine would add): a change fails the run. Then what the user had is put back.
torvik_user_config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
torvik_user_data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
torvik_user_config="$torvik_user_config_home/Corvane"
torvik_user_data="$torvik_user_data_home/Corvane/TorvikPrepare"
torvik_user_kept="$(mktemp -d)"

# One line per folder, file and link below the user's folders, with each file's checksum.
torvik_user_files() {
    local folder
    for folder in "$torvik_user_config" "$torvik_user_data"; do
        (cd "$folder" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k 2)
    done
}

# The names in the home, and everything in the folders of menu entries and icons.
torvik_user_home() {
    find "$HOME" -mindepth 1 -maxdepth 1 ! -name .cache | sort
    local folder
    for folder in "$torvik_user_data_home"/{applications,icons,desktop-directories} "$torvik_user_config_home/menus"; do
        [ ! -d "$folder" ] || find "$folder" | sort
    done
}

torvik_user_put_back() { # torvik_user_put_back KEPT_NAME PATH
    [ ! -e "$torvik_user_kept/$1" ] || { mkdir -p "${2%/*}" && mv "$torvik_user_kept/$1" "$2"; }
}

torvik_user_files_check() {
    local status=$?
    trap - EXIT
    set +e # the shell ends here: every step below runs, whatever fails
    if torvik_user_files | cmp -s - "$torvik_user_kept/poisoned.txt"; then
        echo "ok: the user's settings and history are as they were"
    else
        echo "FAILED: the user's settings or history changed:"
        torvik_user_files | diff "$torvik_user_kept/poisoned.txt" - | sed 's/^/        /'
        status=1
    fi
    if torvik_user_home | cmp -s - "$torvik_user_kept/home.txt"; then
        echo "ok: nothing came into the user's home"
    else
        echo "FAILED: the user's home changed:"
        torvik_user_home | diff "$torvik_user_kept/home.txt" - | sed 's/^/        /'
        status=1
    fi
    rm -rf "$torvik_user_config" "$torvik_user_data"
    if torvik_user_put_back config "$torvik_user_config" && torvik_user_put_back data "$torvik_user_data"; then
        rm -rf "$torvik_user_kept"
    else
        echo "FAILED: the user's own files could not be put back; they are in $torvik_user_kept"
        status=1
    fi
    rmdir "${torvik_user_data%/*}" 2>/dev/null
    exit $status
}

torvik_user_files_poison() {
    [ ! -e "$torvik_user_config" ] || mv "$torvik_user_config" "$torvik_user_kept/config"
    [ ! -e "$torvik_user_data" ] || mv "$torvik_user_data" "$torvik_user_kept/data"
    echo "used-machine: the user's own files wait in $torvik_user_kept until the run ends"
    trap torvik_user_files_check EXIT
    mkdir -p "$torvik_user_config" "$torvik_user_data/history"
    torvik_user_home >"$torvik_user_kept/home.txt"
    # ',' (44), no header, the owner column, "Брелок"
    printf '[General]\nFileHasHeader=false\nKeyColumn=0\nKeyType=2\nLastDir=/nonexistent\nSeparator=44\n' \
        >"$torvik_user_config/TorvikPrepare.conf"
    printf '{"writes": [{"file": "20240105-101500-000.tvk", "time": "2024-01-05T10:' \
        >"$torvik_user_data/history/index.json"
    printf 'TVK\0short' >"$torvik_user_data/history/20240105-101500-000.tvk"
    torvik_user_files >"$torvik_user_kept/poisoned.txt"
}

torvik_user_files_poison
