#!/usr/bin/env bash
# Installs the MinGW-w64 cross compiler (posix thread model) and the Windows tools, and provides Qt 5.15.8 for
# Windows (qtbase, qtserialport, qtmultimedia) and QuaZip in a cache folder outside the work tree, once.
# Usage: scripts/windows/toolchain.sh [--build] [READY_DIR]
#   READY_DIR  a folder holding qt-5.15.8-mingw64.tar.xz and its SHA256SUMS (default: ../shared/toolchains
#              beside the work tree, or /work/shared/toolchains); the ready copy is unpacked when it is there
#   --build    builds Qt from Debian's source packages even when a ready copy exists
# The cache is $TORVIK_WINDOWS_CACHE (default ~/.cache/torvik-windows); Qt lands in its qt-5.15.8-mingw64/.
# Prints the Qt folder on its last line. A present cache costs a second; unpacking the ready copy about 10 s;
# a fresh build from the sources 10 to 17 minutes on 15 busy cores (qtbase 7.5 min, qtmultimedia 1.5 min,
# qtserialport seconds), so roughly 75 minutes on 2 cores.
set -euo pipefail

TORVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$TORVIK_ROOT/scripts/setup.sh"

QT_VERSION=5.15.8
QT_NAME=qt-$QT_VERSION-mingw64
CACHE="${TORVIK_WINDOWS_CACHE:-$HOME/.cache/torvik-windows}"
PREFIX="$CACHE/$QT_NAME"
TARGET=x86_64-w64-mingw32
# The cross compiler, the packager, the icon tools, Wine for the suite (with a font for Qt's offscreen
# platform and the locale data for a Russian locale, and a display for its message boxes), Qt's own
# translations, and cmark for the README page.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis librsvg2-bin icoutils wine wine64
                  wine32:i386 qttranslations5-l10n fonts-dejavu-core locales cmake make util-linux zip unzip cmark xvfb)

force_build=0
ready_dir=""
for arg in "$@"; do
    case "$arg" in
    --build) force_build=1 ;;
    -h | --help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) ready_dir="$arg" ;;
    esac
done
if [ -z "$ready_dir" ]; then
    for candidate in "$TORVIK_ROOT/../shared/toolchains" /work/shared/toolchains; do
        [ -f "$candidate/$QT_NAME.tar.xz" ] && { ready_dir="$candidate"; break; }
    done
fi

log() { echo "toolchain: $*" >&2; }

install_compiler() {
    # The installer NSIS makes is a 32-bit program: Wine runs it with its 32-bit half, an i386 package.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        apt-get update -qq
    fi
    torvik_install "${WINDOWS_PACKAGES[@]}"
    # Qt's threads and std::thread need the posix thread model; the win32 one is Debian's default.
    local tool
    for tool in gcc g++; do
        update-alternatives --set "$TARGET-$tool" "/usr/bin/$TARGET-$tool-posix" >/dev/null
    done
}

qt_present() { [ -x "$PREFIX/bin/qmake" ] && [ -f "$PREFIX/lib/cmake/Qt5SerialPort/Qt5SerialPortConfig.cmake" ] &&
    [ -f "$PREFIX/lib/cmake/Qt5Multimedia/Qt5MultimediaConfig.cmake" ] && [ -f "$PREFIX/.torvik-complete" ]; }

unpack_ready() {
    log "unpacking the ready Qt from $ready_dir"
    (cd "$ready_dir" && sha256sum --check --quiet SHA256SUMS) || { log "SHA256SUMS do not match"; return 1; }
    rm -rf "$PREFIX" "$CACHE/unpack"
    mkdir -p "$CACHE/unpack"
    tar -xJf "$ready_dir/$QT_NAME.tar.xz" -C "$CACHE/unpack"
    mv "$CACHE/unpack/$QT_NAME" "$PREFIX"
    rmdir "$CACHE/unpack"
}

# Debian's source packages through a private list, leaving the system's lists alone.
fetch_debian_source() {
    local package="$1" dest="$2"
    local apt_dir="$CACHE/apt"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
    local list
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] && sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt_dir/sources.list.d/$(basename "$list")"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/system.list"
    fi
    local options=(-o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" -o "Dir::Etc::SourceList=/dev/null"
                   -o "Dir::State::Lists=$apt_dir/lists")
    [ -n "$(ls "$apt_dir/lists" 2>/dev/null | grep -v partial)" ] || apt-get "${options[@]}" update -qq
    torvik_install dpkg-dev xz-utils
    (cd "$dest" && apt-get "${options[@]}" source -qq "$package")
}

build_from_sources() {
    local start=$SECONDS
    local work="$CACHE/src"
    local jobs
    jobs="$(nproc)"
    torvik_install dpkg-dev perl python3 xz-utils
    rm -rf "$work" "$PREFIX"
    mkdir -p "$work"
    log "building Qt $QT_VERSION for Windows from Debian's sources (about 10 min on 15 cores, 75 min on 2)"
    fetch_debian_source qtbase-opensource-src "$work"
    fetch_debian_source qtmultimedia-opensource-src "$work"
    local serialport="${ready_dir:-$TORVIK_ROOT/../shared/src}"
    for candidate in "$TORVIK_ROOT/../shared/src" /work/shared/src; do
        [ -f "$candidate/qtserialport-everywhere-src-$QT_VERSION.tar.xz" ] && { serialport="$candidate"; break; }
    done
    tar -xJf "$serialport/qtserialport-everywhere-src-$QT_VERSION.tar.xz" -C "$work"

    local qtbase
    qtbase="$(find "$work" -maxdepth 1 -type d -name 'qtbase-opensource-src-*' | head -1)"
    mkdir -p "$work/build-qtbase"
    (cd "$work/build-qtbase" &&
        "$qtbase/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=$TARGET- -prefix "$PREFIX" \
            -opensource -confirm-license -release -shared -nomake examples -nomake tests -no-opengl -qt-zlib \
            -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -no-dbus -no-icu -no-sql-sqlite \
            -no-feature-tabletevent && make -j"$jobs" && make install)
    local module
    for module in "$work/qtserialport-everywhere-src-$QT_VERSION" \
        "$(find "$work" -maxdepth 1 -type d -name 'qtmultimedia-opensource-src-*' | head -1)"; do
        mkdir -p "$work/build-$(basename "$module")"
        (cd "$work/build-$(basename "$module")" && "$PREFIX/bin/qmake" "$module" && make -j"$jobs" && make install)
    done
    rm -rf "$work"
    log "Qt built in $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}

quazip_present() { compgen -G "$PREFIX/lib/cmake/QuaZip-Qt5-*/QuaZip-Qt5Config.cmake" >/dev/null; }

# QuaZip (workbooks are zip packages) from Debian's source package, built against this Qt and its own zlib
# into the same folder (seconds).
build_quazip() {
    local work="$CACHE/src-quazip"
    rm -rf "$work"
    mkdir -p "$work"
    log "building QuaZip for Windows from Debian's sources"
    fetch_debian_source libquazip1-qt5 "$work"
    local source
    source="$(find "$work" -maxdepth 1 -type d -name 'libquazip1-qt5-*' | head -1)"
    cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$TORVIK_ROOT/cmake/TorvikMinGW64.cmake" \
        -DTORVIK_WINDOWS_QT="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON -DQUAZIP_QT_MAJOR_VERSION=5 -DQUAZIP_USE_QT_ZLIB=ON -DQUAZIP_FETCH_LIBS=OFF \
        -DQUAZIP_BZIP2=OFF >/dev/null
    cmake --build "$work/build" -j "$(nproc)" >/dev/null
    cmake --install "$work/build" >/dev/null
    rm -rf "$work"
}

install_compiler
mkdir -p "$CACHE"
if [ "$force_build" -eq 0 ] && qt_present; then
    log "Qt for Windows present in $PREFIX"
elif [ "$force_build" -eq 0 ] && [ -n "$ready_dir" ]; then
    unpack_ready
else
    build_from_sources
fi
touch "$PREFIX/.torvik-complete"
quazip_present || build_quazip
echo "$PREFIX"
