#!/usr/bin/env bash
# Cross-builds the core (everything that needs neither Qt nor OpenCV) for 64-bit Windows with
# MinGW-w64 and runs its tests under Wine. Installs what is missing (Debian packages), builds
# FreeType from Debian's source package and GoogleTest from its sources for Windows, and
# ffmpeg.exe from Debian's FFmpeg source (scripts/windows-deps.sh --ffmpeg-program, the program
# the package ships); those three are kept in a cache folder outside the clone, keyed by
# version, so a second run only builds the project.
#   scripts/test-windows.sh
# Environment: VT_WINDOWS_CACHE (cache folder, default ~/.cache/video-timestamp-windows),
# BUILD_DIR (default build-windows/ in the clone).
set -euo pipefail

# shellcheck source=scripts/windows-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-common.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build-windows}"

install_test_packages() {
    local wanted=(g++-mingw-w64-x86-64-posix wine wine64 googletest nlohmann-json3-dev
                  cmake ninja-build dpkg-dev ffmpeg fonts-noto-cjk fonts-dejavu-core)
    install_packages "${wanted[@]}"
}

# FreeType for Windows, from the same source version Debian builds its libfreetype6 from.
build_freetype() {
    local version
    version="$(freetype_version)"
    FREETYPE_PREFIX="$CACHE_DIR/freetype-$version"
    [ -f "$FREETYPE_PREFIX/.done" ] && return 0
    step "Building FreeType $version for Windows"
    rm -rf "$FREETYPE_PREFIX"
    install_freetype "$version" "$FREETYPE_PREFIX" "$CACHE_DIR/freetype-src"
    touch "$FREETYPE_PREFIX/.done"
}

# GoogleTest for Windows from the sources of Debian's googletest package.
build_googletest() {
    local version
    version="$(dpkg-query -W -f='${Version}' googletest)"
    GTEST_PREFIX="$CACHE_DIR/googletest-$version"
    [ -f "$GTEST_PREFIX/.done" ] && return 0
    step "Building GoogleTest $version for Windows"
    rm -rf "$GTEST_PREFIX"
    install_googletest "$GTEST_PREFIX" "$CACHE_DIR/googletest-build"
    touch "$GTEST_PREFIX/.done"
}

copy_nlohmann_json() {
    local version
    version="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
    JSON_PREFIX="$CACHE_DIR/nlohmann-json-$version"
    [ -f "$JSON_PREFIX/.done" ] && return 0
    rm -rf "$JSON_PREFIX"
    install_nlohmann_json "$JSON_PREFIX"
    touch "$JSON_PREFIX/.done"
}

cross_build() {
    step "Cross-building the core for Windows"
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        local launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -G Ninja "$(toolchain_args)" \
            -DCMAKE_BUILD_TYPE=Release -DVT_CORE_ONLY=ON "${launcher[@]}" \
            -DCMAKE_PREFIX_PATH="$GTEST_PREFIX;$FREETYPE_PREFIX;$JSON_PREFIX"
    fi
    cmake --build "$BUILD_DIR" --parallel "$JOBS"
}

run_tests() {
    export WINEPREFIX="$CACHE_DIR/wineprefix-$(wine --version | tr -c 'A-Za-z0-9.\n-' _)"
    export WINEDEBUG=-all
    # Wine's first start asks to install Mono and Gecko; the tests need neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    local logs="$BUILD_DIR/wine-logs"
    rm -rf "$logs"
    mkdir -p "$logs"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        step "Making the Wine prefix"
        wine wineboot --init >"$logs/wineboot.txt" 2>&1 </dev/null || true
        wineserver --wait
    fi
    # What the tests take from this machine, by path.
    export VT_TEST_FONT_DIR
    VT_TEST_FONT_DIR="$(wine_path /usr/share/fonts)"
    export VT_TEST_FFMPEG_EXE
    VT_TEST_FFMPEG_EXE="$(wine_path "$FFMPEG_EXE")"
    local encode_out="$BUILD_DIR/encode-output"
    rm -rf "$encode_out"
    mkdir -p "$encode_out"
    export VT_TEST_ENCODE_OUTPUT
    VT_TEST_ENCODE_OUTPUT="$(wine_path "$encode_out")"

    local failed=() program log
    while read -r program; do
        [ -n "$program" ] || continue
        step "Wine: $program"
        log="$logs/${program%.exe}.txt"
        # Output goes to a file, never a pipe: Wine's console host keeps a pipe open, and a
        # reader waiting for its end would wait for ever.
        # A program that hangs is stopped after 15 minutes and counts as failed.
        if (cd "$BUILD_DIR/bin" && timeout 900 wine "./$program" >"$log" 2>&1 </dev/null); then
            tail -n 3 "$log"
        else
            cat "$log"
            failed+=("$program")
        fi
    done <"$BUILD_DIR/bin/test_programs.txt"
    wineserver --kill || true

    check_encoded_output "$encode_out" || failed+=("the encoded MP4")
    if [ ${#failed[@]} -ne 0 ]; then
        echo "Failed under Wine: ${failed[*]} (logs in $logs)" >&2
        return 1
    fi
    echo "All Windows test programs passed under Wine."
}

# The MP4 that ffmpeg.exe wrote under Wine, checked with this machine's FFmpeg: it has its video
# and audio streams, the frames fed to it, and decodes without an error from end to end.
check_encoded_output() {
    local files
    mapfile -t files < <(find "$1" -name '*_with_time.mp4')
    if [ ${#files[@]} -ne 1 ]; then
        echo "expected one encoded MP4 under $1, found ${#files[@]}" >&2
        return 1
    fi
    local mp4="${files[0]}" expected frames audio
    step "Checking $mp4 with ffprobe"
    # Written by a Windows program: the line ends in CR LF.
    expected="$(tr -d '\r\n' <"$(dirname "$mp4")/frames_written.txt")"
    frames="$(ffprobe -v error -select_streams v:0 -count_frames \
        -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$mp4")"
    audio="$(ffprobe -v error -select_streams a -show_entries stream=codec_name \
        -of default=nw=1:nk=1 "$mp4")"
    echo "video frames: $frames (written $expected), audio: ${audio:-none}"
    [ "$frames" = "$expected" ] || return 1
    [ "$audio" = "aac" ] || return 1
    ffmpeg -v error -xerror -i "$mp4" -f null - </dev/null || return 1
}

install_test_packages
build_googletest
build_freetype
copy_nlohmann_json
# The FFmpeg program the Windows package ships, built from Debian's sources by
# scripts/windows-deps.sh (only it and its two encoders, when the other libraries are not built;
# seconds when it is up to date).
FFMPEG_EXE="$(bash "$ROOT_DIR/scripts/windows-deps.sh" --ffmpeg-program | tail -n1)"
[ -f "$FFMPEG_EXE" ] || { echo "ffmpeg.exe was not built" >&2; exit 1; }
echo "ffmpeg.exe: $FFMPEG_EXE"
cross_build
run_tests
