# Shared by test-windows.sh and windows-deps.sh: Debian packages, the private apt for Debian's
# source packages, the MinGW-w64 toolchain, and the small libraries both of them build for
# Windows (FreeType, GoogleTest, nlohmann_json) plus ffmpeg.exe. Sourced, not run.

# A command that fails inside $(...) stops the script too (with set -e), rather than handing on
# an empty result: a failed `apt-get source` must not become an empty source folder.
shopt -s inherit_errexit

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE_DIR="${VT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/video-timestamp-windows}"
MINGW=x86_64-w64-mingw32
JOBS="${VT_JOBS:-$(nproc)}"
mkdir -p "$CACHE_DIR"

step() { printf '\n== %s\n' "$*"; }

# Installs those of the given Debian packages that are missing; quick when none is.
install_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    step "Installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    # Another installation may hold the dpkg lock for a while.
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
}

# apt with a private source list of Debian's deb-src lines and private package lists, so the
# machine's apt configuration is neither needed nor changed.
private_apt() {
    local dir="$CACHE_DIR/apt"
    mkdir -p "$dir/lists/partial" "$dir/archives/partial"
    if [ ! -f "$dir/sources.list" ]; then
        cat >"$dir/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
    fi
    # apt's own locks are off (they live in the machine's folders), so test-windows.sh and
    # windows-deps.sh running at once take turns through a lock of their own: one updating the
    # package lists while the other reads them would make `apt-get source` fail.
    flock "$dir/lock" "$@" -o Dir::Etc::SourceList="$dir/sources.list" \
        -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$dir/lists" \
        -o Dir::Cache::Archives="$dir/archives" -o Debug::NoLocking=1 \
        -o APT::Sandbox::User="$(id -un)"
}

# The private package lists are refreshed once per run.
private_apt_update() {
    [ -n "${PRIVATE_APT_UPDATED:-}" ] && return 0
    private_apt apt-get update -qq
    PRIVATE_APT_UPDATED=1
}

# Unpacks Debian's source package $1 at version $2 into the folder $3 and prints the path of the
# unpacked tree.
fetch_debian_source() {
    local package="$1" version="$2" work="$3"
    mkdir -p "$work"
    private_apt_update
    (cd "$work" && private_apt apt-get source -qq --only-source "$package=$version" >/dev/null)
    find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1
}

toolchain_args() {
    echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT_DIR/cmake/mingw-w64-x86_64.cmake"
}

# The version of Debian's FreeType: the one the installed libfreetype6 was built from, else the
# newest source package.
freetype_version() {
    local version
    version="$(dpkg-query -W -f='${source:Version}' libfreetype6 2>/dev/null || true)"
    [ -n "$version" ] ||
        version="$({ private_apt apt-cache showsrc freetype 2>/dev/null || true; } |
            sed -n 's/^Version: //p' | head -n1)"
    echo "$version"
}

# FreeType $1 for Windows, a static library installed into the prefix $2, built in the folder $3
# (removed afterwards). Extra arguments go to CMake.
install_freetype() {
    local version="$1" prefix="$2" work="$3"
    shift 3
    rm -rf "$work"
    local src
    src="$(fetch_debian_source freetype "$version" "$work")"
    # Only the library itself: no zlib, PNG, bzip2, Brotli or HarfBuzz for Windows here.
    cmake -S "$src" -B "$work/build" -G Ninja "$(toolchain_args)" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON "$@" >/dev/null
    cmake --build "$work/build" --parallel "$JOBS" >/dev/null
    cmake --install "$work/build" >/dev/null
    rm -rf "$work"
}

# GoogleTest for Windows from the sources of Debian's googletest package, installed into the
# prefix $1, built in the folder $2 (removed afterwards). Extra arguments go to CMake.
install_googletest() {
    local prefix="$1" work="$2"
    shift 2
    rm -rf "$work"
    cmake -S /usr/src/googletest -B "$work" -G Ninja "$(toolchain_args)" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
        -Dgtest_disable_pthreads=OFF "$@" >/dev/null
    cmake --build "$work" --parallel "$JOBS" >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

# The header-only nlohmann_json of Debian's package, copied into the prefix $1: found in /usr,
# its include folder would bring the build machine's C library headers into the build.
install_nlohmann_json() {
    local prefix="$1"
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

# Wine path of a file of this machine (Wine maps / to drive Z:).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# Unpacks the zip $1 afresh into "$2/岚栖 映记" (a Chinese folder name with a space, as users
# have them) and sets HOME_DIR to that folder and APP_DIR to the program's folder inside it.
unpack_into_chinese_folder() {
    rm -rf "$2"
    HOME_DIR="$2/岚栖 映记"
    mkdir -p "$HOME_DIR"
    step "Unpacking $(basename "$1") into $HOME_DIR"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
        "$1" "$HOME_DIR"
    APP_DIR="$(find "$HOME_DIR" -mindepth 1 -maxdepth 1 -type d -print -quit)"
}
