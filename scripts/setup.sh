# Shared by run.sh and test.sh: installs what is missing and builds incrementally.
# Usage: source scripts/setup.sh; torvik_setup BUILD_DIR [extra cmake options...]

TORVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TORVIK_PACKAGES=(cmake make g++ qtbase5-dev libqt5serialport5-dev qtmultimedia5-dev qttranslations5-l10n)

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
    torvik_install "${TORVIK_PACKAGES[@]}" || return 1
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$TORVIK_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" || return 1
    fi
    cmake --build "$build_dir" -j "$(nproc)"
}
