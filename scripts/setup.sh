# Shared by run.sh, test.sh and install-test.sh: installs what is missing and builds incrementally.
# Usage: source scripts/setup.sh; torvik_setup BUILD_DIR [extra cmake options...]
# With -DTORVIK_QT6=ON among the options the Qt 6 packages are installed instead of the Qt 5 ones.

TORVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiler and build tools, and what the build uses to make the manual pages (their Russian headings come
# from the ru_RU locale of "locales") and the icon sizes; the SVG plugins draw the window icon.
TORVIK_TOOLS=(cmake make g++ help2man scdoc locales librsvg2-bin)
# QuaZip reads the zip packages of workbooks (.xlsx, .ods); libcurl uploads the key file by FTP and the
# keychain keeps its password; the upload's tests run a real FTP server (pyftpdlib, TLS through pyOpenSSL).
TORVIK_TOOLS+=(libcurl4-openssl-dev python3-pyftpdlib python3-openssl)
TORVIK_QT5_PACKAGES=(qtbase5-dev libqt5serialport5-dev qtmultimedia5-dev qttranslations5-l10n libqt5svg5
    libquazip1-qt5-dev qtkeychain-qt5-dev)
TORVIK_QT6_PACKAGES=(qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-5compat-dev qt6-translations-l10n libqt6svg6
    libquazip1-qt6-dev qtkeychain-qt6-dev)
TORVIK_PACKAGES=("${TORVIK_TOOLS[@]}" "${TORVIK_QT5_PACKAGES[@]}")

torvik_install() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

torvik_setup() {
    local build_dir="$1"
    shift
    local packages=("${TORVIK_PACKAGES[@]}")
    case " $* " in
    *" -DTORVIK_QT6=ON "*) packages=("${TORVIK_TOOLS[@]}" "${TORVIK_QT6_PACKAGES[@]}") ;;
    esac
    torvik_install "${packages[@]}" || return 1
    # The options of the last configure are kept beside the cache: other options configure again, the same
    # ones leave it to the build (which reconfigures by itself when a CMakeLists.txt changed).
    local options_file="$build_dir/torvik-options.txt"
    local options
    options="$(printf '%s\n' -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@")"
    if [ ! -f "$build_dir/CMakeCache.txt" ] || [ "$(cat "$options_file" 2>/dev/null)" != "$options" ]; then
        cmake -S "$TORVIK_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" || return 1
        printf '%s\n' "$options" >"$options_file"
    fi
    cmake --build "$build_dir" -j "$(nproc)"
}
