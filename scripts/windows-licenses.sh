# The licences folder of the Windows package, sourced by package-windows.sh (after
# windows-common.sh). Not run.
#   stage_windows_licenses STAGE PREFIX
# fills STAGE/licenses: each component's copyright and licence as Debian's copyright file of the
# package it was built from states them, the licence texts those files name (from
# /usr/share/common-licenses), the FFmpeg program's own licence files and configuration, x264's
# and LAME's licences, a README.txt that says which file belongs to which part of the package
# (every file of STAGE is named there, or the packing fails), and the written offer of the
# sources that the GPL and the LGPL ask for (SOURCE-OFFER.txt).

# Debian's source version of the installed package $1.
source_version_of() { dpkg-query -W -f='${source:Version}' "$1"; }

# Writes standard input to $1 as Windows' Notepad reads it everywhere: UTF-8 with a byte-order
# mark, CR LF line ends.
write_windows_text() {
    { printf '\xef\xbb\xbf'; sed 's/\r\?$/\r/'; } >"$1"
}

# The part of the package the file at STAGE-relative path $1 belongs to (a key of the README's
# components); nothing, and status 1, for a file no component accounts for.
component_of_file() {
    case "${1,,}" in
        video_timestamp_add.exe | timestamp_job.exe | ffmpeg/readme.txt | fonts/readme.txt) echo program ;;
        ffmpeg/ffmpeg.exe) echo ffmpeg-program ;;
        avformat-*.dll | avcodec-*.dll | avutil-*.dll | swscale-*.dll | swresample-*.dll) echo ffmpeg ;;
        qt6*.dll | platforms/*.dll | styles/*.dll | qt.conf) echo qt ;;
        translations/qt*_zh_cn.qm) echo qt-translations ;;
        libopencv_*.dll) echo opencv ;;
        libstdc++-6.dll | libgcc_s_seh-1.dll) echo gcc-runtime ;;
        libwinpthread-1.dll) echo mingw-w64-runtime ;;
        zlib1.dll) echo zlib ;;
        fonts/notosanscjk-*.ttc) echo noto-cjk ;;
        licenses/*) echo licenses ;;
        *) return 1 ;;
    esac
}

# The files of component $2 in STAGE $1, Windows style, one line: "a.dll, b.dll, platforms\x.dll".
files_of_component() {
    local stage="$1" want="$2" file line=""
    while IFS= read -r file; do
        [ "$(component_of_file "$file")" = "$want" ] || continue
        line="${line:+$line, }${file//\//\\}"
    done < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    echo "$line"
}

# The version of GCC the programs were built with (12.2.0): the upstream part of the compiler
# package's version (12.2.0-14+deb12u1+25.2+b1), not the version of Debian's MinGW-w64
# packaging of it (25.2), and not the compiler's own answer (12-posix).
compiler_version() {
    dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix | sed 's/-.*//'
}

stage_windows_licenses() {
    local stage="$1" prefix="$2"
    local dir="$stage/licenses" program_licenses="$prefix/ffmpeg-program/share/licenses"
    rm -rf "$dir"
    mkdir -p "$dir"
    # Debian's copyright file of each component: the package it was built from (or, for the
    # compiler's run-time, the package it comes out of).
    local -A copyright=(
        [qt]=libqt6core6 [ffmpeg]=libavcodec59 [opencv]=libopencv-core406
        [freetype]=libfreetype6 [x264]=libx264-164 [lame]=libmp3lame0
        [noto-cjk]=fonts-noto-cjk [gcc-runtime]=gcc-mingw-w64-base
        [mingw-w64-runtime]=mingw-w64-common [zlib]=libz-mingw-w64
        [qt-translations]=qt6-translations-l10n
    )
    local name
    for name in "${!copyright[@]}"; do
        cp "/usr/share/doc/${copyright[$name]}/copyright" "$dir/$name-copyright.txt"
    done
    for name in GPL-2 GPL-3 LGPL-2.1 LGPL-3 Apache-2.0; do
        cp "/usr/share/common-licenses/$name" "$dir/$name.txt"
    done
    cp "$program_licenses/COPYING.GPLv2" "$dir/ffmpeg-COPYING.GPLv2.txt"
    cp "$program_licenses/COPYING.LGPLv2.1" "$dir/ffmpeg-COPYING.LGPLv2.1.txt"
    cp "$program_licenses/LICENSE.md" "$dir/ffmpeg-LICENSE.md"
    cp "$program_licenses/x264-COPYING.txt" "$program_licenses/lame-COPYING.txt" "$dir/"
    local configuration
    # The build folder of this machine is no business of the reader's.
    configuration="$(sed "s|$prefix/ffmpeg-program|PREFIX|g" "$program_licenses/ffmpeg-configuration.txt")"

    # Every file of the package must belong to a component the README names.
    local file unknown=()
    while IFS= read -r file; do
        component_of_file "$file" >/dev/null || unknown+=("$file")
    done < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    if [ ${#unknown[@]} -ne 0 ]; then
        echo "Files of the package that licenses/README.txt would not name: ${unknown[*]}" >&2
        return 1
    fi

    local ffmpeg_v qt_v opencv_v freetype_v x264_v lame_v gcc_v gcc_package_v mingw_v zlib_v
    local translations_v
    ffmpeg_v="$(source_version_of libavcodec-dev)"
    qt_v="$(source_version_of qt6-base-dev-tools)"
    opencv_v="$(source_version_of libopencv-core-dev)"
    freetype_v="$(source_version_of libfreetype6)"
    x264_v="$(source_version_of libx264-164)"
    lame_v="$(source_version_of libmp3lame0)"
    gcc_v="$(compiler_version)"
    gcc_package_v="$(source_version_of gcc-mingw-w64-base)"
    translations_v="$(source_version_of qt6-translations-l10n)"
    mingw_v="$(source_version_of mingw-w64-common)"
    zlib_v="$(source_version_of libz-mingw-w64)"

    write_windows_text "$dir/README.txt" <<TEXT
岚栖映记 · 许可信息 (licences)

本程序由 veltaro 发布，包含下列开源组件。各组件的版权声明与许可证见本文件夹中的文件；
获取源代码的方式见 SOURCE-OFFER.txt。
This package, by veltaro, holds the open-source components below. Their copyright notices and
licences are the files of this folder; SOURCE-OFFER.txt says how to get their sources.

ffmpeg\\ffmpeg.exe — FFmpeg $ffmpeg_v, with libx264 and LAME built in
    GPL-2 or later (libx264 is GPL): ffmpeg-COPYING.GPLv2.txt, ffmpeg-LICENSE.md,
    ffmpeg-copyright.txt; libx264 $x264_v: x264-COPYING.txt, x264-copyright.txt;
    LAME $lame_v (LGPL-2 or later): lame-COPYING.txt, lame-copyright.txt
$(files_of_component "$stage" ffmpeg)
    FFmpeg $ffmpeg_v libraries, LGPL-2.1 or later: ffmpeg-COPYING.LGPLv2.1.txt,
    ffmpeg-copyright.txt
$(files_of_component "$stage" qt)
    Qt $qt_v (qtbase), LGPL-3: LGPL-3.txt, GPL-3.txt, qt-copyright.txt
$(files_of_component "$stage" qt-translations)
    Qt's Chinese translations (qt6-translations $translations_v), LGPL-3: LGPL-3.txt,
    qt-translations-copyright.txt
$(files_of_component "$stage" opencv)
    OpenCV $opencv_v, Apache-2.0: Apache-2.0.txt, opencv-copyright.txt
FreeType $freetype_v (built into the programs)
    FreeType License (FTL) or GPL-2: freetype-copyright.txt
$(files_of_component "$stage" gcc-runtime)
    The run-time of GCC $gcc_v (Debian's gcc-mingw-w64 $gcc_package_v), the compiler the
    programs were built with; GPL-3 with the GCC Runtime Library Exception:
    gcc-runtime-copyright.txt, GPL-3.txt
$(files_of_component "$stage" mingw-w64-runtime)
    MinGW-w64 $mingw_v, MIT-style: mingw-w64-runtime-copyright.txt
$(files_of_component "$stage" zlib)
    zlib $zlib_v, zlib licence: zlib-copyright.txt
$(files_of_component "$stage" noto-cjk)
    Noto Sans CJK, SIL Open Font License 1.1: noto-cjk-copyright.txt
$(files_of_component "$stage" program)
    岚栖映记 itself, by veltaro

ffmpeg.exe 的构建配置 / how ffmpeg.exe was configured:
$configuration
TEXT

    write_windows_text "$dir/SOURCE-OFFER.txt" <<TEXT
源代码提供承诺 (written offer for source code)

ffmpeg\\ffmpeg.exe 以 GNU 通用公共许可证 (GPL) 第 2 版或更新版本发布；FFmpeg 的库、LAME 与
Qt 以 GNU 宽通用公共许可证 (LGPL) 发布。自您收到本软件包之日起至少三年内，veltaro 向任何
提出请求的人提供这些组件完整的、机器可读的对应源代码，以及构建它们所用的脚本和修改，
只收取不超过实际复制与寄送成本的费用。请写信至 support@veltaro.com，注明本软件包的
文件名与版本。

ffmpeg\\ffmpeg.exe is licensed under the GNU General Public License, version 2 or later; the
FFmpeg libraries, LAME and Qt under the GNU Lesser General Public License. For at least three
years from the day you received this package, veltaro will give anyone who asks a complete
machine-readable copy of the corresponding source code of these components, with the scripts
and changes that built them, for a charge no more than the cost of physically performing that
distribution. Write to support@veltaro.com, naming this package's file name and version.

Every component was built from Debian's source packages of these exact versions (each can be
had from Debian's archive with apt-get source PACKAGE=VERSION), with the program's build scripts
scripts/windows-deps.sh and scripts/windows-patches/:

    ffmpeg       $ffmpeg_v   (ffmpeg.exe and the FFmpeg DLLs)
    x264         $x264_v   (in ffmpeg.exe)
    lame         $lame_v   (in ffmpeg.exe)
    qt6-base     $qt_v
    qt6-translations $translations_v   (translations\\qtbase_zh_CN.qm)
    opencv       $opencv_v
    freetype     $freetype_v
    gcc-mingw-w64 $gcc_package_v (GCC $gcc_v), mingw-w64 $mingw_v, zlib (libz-mingw-w64)
    $zlib_v: the compiler's run-time libraries, as Debian ships them
TEXT
}
