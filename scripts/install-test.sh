#!/usr/bin/env bash
# Checks what an operator's machine gets: `cmake --install` into a temporary prefix, the installed
# programs start (and answer --help and --version without a display), the menu entry validates and opens
# a file name with "=" whole, the AppStream metadata validates, the manual pages and the bash completion
# are where man and bash-completion look, the programs carry Debian's hardening, and the Debian package
# builds with its files, its computed dependencies and its documentation, and passes lintian.
# Usage: scripts/install-test.sh [--qt6] [--apt]
#   --qt6  checks the Qt 6 build (build-qt6/)
#   --apt  also installs the package with apt-get and removes it again (changes this machine)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_dir="$TORVIK_ROOT/build"
cmake_options=()
qt_core=libqt5core5a
package=torvikprepare
recommended=(qttranslations5-l10n libqt5svg5 libqt5multimedia5-plugins) # Qt's texts, the icon, the sound
with_apt=0
for option in "$@"; do
    case "$option" in
    --qt6)
        build_dir="$TORVIK_ROOT/build-qt6" cmake_options=(-DTORVIK_QT6=ON) qt_core=libqt6core6
        package=torvikprepare-qt6 recommended=(qt6-translations-l10n libqt6svg6 pulseaudio)
        ;;
    --apt) with_apt=1 ;;
    *) echo "unknown option $option" >&2; exit 2 ;;
    esac
done

# Validators, lintian, hardening-check (devscripts), bash-completion with its pkg-config file, man, and
# inotifywait to see which file the window opens.
torvik_install desktop-file-utils appstream dpkg-dev file lintian devscripts bash-completion pkgconf man-db \
    inotify-tools || exit 1
torvik_setup "$build_dir" "${cmake_options[@]}" || { echo "BUILD FAILED"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
echo "project version: $version"

app_id=ru.corvane.TorvikPrepare
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() { # check DESCRIPTION COMMAND...: runs the command, counts and reports the result
    local what="$1"
    shift
    if "$@" > "$work/out" 2>&1; then
        passed=$((passed + 1))
        echo "ok      $what"
    else
        failed=$((failed + 1))
        echo "FAILED  $what"
        sed 's/^/        /' "$work/out" | tail -n 20
    fi
}

prefix="$work/prefix"
check "cmake --install into a temporary prefix" cmake --install "$build_dir" --prefix "$prefix"

installed_files=(
    bin/TorvikPrepare bin/torvik-keys
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/$app_id.svg share/icons/hicolor/48x48/apps/$app_id.png
    share/man/man1/torvik-keys.1.gz share/man/man1/TorvikPrepare.1.gz
    share/man/ru/man1/torvik-keys.1.gz share/man/ru/man1/TorvikPrepare.1.gz
    share/bash-completion/completions/torvik-keys
    share/doc/$package/copyright share/doc/$package/changelog.Debian.gz share/doc/$package/README.md.gz)
for file in "${installed_files[@]}"; do
    check "installed $file" test -s "$prefix/$file"
done

export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
# The installed programs run in a home of their own: the user's settings and history are neither read
# nor changed.
source "$TORVIK_ROOT/scripts/test-home.sh"
torvik_test_home "$work/home"
help_starts_with_usage() { "$prefix/bin/torvik-keys" --help | head -n 1 | grep -q "^Использование: torvik-keys"; }
check "installed torvik-keys --help exits 0 with its usage" help_starts_with_usage
# The window has no option that ends it: it counts as started when it is still running after a while
# (a crash, a missing library or platform plugin ends it at once) and ends on SIGTERM.
window_runs() {
    timeout 3 "$@"
    [ $? -eq 124 ]
}
check "installed TorvikPrepare starts offscreen and runs until stopped" window_runs "$prefix/bin/TorvikPrepare"

# --help and --version answer at once, on standard output, where no display is (and no platform named).
prints_without_display() { # prints_without_display EXPECTED_FIRST_LINE PROGRAM ARGS...
    local expected="$1"
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$@" > "$work/stdout" 2> "$work/stderr" ||
        { echo "exit $?"; cat "$work/stderr"; return 1; }
    [ "$(head -n 1 "$work/stdout")" = "$expected" ] || { echo "first line: $(head -n 1 "$work/stdout")"; return 1; }
    [ ! -s "$work/stderr" ] || { echo "stderr:"; cat "$work/stderr"; return 1; }
}
check "TorvikPrepare --help without a display" prints_without_display \
    "Использование: TorvikPrepare [ТАБЛИЦА.csv] [-fo=ТАБЛИЦА.csv] [-fs=СПИСОК.txt] [-ds]" \
    "$prefix/bin/TorvikPrepare" --help
check "TorvikPrepare --version without a display" prints_without_display "TorvikPrepare $version" \
    "$prefix/bin/TorvikPrepare" -fo=none.csv --version
check "torvik-keys --version" prints_without_display "torvik-keys $version" "$prefix/bin/torvik-keys" --version
check "torvik-keys version" prints_without_display "torvik-keys $version" "$prefix/bin/torvik-keys" version

check "desktop entry validates" desktop-file-validate "$prefix/share/applications/$app_id.desktop"
check "AppStream metadata validates" appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"
check "AppStream release is the project version" \
    grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml"

# The menu entry's command as a desktop runs it: the words of Exec, %f replaced by the file (the word stays
# one argument, blanks, "=" and all), other field codes dropped, "%%" a "%", the program found on the PATH.
# The window must open that file, not the name cut at its "=", which is a table too.
run_exec_line() { # run_exec_line FILE: runs the installed entry's Exec line on FILE
    local exec_line word
    local -a words command
    exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/applications/$app_id.desktop")"
    read -ra words <<< "$exec_line"
    for word in "${words[@]}"; do
        word="${word//%%/$'\1'}"
        word="${word//%f/$'\2'}"
        word="$(sed 's/%[a-zA-Z]//g' <<< "$word")"
        word="${word//$'\2'/$1}"
        [ -n "$word" ] && command+=("${word//$'\1'/%}")
    done
    PATH="$prefix/bin:$PATH" window_runs "${command[@]}"
}
opens_name_with_equals() {
    local dir="$work/my tables"
    mkdir -p "$dir"
    printf 'N;Key\n1;L1\n2;L2\n' > "$dir/ключи=2.csv"
    printf 'N;Key\n1;L7\n' > "$dir/ключи"
    inotifywait -m -e open --format '%f' "$dir" > "$work/opened" 2> "$work/watch" &
    local watcher=$!
    local tries=0
    until grep -q "Watches established" "$work/watch"; do
        if ((++tries == 100)) || ! kill -0 "$watcher" 2> /dev/null; then
            kill "$watcher" 2> /dev/null
            cat "$work/watch"
            return 1
        fi
        sleep 0.1
    done
    run_exec_line "$dir/ключи=2.csv"
    local started=$?
    kill "$watcher"
    wait "$watcher" 2> /dev/null
    echo "opened: $(sort -u "$work/opened" | tr '\n' ' ')"
    [ $started -eq 0 ] && grep -qx "ключи=2.csv" "$work/opened" && ! grep -qx "ключи" "$work/opened"
}
check "desktop entry's Exec line opens a file named with \"=\", whole" opens_name_with_equals

# Each page where man looks for it: the Russian one for a Russian user, the English one otherwise.
page_has() { zcat "$1" | grep -q -- "$2"; }
man_finds() { # man_finds LANGUAGE PAGE EXPECTED_PATH [MAN_FOLDER]
    local found man_dir="${4:-$prefix/share/man}"
    found="$(MANPATH="$man_dir" man -L "$1" -w "$2")" && [ "$found" = "$man_dir/$3" ] ||
        { echo "man -L $1 -w $2: $found"; return 1; }
}
fits_80_columns() { # the page as man shows it on a terminal 80 columns wide
    local widest
    widest="$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$1" 2>/dev/null | wc -L)"
    [ "$widest" -le 80 ] || { echo "$1: $widest columns"; return 1; }
}
for page in torvik-keys TorvikPrepare; do
    check "man finds the Russian $page(1) for ru" man_finds ru $page ru/man1/$page.1.gz
    check "man finds the English $page(1) for en" man_finds en $page man1/$page.1.gz
    check "Russian $page(1) has Russian headings only" \
        bash -c "zcat '$prefix/share/man/ru/man1/$page.1.gz' | sed -n 's/^\.SH //p' > '$work/headings' &&
                 grep -qx 'ИМЯ' '$work/headings' && ! grep '[A-Za-z]' '$work/headings'"
    check "English $page(1) points to the Russian page" page_has "$prefix/share/man/man1/$page.1.gz" "man -L ru $page"
    for language_dir in man1 ru/man1; do
        check "$language_dir/$page.1 shows the project version" \
            bash -c "zcat '$prefix/share/man/$language_dir/$page.1.gz' | grep '^\.TH' | grep -q ' $version\"'"
        check "$language_dir/$page.1 fits 80 columns" fits_80_columns "$prefix/share/man/$language_dir/$page.1.gz"
    done
done
check "torvik-keys(1) has every command's options" page_has "$prefix/share/man/ru/man1/torvik-keys.1.gz" '\\-\\-strict'
check "TorvikPrepare(1) has the options" page_has "$prefix/share/man/ru/man1/TorvikPrepare.1.gz" '\-fo='
commands="$("$prefix/bin/torvik-keys" --help | sed -n '/^Команды:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p')"
english_page_lists_commands() {
    local command
    for command in $commands; do
        page_has "$prefix/share/man/man1/torvik-keys.1.gz" "^\\\\fB$command\\\\fR" || { echo "no $command"; return 1; }
    done
}
check "English torvik-keys(1) lists every command of --help" english_page_lists_commands

# bash-completion loads the completion on first use from the data folders (XDG_DATA_DIRS); a completion
# is asked for as bash asks: the words of the line and the index of the one under the cursor.
complete_line() { # complete_line WORD...: prints the completions of the last word, one a line
    XDG_DATA_DIRS="${data_dirs:-$prefix/share}" BASH_COMPLETION_USER_DIR="$work/none" bash -c '
        source /usr/share/bash-completion/bash_completion
        _completion_loader torvik-keys
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        $(complete -p torvik-keys | sed "s/.*-F \([^ ]*\) .*/\1/") torvik-keys "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
        printf "%s\n" "${COMPREPLY[@]}"' bash "$@"
}
completion_loads() { complete_line torvik-keys "" | grep -qx build; }
check "bash completion loads where bash-completion looks" completion_loads
completes_commands() {
    local command
    complete_line torvik-keys "" > "$work/completions"
    for command in $commands --help --version version; do
        grep -qx -- "$command" "$work/completions" || { echo "no $command"; return 1; }
    done
}
check "bash completion offers every command of --help, --help and --version" completes_commands
completes_options() {
    local command option
    for command in $commands; do
        complete_line torvik-keys "$command" -- > "$work/completions"
        for option in $("$prefix/bin/torvik-keys" "$command" --help | grep -o '^  --[a-z-]*'); do
            grep -qx -- "$option" "$work/completions" || { echo "$command: no $option"; return 1; }
        done
    done
}
check "bash completion offers each command's options from its --help" completes_options
completes_files() {
    mkdir -p "$work/files"
    touch "$work/files/keys.csv" "$work/files/Torvik.tvk"
    offers() { # offers EXPECTED WORD...: the completions of WORD... hold EXPECTED
        local expected="$1"
        shift
        complete_line "$@" > "$work/offered"
        grep -qx -- "$expected" "$work/offered" || { echo "$* -> $(tr '\n' ' ' < "$work/offered")"; return 1; }
    }
    offers wiegand torvik-keys build --type "" &&
        offers "$work/files/Torvik.tvk" torvik-keys inspect "$work/files/To" &&
        offers "$work/files/keys.csv" torvik-keys build --txt "$work/files/k"
}
check "bash completion offers key types and file names" completes_files

# Debian's hardening; control-flow protection is not asked for, as Debian 12's own start files lack it.
hardened() { hardening-check --nocfprotection "$@"; }
check "installed programs carry the hardening flags" hardened "$prefix/bin/TorvikPrepare" "$prefix/bin/torvik-keys"

package_dir="$work/package"
make_package() { (cd "$build_dir" && cpack -G DEB -B "$package_dir"); }
check "cpack -G DEB builds the package" make_package
deb="$(ls "$package_dir"/*.deb 2>/dev/null | head -n 1)"
echo "package: ${deb##*/}"
check "package file is named ${package}_$version-1_<arch>.deb" \
    bash -c "[[ '${deb##*/}' == ${package}_$version-1_*.deb ]]"
dpkg-deb -c "$deb" > "$work/contents" 2>&1
dpkg-deb -f "$deb" Package Version Depends Recommends Conflicts Replaces Provides > "$work/fields" 2>&1
sed 's/^/        /' "$work/fields"
for file in "${installed_files[@]}"; do
    check "package holds /usr/$file" grep -q " \./usr/$file\$" "$work/contents"
done
check "package Version is the project version" grep -qx "Version: $version-1" "$work/fields"
check "package Depends computed from the libraries ($qt_core, libc6)" \
    grep -Eq "^Depends:.*libc6.*$qt_core|^Depends:.*$qt_core.*libc6" "$work/fields"
check "package Depends on QuaZip, which reads workbooks" grep -Eq "^Depends:.*libquazip1-qt[56]" "$work/fields"
for recommendation in "${recommended[@]}"; do
    check "package recommends $recommendation" grep -Eq "^Recommends:.*(^| )$recommendation(,|\$| )" "$work/fields"
done
if [ "$package" != torvikprepare ]; then
    for field in Conflicts Replaces Provides; do
        check "package $field torvikprepare" grep -Eq "^$field: torvikprepare\b" "$work/fields"
    done
fi
completions_dir="$(pkg-config --variable=completionsdir bash-completion)"
check "package puts the completion into bash-completion's $completions_dir" \
    grep -q " \.$completions_dir/torvik-keys\$" "$work/contents"
copyright_is_machine_readable() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright" > "$work/copyright" &&
        head -n 1 "$work/copyright" |
        grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
        grep -qx "License: Expat" "$work/copyright" && grep -q "^Copyright: .*Corvane" "$work/copyright"
}
check "package copyright is Debian's machine-readable format, MIT (Expat)" copyright_is_machine_readable
changelog_names_package() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/changelog.Debian.gz" | zcat |
        head -n 1 | grep -q "^$package ($version-1) "
}
check "package changelog's entry is this package and version" changelog_names_package
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
check "packaged programs carry the hardening flags" \
    hardened "$unpacked/usr/bin/TorvikPrepare" "$unpacked/usr/bin/torvik-keys"
# As root lintian only warns that it is root. The tags that remain (informational, pedantic, overridden)
# are shown below the result; the README says why they stay.
lintian_options=(--pedantic --display-info --display-experimental)
check "lintian --pedantic: no error, no warning" lintian "${lintian_options[@]}" --fail-on error,warning "$deb"
lintian "${lintian_options[@]}" --show-overrides "$deb" 2>&1 | grep -v "running with root privileges" |
    sed 's/^/        /'

if [ $with_apt -eq 1 ]; then
    check "apt-get install of the package" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb"
    check "torvik-keys on the PATH" bash -c 'command -v torvik-keys && torvik-keys --help'
    check "TorvikPrepare on the PATH starts" window_runs TorvikPrepare
    check "menu entry installed" test -f /usr/share/applications/$app_id.desktop
    check "man finds the system's Russian torvik-keys(1) for ru" man_finds ru torvik-keys ru/man1/torvik-keys.1.gz \
        /usr/share/man
    system_completion_loads() { data_dirs=/usr/local/share:/usr/share completion_loads; }
    check "bash completion loads from the system's folders" system_completion_loads
    check "apt-get remove of the package" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$package"
    check "programs and menu entry gone" bash -c "! command -v torvik-keys && ! command -v TorvikPrepare &&
        ! test -e /usr/share/applications/$app_id.desktop"
fi

echo "install: $passed passed, $failed failed"
[ $failed -eq 0 ]
