#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows against the libraries scripts/windows-deps.sh
# built, and packs it as a zip that runs where it is unpacked:
#   build-windows/package/岚栖映记-<version>-win64.zip
# holding one folder with the program (video_timestamp_add.exe), the headless job runner
# (timestamp_job.exe), the DLLs they load (found by walking their imports, as windeployqt
# does: the libraries' prefix, then the compiler's run-time folders; Windows' own DLLs are left
# out), Qt's platform and style plug-ins with a qt.conf, Qt's Chinese translations, ffmpeg.exe
# in ffmpeg\ (built by windows-deps.sh from Debian's FFmpeg source with libx264 and LAME), a
# Simplified Chinese font in fonts\, and every component's licence with the offer of their sources
# in licenses\ (scripts/windows-licenses.sh); and an installer of the same folder made by
# CPack's NSIS generator:
#   build-windows/package/岚栖映记-<version>-win64-setup.exe
#   scripts/windows-deps.sh        (once; about 12 minutes on 15 cores, most of it Qt)
#   scripts/package-windows.sh
# Environment: VT_WINDOWS_CACHE (as windows-deps.sh), BUILD_DIR (the build folder, default
# build-windows-program/ in the clone; not the core's build-windows/), VT_WINDOWS_DEPS_PREFIX
# (a prefix of the same libraries built otherwise, used instead of windows-deps.sh's).
set -euo pipefail

# shellcheck source=scripts/windows-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-common.sh"
# shellcheck source=scripts/windows-licenses.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-licenses.sh"

BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build-windows-program}"
PACKAGE_DIR="$ROOT_DIR/build-windows/package"
PROGRAMS=(video_timestamp_add.exe timestamp_job.exe)
QT_PLUGINS=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)
CHINESE_FONT=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
QT_TRANSLATION=/usr/share/qt6/translations/qtbase_zh_CN.qm
start_seconds=$SECONDS

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-noto-cjk librsvg2-bin
          imagemagick python3 nsis)
install_packages "${packages[@]}"

if [ -n "${VT_WINDOWS_DEPS_PREFIX:-}" ]; then
    PREFIX="$VT_WINDOWS_DEPS_PREFIX"
elif ! PREFIX="$("$ROOT_DIR/scripts/windows-deps.sh" --print-prefix)"; then
    echo "The libraries for Windows are not built yet: run scripts/windows-deps.sh first." >&2
    exit 1
fi
FFMPEG_EXE="$PREFIX/ffmpeg-program/bin/ffmpeg.exe"
[ -f "$FFMPEG_EXE" ] || { echo "$FFMPEG_EXE is missing: run scripts/windows-deps.sh" >&2; exit 1; }

# Libraries, headers and CMake packages come only from the prefix and MinGW's sysroot (the
# toolchain of the libraries' own build), never from the build machine's /usr; so does
# pkg-config (FFmpeg's libraries for media/ and video/).
export VT_DEPS_PREFIX="$PREFIX"
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:/usr/$MINGW/lib/pkgconfig"
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR

step "Cross-building the program for Windows in $BUILD_DIR"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Qt's build tools (moc, rcc) are the build machine's, of the same Qt version.
    cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT_DIR/cmake/mingw-w64-x86_64-deps.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DVT_MINGW_STATIC_RUNTIME=OFF "${launcher[@]}" \
        -DCMAKE_PREFIX_PATH="$PREFIX" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake"
fi
# With the window's tests for Windows (scripts/test-windows-app.sh runs them; not packed).
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${PROGRAMS[@]%.exe}" app_window_tests
VERSION="$(cat "$BUILD_DIR/project_version.txt")"

NAME="video_timestamp_add-$VERSION-win64"
STAGE="$PACKAGE_DIR/stage/$NAME"
ZIP="$PACKAGE_DIR/岚栖映记-$VERSION-win64.zip"
step "Gathering $NAME"
rm -rf "$PACKAGE_DIR/stage" "$PACKAGE_DIR"/岚栖映记-*-win64*
mkdir -p "$STAGE"

# Where a DLL the files import may come from, in order; a DLL found in none of them is one of
# Windows' own (KERNEL32.dll, USER32.dll, ...).
compiler_runtime_dir="$(dirname "$("$MINGW-g++-posix" -print-file-name=libstdc++-6.dll)")"
DLL_DIRS=("$PREFIX/bin" "$PREFIX/lib" "$compiler_runtime_dir" "/usr/$MINGW/lib" "/usr/$MINGW/bin")

find_dll() {
    local name="$1" dir file
    for dir in "${DLL_DIRS[@]}"; do
        file="$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)"
        [ -n "$file" ] && { echo "$file"; return 0; }
    done
    return 1
}

imports_of() {
    "$MINGW-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r'
}

# Copies into the stage every DLL the given files import, and theirs in turn.
declare -A SEEN=()
WINDOWS_DLLS=()
deploy_dlls() {
    local queue=("$@") file name found
    while [ ${#queue[@]} -gt 0 ]; do
        file="${queue[0]}"
        queue=("${queue[@]:1}")
        while read -r name; do
            [ -n "$name" ] || continue
            [ -z "${SEEN[${name,,}]:-}" ] || continue
            SEEN[${name,,}]=1
            if found="$(find_dll "$name")"; then
                cp "$found" "$STAGE/"
                queue+=("$STAGE/$(basename "$found")")
            else
                WINDOWS_DLLS+=("$name")
            fi
        done < <(imports_of "$file")
    done
}

for program in "${PROGRAMS[@]}"; do
    cp "$BUILD_DIR/bin/$program" "$STAGE/"
done
for plugin in "${QT_PLUGINS[@]}"; do
    mkdir -p "$STAGE/$(dirname "$plugin")"
    cp "$PREFIX/plugins/$plugin" "$STAGE/$plugin"
done
deploy_dlls "${PROGRAMS[@]/#/$STAGE/}" "${QT_PLUGINS[@]/#/$STAGE/}"

# Nothing the program needs may be left to chance on the user's machine: a DLL not found here
# must be one of Windows' own.
unexpected=()
for name in "${WINDOWS_DLLS[@]}"; do
    case "${name,,}" in
        api-ms-win-* | advapi32.dll | comctl32.dll | comdlg32.dll | crypt32.dll | d3d*.dll | \
            dwmapi.dll | dwrite.dll | dxgi.dll | gdi32.dll | imm32.dll | kernel32.dll | \
            mpr.dll | msvcrt.dll | netapi32.dll | ntdll.dll | ole32.dll | oleaut32.dll | \
            rpcrt4.dll | secur32.dll | setupapi.dll | shcore.dll | shell32.dll | shlwapi.dll | \
            user32.dll | userenv.dll | uxtheme.dll | version.dll | winmm.dll | winspool.drv | \
            ws2_32.dll | wtsapi32.dll | bcrypt.dll | authz.dll | cfgmgr32.dll) ;;
        *) unexpected+=("$name") ;;
    esac
done
if [ ${#unexpected[@]} -ne 0 ]; then
    echo "Imported DLLs found neither in $PREFIX nor with the compiler: ${unexpected[*]}" >&2
    exit 1
fi

# The files are release builds; their symbol tables are of no use to a user.
find "$STAGE" -iname '*.exe' -o -iname '*.dll' | while read -r file; do
    "$MINGW-strip" --strip-unneeded "$file"
done

# Qt finds its plug-ins (platforms\, styles\) and translations beside the program, not in the
# prefix it was built for.
cat >"$STAGE/qt.conf" <<'EOF'
[Paths]
Prefix = .
Plugins = .
Translations = translations
EOF
mkdir -p "$STAGE/translations"
cp "$QT_TRANSLATION" "$STAGE/translations/"

# The resource folders: FFmpeg, and a font with Simplified Chinese glyphs for machines without
# the Windows Chinese fonts (the program takes its SC face).
cp -r "$ROOT_DIR/resources/." "$STAGE/"
cp "$FFMPEG_EXE" "$STAGE/ffmpeg/ffmpeg.exe"
cp "$CHINESE_FONT" "$STAGE/fonts/"
# Each component's licence and the written offer of the sources, in licenses\ (the program's
# "许可信息" opens its README.txt).
stage_windows_licenses "$STAGE" "$PREFIX"

step "Packing $ZIP"
python3 - "$PACKAGE_DIR/stage" "$NAME" "$ZIP" <<'EOF'
import os, sys, zipfile
root, name, out = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk(os.path.join(root, name)):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, root))
EOF

SETUP="$PACKAGE_DIR/岚栖映记-$VERSION-win64-setup.exe"
step "Making the installer $SETUP (CPack, NSIS)"
rm -rf "$PACKAGE_DIR/nsis"
VT_WINDOWS_STAGE="$STAGE" cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$PACKAGE_DIR/nsis"
mv "$PACKAGE_DIR/nsis/video_timestamp_add-$VERSION-win64-setup.exe" "$SETUP"
rm -rf "$PACKAGE_DIR/nsis"

step "Package"
echo "$ZIP"
echo "  files: $(find "$STAGE" -type f | wc -l), unpacked $(du -sh "$STAGE" | cut -f1)," \
    "zip $(du -h "$ZIP" | cut -f1)"
echo "  DLLs: $(cd "$STAGE" && find . -iname '*.dll' | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')"
echo "  left to Windows: $(printf '%s\n' "${WINDOWS_DLLS[@]}" | LC_ALL=C sort -f | tr '\n' ' ')"
echo "$SETUP"
echo "  installer $(du -h "$SETUP" | cut -f1)"
echo "  wall time: $((SECONDS - start_seconds)) s"
