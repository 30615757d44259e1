# Shared by run.sh, test.sh and bench.sh: install what is missing, then configure and build.
# Sourced, not run.

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"
# Parallel compile and test jobs: every core unless VT_JOBS says fewer (a machine shared by
# several builds).
JOBS="${VT_JOBS:-$(nproc)}"

# Installs every package of scripts/packages.txt that is not installed yet; quick when none is.
ensure_packages() {
    local wanted missing=()
    wanted=$(grep -v -e '^#' -e '^[[:space:]]*$' "$ROOT_DIR/scripts/packages.txt")
    for pkg in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; return 1; }
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Extra cache settings for the first configure of $BUILD_DIR (for example an instrumented
# build); later ones come after the defaults and so win.
CONFIGURE_ARGS=()

# Configures once (Ninja, Release, through ccache when it is installed) and builds incrementally;
# arguments go to the build (for example --target NAME).
build_project() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        local launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
            "${CONFIGURE_ARGS[@]}" || return 1
    fi
    cmake --build "$BUILD_DIR" --parallel "$JOBS" "$@"
}
