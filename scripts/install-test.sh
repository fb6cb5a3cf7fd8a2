#!/usr/bin/env bash
# Checks what an operator's machine gets: `cmake --install` into a temporary prefix, the installed
# programs start, the menu entry and the AppStream metadata validate, the manual pages are there, and
# the Debian package builds with its files and computed dependencies.
# Usage: scripts/install-test.sh [--qt6] [--apt]
#   --qt6  checks the Qt 6 build (build-qt6/)
#   --apt  also installs the package with apt-get and removes it again (changes this machine)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_dir="$TORVIK_ROOT/build"
cmake_options=()
qt_core=libqt5core5a
with_apt=0
for option in "$@"; do
    case "$option" in
    --qt6) build_dir="$TORVIK_ROOT/build-qt6" cmake_options=(-DTORVIK_QT6=ON) qt_core=libqt6core6 ;;
    --apt) with_apt=1 ;;
    *) echo "unknown option $option" >&2; exit 2 ;;
    esac
done

torvik_install desktop-file-utils appstream dpkg-dev file || exit 1
torvik_setup "$build_dir" "${cmake_options[@]}" || { echo "BUILD FAILED"; exit 1; }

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
    share/man/man1/torvik-keys.1.gz share/man/man1/TorvikPrepare.1.gz)
for file in "${installed_files[@]}"; do
    check "installed $file" test -s "$prefix/$file"
done

export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
help_starts_with_usage() { "$prefix/bin/torvik-keys" --help | head -n 1 | grep -q "^Использование: torvik-keys"; }
check "installed torvik-keys --help exits 0 with its usage" help_starts_with_usage
# The window has no option that ends it: it counts as started when it is still running after a while
# (a crash, a missing library or platform plugin ends it at once) and ends on SIGTERM.
window_runs() {
    timeout 3 "$1"
    [ $? -eq 124 ]
}
check "installed TorvikPrepare starts offscreen and runs until stopped" window_runs "$prefix/bin/TorvikPrepare"
check "desktop entry validates" desktop-file-validate "$prefix/share/applications/$app_id.desktop"
check "AppStream metadata validates" appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"
page_has() { zcat "$1" | grep -q -- "$2"; }
check "torvik-keys(1) has every command's options" page_has "$prefix/share/man/man1/torvik-keys.1.gz" '\\-\\-strict'
check "TorvikPrepare(1) has the options" page_has "$prefix/share/man/man1/TorvikPrepare.1.gz" '\-fo='

package_dir="$work/package"
make_package() { (cd "$build_dir" && cpack -G DEB -B "$package_dir"); }
check "cpack -G DEB builds the package" make_package
deb="$(ls "$package_dir"/torvikprepare_*.deb 2>/dev/null | head -n 1)"
echo "package: ${deb##*/}"
dpkg-deb -c "$deb" > "$work/contents" 2>&1
dpkg-deb -f "$deb" Depends Recommends > "$work/fields" 2>&1
sed 's/^/        /' "$work/fields"
for file in "${installed_files[@]}"; do
    check "package holds /usr/$file" grep -q " \./usr/$file\$" "$work/contents"
done
check "package Depends computed from the libraries ($qt_core, libc6)" \
    grep -Eq "^Depends:.*libc6.*$qt_core|^Depends:.*$qt_core.*libc6" "$work/fields"
check "package Depends on QuaZip, which reads workbooks" grep -Eq "^Depends:.*libquazip1-qt[56]" "$work/fields"

if [ $with_apt -eq 1 ]; then
    check "apt-get install of the package" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb"
    check "torvik-keys on the PATH" bash -c 'command -v torvik-keys && torvik-keys --help'
    check "TorvikPrepare on the PATH starts" window_runs TorvikPrepare
    check "menu entry installed" test -f /usr/share/applications/$app_id.desktop
    check "apt-get remove of the package" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq torvikprepare
    check "programs and menu entry gone" bash -c "! command -v torvik-keys && ! command -v TorvikPrepare &&
        ! test -e /usr/share/applications/$app_id.desktop"
fi

echo "install: $passed passed, $failed failed"
[ $failed -eq 0 ]
