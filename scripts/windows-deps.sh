#!/usr/bin/env bash
# Builds the libraries of the whole program for 64-bit Windows with Debian's MinGW-w64 (posix
# threads), from Debian's own source packages plus the small patches in scripts/windows-patches/:
# FreeType, GoogleTest, nlohmann_json, FFmpeg (libraries only, decoding and demuxing), OpenCV
# (core, imgproc, imgcodecs, videoio on FFmpeg) and Qt (qtbase: Core, Gui, Widgets, Test, the
# Windows platform plug-in and the windowsvista style); and the FFmpeg program the jobs start,
# ffmpeg.exe, from the same FFmpeg source with libx264 and LAME (each from its Debian source
# too), one self-contained program. Everything lands in one prefix outside the clone:
#   ${VT_WINDOWS_CACHE:-~/.cache/video-timestamp-windows}/deps/{bin,lib,include,share,plugins}
# except the FFmpeg program's own parts, kept apart in deps/ffmpeg-program/ (so the GPL encoder
# libraries never reach the program's own build): deps/ffmpeg-program/bin/ffmpeg.exe.
# A library is rebuilt only when its key changed (see library_key), so a second run takes
# seconds.
#   scripts/windows-deps.sh                 builds what is missing or out of date
#   scripts/windows-deps.sh --print-prefix  prints the prefix if every library is built (exit 0),
#                                           names the missing ones otherwise (exit 1)
#   scripts/windows-deps.sh --ffmpeg-program builds only ffmpeg.exe (with libx264 and LAME), what
#                                           the core's tests under Wine run, and prints its path
# Environment: VT_WINDOWS_CACHE (cache folder), VT_WINDOWS_DEPS_LOG (a file that gets one line
# "<library> ready <time> <prefix>" as soon as a library is installed).
set -euo pipefail

# shellcheck source=scripts/windows-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-common.sh"

PREFIX="$CACHE_DIR/deps"
STAMPS="$PREFIX/.stamps"
WORK_ROOT="$CACHE_DIR/deps-work"
PATCH_DIR="$ROOT_DIR/scripts/windows-patches"
# In build order; a library comes after the ones it is built on.
LIBRARIES=(freetype googletest nlohmann_json ffmpeg opencv qtbase x264 lame ffmpeg_program)

declare -A SOURCE_PACKAGE=([freetype]=freetype [ffmpeg]=ffmpeg [opencv]=opencv
                           [qtbase]=qt6-base [x264]=x264 [lame]=lame [ffmpeg_program]=ffmpeg)
# The installed package whose source version is taken: Windows gets the sources the Linux build
# of the program uses. Qt's version must also match the host tools of qt6-base-dev-tools.
declare -A VERSION_OF=([freetype]=libfreetype6 [googletest]=googletest
                       [nlohmann_json]=nlohmann-json3-dev [ffmpeg]=libavcodec-dev
                       [opencv]=libopencv-core-dev [qtbase]=qt6-base-dev-tools
                       [x264]=libx264-164 [lame]=libmp3lame0 [ffmpeg_program]=libavcodec-dev)
declare -A BUILT_ON=([opencv]=ffmpeg [ffmpeg_program]="x264 lame")
# Shared functions and files a library's build step uses, part of its key.
CMAKE_STEP="deps_cmake_args cmake/mingw-w64-x86_64-deps.cmake cmake/mingw-w64-x86_64.cmake"
declare -A STEP_PARTS=([freetype]="install_freetype fetch_debian_source $CMAKE_STEP"
                       [googletest]="install_googletest $CMAKE_STEP"
                       [nlohmann_json]="install_nlohmann_json"
                       [ffmpeg]="fetch_debian_source apply_patches"
                       [opencv]="fetch_debian_source apply_patches $CMAKE_STEP"
                       [qtbase]="fetch_debian_source apply_patches $CMAKE_STEP"
                       [x264]="fetch_debian_source" [lame]="fetch_debian_source"
                       [ffmpeg_program]="fetch_debian_source ffmpeg_program_resources
                           packaging/windows/program.rc.in packaging/windows/program.manifest.in")

# The compiler and build tools, Debian's Qt for its host tools, and the Linux packages whose
# source versions the Windows libraries are built from.
install_build_packages() {
    install_packages g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev nasm \
        pkg-config dpkg-dev cmake ninja-build make googletest nlohmann-json3-dev \
        qt6-base-dev qt6-base-dev-tools libfreetype6 libavcodec-dev libopencv-core-dev \
        libx264-164 libmp3lame0
}

# The Debian version of a library's sources: that of the installed package it is taken from,
# else the newest source package.
library_version() {
    local lib="$1" version
    version="$(dpkg-query -W -f='${source:Version}' "${VERSION_OF[$lib]}" 2>/dev/null || true)"
    if [ -z "$version" ] && [ -n "${SOURCE_PACKAGE[$lib]:-}" ]; then
        version="$({ private_apt apt-cache showsrc "${SOURCE_PACKAGE[$lib]}" 2>/dev/null ||
            true; } | sed -n 's/^Version: //p' | head -n1)"
    fi
    echo "$version"
}

# What a library's build depends on: its source version, the compiler, the text of its own
# build function, its patches and extra files, and the keys of the libraries it is built on.
# Only the library's own step counts, not the whole script: a hash of this file would rebuild Qt
# (half an hour) after any edit of another library's step.
library_key() {
    local lib="$1" dep
    {
        echo "version $(library_version "$lib")"
        echo "compiler $("$MINGW-g++-posix" -dumpfullversion 2>/dev/null || echo none)"
        declare -f "build_$lib"
        local part
        for part in ${STEP_PARTS[$lib]:-}; do
            # A file counts by its settings, not its comments: the toolchain files also
            # describe the program's own build, and a reworded comment must not cost an hour.
            if [ -f "$ROOT_DIR/$part" ]; then grep -v -E '^[[:space:]]*(#|$)' "$ROOT_DIR/$part"
            else declare -f "$part"; fi
        done
        if [ -d "$PATCH_DIR/$lib" ]; then
            (cd "$PATCH_DIR/$lib" && find . -type f | LC_ALL=C sort | xargs -r sha256sum)
        fi
        for dep in ${BUILT_ON[$lib]:-}; do
            echo "on $dep $(library_key "$dep")"
        done
    } | sha256sum | cut -d' ' -f1
}

is_current() { [ -f "$STAMPS/$1" ] && [ "$(cat "$STAMPS/$1")" = "$(library_key "$1")" ]; }

# Applies the library's patches (scripts/windows-patches/<library>/*.patch, in name order) to
# the source tree $2.
apply_patches() {
    local lib="$1" src="$2" patch
    [ -d "$PATCH_DIR/$lib" ] || return 0
    for patch in "$PATCH_DIR/$lib"/*.patch; do
        [ -f "$patch" ] || continue
        echo "patch: ${patch#"$ROOT_DIR"/}"
        patch -d "$src" -p1 --forward --quiet <"$patch"
    done
}

# CMake arguments for every CMake-built library: the MinGW toolchain, with the prefix as the only
# place besides the MinGW sysroot to find libraries in (never the build machine's /usr).
deps_cmake_args() {
    echo "-DCMAKE_TOOLCHAIN_FILE=$DEPS_TOOLCHAIN"
    echo "-DCMAKE_BUILD_TYPE=Release"
    echo "-DCMAKE_INSTALL_PREFIX=$PREFIX"
    echo "-DCMAKE_PREFIX_PATH=$PREFIX"
}

DEPS_TOOLCHAIN="$ROOT_DIR/cmake/mingw-w64-x86_64-deps.cmake"
export VT_DEPS_PREFIX="$PREFIX"
# pkg-config sees only the .pc files of the prefix and the MinGW sysroot.
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:/usr/$MINGW/lib/pkgconfig"
unset PKG_CONFIG_PATH

build_freetype() {
    local work="$1"
    mapfile -t args < <(deps_cmake_args)
    install_freetype "$(library_version freetype)" "$PREFIX" "$work" "${args[@]}"
}

build_googletest() {
    local work="$1"
    mapfile -t args < <(deps_cmake_args)
    install_googletest "$PREFIX" "$work" "${args[@]}"
}

build_nlohmann_json() {
    install_nlohmann_json "$PREFIX"
}

# FFmpeg's libraries as DLLs, for reading only: demuxers, decoders, parsers, bitstream filters,
# swscale and swresample; no programs, encoders, muxers, devices, filters, network or external
# library. Threads are Windows' own.
build_ffmpeg() {
    local work="$1" src
    src="$(fetch_debian_source ffmpeg "$(library_version ffmpeg)" "$work")"
    apply_patches ffmpeg "$src"
    mkdir -p "$work/build"
    (cd "$work/build" && "$src/configure" --prefix="$PREFIX" --enable-cross-compile \
        --target-os=mingw32 --arch=x86_64 --cross-prefix="$MINGW-" \
        --cc="$MINGW-gcc-posix" --cxx="$MINGW-g++-posix" --pkg-config=pkg-config \
        --enable-shared --disable-static --disable-debug --disable-doc --disable-programs \
        --disable-autodetect --enable-w32threads --disable-network --disable-encoders \
        --disable-muxers --disable-avdevice --disable-avfilter --disable-postproc \
        --disable-devices --disable-filters >"$work/configure.log" 2>&1) ||
        { tail -n 30 "$work/configure.log"; tail -n 30 "$work/build/ffbuild/config.log"; return 1; }
    make -C "$work/build" -j"$JOBS" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; return 1; }
    make -C "$work/build" install >/dev/null
}

# OpenCV's core, imgproc, imgcodecs and videoio as DLLs, videoio reading through the FFmpeg of
# the prefix. Debian's source has no 3rdparty folder: no image formats of OpenCV's own, no IPP.
build_opencv() {
    local work="$1" src
    src="$(fetch_debian_source opencv "$(library_version opencv)" "$work")"
    apply_patches opencv "$src"
    mapfile -t args < <(deps_cmake_args)
    cmake -S "$src" -B "$work/build" -G Ninja "${args[@]}" \
        -DCMAKE_PROJECT_INCLUDE="$PATCH_DIR/opencv/mingw-unix-parts.cmake" \
        -DBUILD_LIST=core,imgproc,imgcodecs,videoio -DBUILD_SHARED_LIBS=ON \
        -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
        -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python2=OFF \
        -DBUILD_opencv_python3=OFF -DBUILD_ZLIB=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF \
        -DWITH_FFMPEG=ON -DOPENCV_FFMPEG_SKIP_DOWNLOAD=ON -DVIDEOIO_ENABLE_PLUGINS=OFF \
        -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_ADE=OFF -DWITH_PROTOBUF=OFF \
        -DWITH_QUIRC=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_VTK=OFF -DWITH_GTK=OFF \
        -DWITH_WIN32UI=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_OBSENSOR=OFF \
        -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF \
        -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_IMGCODEC_HDR=ON -DWITH_IMGCODEC_PXM=ON \
        -DWITH_CAROTENE=OFF -DWITH_1394=OFF -DWITH_GSTREAMER=OFF -DWITH_V4L=OFF \
        -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF \
        >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log"; return 1; }
    grep -E 'FFMPEG:|Parallel framework:|avcodec:' "$work/configure.log" || true
    grep -q 'FFMPEG: *YES' "$work/configure.log" ||
        { echo "OpenCV did not find FFmpeg" >&2; return 1; }
    cmake --build "$work/build" --parallel "$JOBS" >"$work/build.log" 2>&1 ||
        { grep -B2 -A10 'error' "$work/build.log" | head -n 60; return 1; }
    cmake --install "$work/build" >/dev/null
}

# Qt's qtbase: Core, Gui, Widgets and Test as DLLs, the Windows platform plug-in with the
# windowsvista style. Qt's build tools (moc, rcc, uic, ...) are those of the host's Qt of the
# same version. No OpenGL, network, SQL, D-Bus, XML or concurrent modules. zlib, FreeType,
# HarfBuzz, PCRE2, libpng and libjpeg are Qt's bundled copies, built into Qt's DLLs.
build_qtbase() {
    local work="$1" src
    src="$(fetch_debian_source qt6-base "$(library_version qtbase)" "$work")"
    apply_patches qtbase "$src"
    mapfile -t args < <(deps_cmake_args)
    cmake -S "$src" -B "$work/build" -G Ninja "${args[@]}" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF \
        -DINPUT_opengl=no -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_testlib=ON -DFEATURE_gui=ON -DFEATURE_widgets=ON \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF \
        >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log"; return 1; }
    cmake --build "$work/build" --parallel "$JOBS" >"$work/build.log" 2>&1 ||
        { grep -B2 -A10 -E 'error|FAILED' "$work/build.log" | head -n 80; return 1; }
    cmake --install "$work/build" >/dev/null
}

# The FFmpeg program's own prefix: its encoder libraries and ffmpeg.exe.
PROGRAM_PREFIX="$PREFIX/ffmpeg-program"

# libx264 as a static library for ffmpeg.exe, from Debian's x264 source (the version the Linux
# FFmpeg uses); assembly through nasm, Windows' own threads.
build_x264() {
    local work="$1" src
    src="$(fetch_debian_source x264 "$(library_version x264)" "$work")"
    mkdir -p "$work/build"
    (cd "$work/build" && "$src/configure" --prefix="$PROGRAM_PREFIX" --host="$MINGW" \
        --cross-prefix="$MINGW-" --enable-static --disable-cli --disable-opencl \
        --disable-avs --disable-swscale --disable-lavf --disable-ffms --disable-gpac \
        --disable-lsmash --extra-cflags="-ffile-prefix-map=$work/=" \
        >"$work/configure.log" 2>&1) ||
        { tail -n 30 "$work/configure.log"; return 1; }
    make -C "$work/build" -j"$JOBS" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; return 1; }
    make -C "$work/build" install-lib-static >/dev/null
    mkdir -p "$PROGRAM_PREFIX/share/licenses"
    cp "$src/COPYING" "$PROGRAM_PREFIX/share/licenses/x264-COPYING.txt"
}

# LAME's MP3 encoder as a static library for ffmpeg.exe (the AVI output's sound), from Debian's
# lame source; no program, no decoder.
build_lame() {
    local work="$1" src
    src="$(fetch_debian_source lame "$(library_version lame)" "$work")"
    mkdir -p "$work/build"
    # The source folder's path stays out of the program (its assertions name their files).
    (cd "$work/build" && CC="$MINGW-gcc-posix -ffile-prefix-map=$work/=" \
        "$src/configure" --prefix="$PROGRAM_PREFIX" \
        --host="$MINGW" --enable-static --disable-shared --disable-frontend \
        --disable-decoder --disable-gtktest --enable-nasm >"$work/configure.log" 2>&1) ||
        { tail -n 30 "$work/configure.log"; return 1; }
    make -C "$work/build" -j"$JOBS" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; return 1; }
    make -C "$work/build" install >/dev/null
    mkdir -p "$PROGRAM_PREFIX/share/licenses"
    cp "$src/COPYING" "$PROGRAM_PREFIX/share/licenses/lame-COPYING.txt"
}

# The version resource and application manifest of ffmpeg.exe, compiled into
# $1/resources.o from the program's own templates (packaging/windows/): FFmpeg's name, version
# and copyright in Explorer's file properties; Windows 10 and 11, long paths, never elevated.
ffmpeg_program_resources() {
    local work="$1" version commas
    version="$(library_version ffmpeg_program)"
    version="${version#*:}"
    version="${version%%-*}"
    commas="$(echo "$version.0.0.0" | cut -d. -f1-4 | tr . ,)"
    local -a values=(
        "VT_RC_FILE_NAME=ffmpeg.exe" "VT_RC_NAME=ffmpeg" "VT_RC_MANIFEST=$work/ffmpeg.manifest"
        "VT_RC_DESCRIPTION=FFmpeg $version (libx264, LAME), 岚栖映记的视频编码程序"
        "VT_RC_COMPANY=FFmpeg (Debian source, built for 岚栖映记 by veltaro)"
        "VT_RC_PRODUCT=FFmpeg" "VT_RC_COPYRIGHT=© the FFmpeg developers, GPL-2.0-or-later"
        "VT_RC_VERSION_TEXT=$version" "VT_RC_VERSION_COMMAS=$commas"
        "VT_RC_VERSION_DOTS=${commas//,/.}"
    )
    local script="" value
    for value in "${values[@]}"; do
        script+="s|@${value%%=*}@|${value#*=}|g;"
    done
    sed "$script" "$ROOT_DIR/packaging/windows/program.manifest.in" >"$work/ffmpeg.manifest"
    sed "$script" "$ROOT_DIR/packaging/windows/program.rc.in" >"$work/ffmpeg.rc"
    "$MINGW-windres" -O coff -i "$work/ffmpeg.rc" -o "$work/resources.o"
}

# ffmpeg.exe from Debian's FFmpeg source, the version of the Linux build: every codec, format
# and filter of FFmpeg itself plus libx264 and LAME, linked statically into one program (GPL,
# for libx264), without ffplay, ffprobe or network, and of the devices only lavfi (the test
# pictures and tones the tests make clips from). Installed as
# $PROGRAM_PREFIX/bin/ffmpeg.exe, its licence texts in $PROGRAM_PREFIX/share/licenses.
build_ffmpeg_program() {
    local work="$1" src
    src="$(fetch_debian_source ffmpeg "$(library_version ffmpeg_program)" "$work")"
    mkdir -p "$work/build"
    ffmpeg_program_resources "$work"
    (cd "$work/build" && PKG_CONFIG_LIBDIR="$PROGRAM_PREFIX/lib/pkgconfig" "$src/configure" \
        --prefix="$PROGRAM_PREFIX" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
        --cross-prefix="$MINGW-" --cc="$MINGW-gcc-posix" --cxx="$MINGW-g++-posix" \
        --pkg-config=pkg-config --pkg-config-flags=--static --enable-static --disable-shared \
        --disable-debug --disable-doc --disable-ffplay --disable-ffprobe --disable-autodetect \
        --enable-w32threads --enable-zlib --disable-network --disable-devices \
        --enable-indev=lavfi \
        --enable-gpl --enable-libx264 --enable-libmp3lame \
        --extra-cflags="-I$PROGRAM_PREFIX/include -ffile-prefix-map=$work/=" \
        --extra-ldflags="-L$PROGRAM_PREFIX/lib -static $work/resources.o" \
        >"$work/configure.log" 2>&1) ||
        { tail -n 30 "$work/configure.log"; tail -n 30 "$work/build/ffbuild/config.log"; return 1; }
    # The -version text (how it was configured) and the presets folder the program would search
    # name no folder of this machine.
    sed -i -e "/^#define \(FFMPEG_CONFIGURATION\|FFMPEG_DATADIR\|AVCONV_DATADIR\) /{
        s|$PROGRAM_PREFIX|PREFIX|g; s|$work/||g; }" "$work/build/config.h"
    make -C "$work/build" -j"$JOBS" ffmpeg.exe >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; return 1; }
    mkdir -p "$PROGRAM_PREFIX/bin"
    cp "$work/build/ffmpeg.exe" "$PROGRAM_PREFIX/bin/ffmpeg.exe"
    "$MINGW-strip" "$PROGRAM_PREFIX/bin/ffmpeg.exe"
    if grep -q -a -F -e "$CACHE_DIR" -e "$ROOT_DIR" "$PROGRAM_PREFIX/bin/ffmpeg.exe"; then
        echo "ffmpeg.exe names a folder of the build machine" >&2
        return 1
    fi
    # The licence texts of the sources, and how the program was configured, for the package.
    local licenses="$PROGRAM_PREFIX/share/licenses"
    mkdir -p "$licenses"
    cp "$src/COPYING.GPLv2" "$src/COPYING.LGPLv2.1" "$src/LICENSE.md" "$licenses/"
    sed -n 's/^#define FFMPEG_CONFIGURATION "\(.*\)"$/\1/p' "$work/build/config.h" \
        >"$licenses/ffmpeg-configuration.txt"
}

# Files a library installed, so that a rebuild removes them first (a file the new build no
# longer installs must not stay behind).
remove_installed_files() {
    local list="$STAMPS/$1.files"
    [ -f "$list" ] || return 0
    while IFS= read -r file; do rm -f "$PREFIX/$file"; done <"$list"
    rm -f "$list"
}

declare -A WALL_TIME=()

build_library() {
    local lib="$1" key
    key="$(library_key "$lib")"
    if [ -f "$STAMPS/$lib" ] && [ "$(cat "$STAMPS/$lib")" = "$key" ]; then
        WALL_TIME[$lib]="up to date"
        return 0
    fi
    step "Building $lib $(library_version "$lib") for Windows"
    local work="$WORK_ROOT/$lib" start=$SECONDS
    rm -f "$STAMPS/$lib"
    remove_installed_files "$lib"
    rm -rf "$work"
    mkdir -p "$work" "$STAMPS"
    local marker="$STAMPS/$lib.started"
    touch "$marker"
    "build_$lib" "$work"
    (cd "$PREFIX" && find . -path ./.stamps -prune -o \( -type f -o -type l \) \
        -cnewer "$marker" -print | sed 's|^\./||' | LC_ALL=C sort) >"$STAMPS/$lib.files"
    rm -f "$marker"
    rm -rf "$work"
    echo "$key" >"$STAMPS/$lib"
    local seconds=$((SECONDS - start))
    WALL_TIME[$lib]="$((seconds / 60)) min $((seconds % 60)) s"
    echo "$lib installed in ${WALL_TIME[$lib]}"
    if [ -n "${VT_WINDOWS_DEPS_LOG:-}" ]; then
        echo "$lib ready $(date -u +%H:%M:%S) $PREFIX" >>"$VT_WINDOWS_DEPS_LOG"
    fi
}

print_prefix() {
    local missing=() lib
    for lib in "${LIBRARIES[@]}"; do
        is_current "$lib" || missing+=("$lib")
    done
    if [ ${#missing[@]} -ne 0 ]; then
        echo "Not built (or out of date) in $PREFIX: ${missing[*]}; run scripts/windows-deps.sh" >&2
        return 1
    fi
    echo "$PREFIX"
}

if [ "${1:-}" = "--print-prefix" ]; then
    print_prefix
    exit $?
fi
if [ "${1:-}" = "--ffmpeg-program" ]; then
    LIBRARIES=(x264 lame ffmpeg_program)
    shift
    only_program=1
fi
if [ $# -ne 0 ]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
fi

install_build_packages
total_start=$SECONDS
for lib in "${LIBRARIES[@]}"; do
    build_library "$lib"
done
rmdir "$WORK_ROOT" 2>/dev/null || true
if [ -n "${only_program:-}" ]; then
    echo "$PROGRAM_PREFIX/bin/ffmpeg.exe"
    exit 0
fi

step "Libraries for Windows in $PREFIX"
for lib in "${LIBRARIES[@]}"; do
    printf '  %-14s %s\n' "$lib" "${WALL_TIME[$lib]}"
done
echo "  total          $(((SECONDS - total_start) / 60)) min $(((SECONDS - total_start) % 60)) s"
echo "  prefix size    $(du -sh --exclude=.stamps "$PREFIX" | cut -f1)"
