#!/usr/bin/env bash
# Makes the Debian package from the built tree with CPack into a temporary folder, checks its
# file list, its dependencies and its launcher, then unpacks it with dpkg-deb -x and starts the
# program from there under a virtual X server: its main window must appear, and it must read
# its own fonts folder beside itself and open a CJK font of the system.
#   package_test.sh BUILD_DIR
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

program=video_timestamp_add
program_dir=usr/lib/$program

cpack -G DEB -B "$work/out" --config "$build_dir/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb="${debs[0]}"
echo "package: $(basename "$deb")"

# --- file list -------------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/files"
expected=(
    "./$program_dir/$program"
    "./$program_dir/fonts/"
    "./$program_dir/ffmpeg/"
    "./$program_dir/licenses/README.txt"
    "./usr/share/doc/video-timestamp-add/copyright"
    "./usr/bin/$program -> ../lib/$program/$program"
    "./usr/share/applications/$program.desktop"
    "./usr/share/icons/hicolor/scalable/apps/$program.svg"
)
for size in 16 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$program.png")
done
for entry in "${expected[@]}"; do
    grep -qxF -- "$entry" "$work/files" || fail "package lacks $entry"
done
# Only the program is shipped: no test or benchmark programs, no build-tree paths.
if grep -E '_tests$|_bench$|preview_shots|render_demo|close_during_job|CMakeFiles' "$work/files"; then
    fail "package holds build or test files"
fi
mode=$(dpkg-deb -c "$deb" | awk -v p="./$program_dir/$program" '$6 == p { print $1 }')
[[ "$mode" == -rwxr-xr-x ]] || fail "program mode is '$mode'"

# --- control fields --------------------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = "video-timestamp-add" ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for dep in 'libqt6widgets6' 'libqt6gui6' 'libqt6core6' 'libswscale[0-9]*' \
           'libopencv-core[0-9.]*' 'libfreetype6' 'libfontconfig1' 'ffmpeg' 'fonts-noto-cjk' \
           'qt6-qpa-plugins' 'qt6-translations-l10n'; do
    grep -qE "(^|, )${dep}( \(|,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

# --- unpacked ---------------------------------------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$program.desktop" || fail "desktop-file-validate"
desktop="$root/usr/share/applications/$program.desktop"
grep -qx 'Name=岚栖映记' "$desktop" || fail "launcher name"
grep -qx 'Categories=AudioVideo;Video;' "$desktop" || fail "launcher categories"
grep -qx "Exec=$program" "$desktop" || fail "launcher command"
grep -qx "Icon=$program" "$desktop" || fail "launcher icon"
# Each PNG is the size its folder names (width and height from the IHDR chunk).
for size in 16 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon ${size}: ${w}x${h}"
done

# --- started from the unpacked folder --------------------------------------------------------
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
trace="$work/trace"
# A random first display number keeps parallel test runs from racing for the same one.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" bash -c '
    strace -f -qq -e trace=openat,open -o "$1" "$0" &
    tracer=$!
    # The program is the first process in the trace; end it, not the tracer, so that it does
    # not live on detached.
    stop() {
        local pid
        pid=$(head -n 1 "$1" | cut -d" " -f1)
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
        wait "$tracer" 2>/dev/null
    }
    for _ in $(seq 1 150); do
        if xwininfo -root -tree 2>/dev/null | grep -q "岚栖映记-单文件版"; then
            echo "main window shown"
            sleep 1
            stop "$1"
            exit 0
        fi
        if ! kill -0 "$tracer" 2>/dev/null; then
            echo "program exited before showing its window" >&2
            exit 1
        fi
        sleep 0.2
    done
    echo "main window did not appear within 30 s" >&2
    stop "$1"
    exit 1
' "$root/usr/bin/$program" "$trace" || fail "main window"
# Its own fonts folder is the one beside the unpacked program, listed at start-up.
grep -qE "openat\(AT_FDCWD, \"$root/$program_dir/fonts\", [^)]*O_DIRECTORY" "$trace" ||
    fail "the program did not read $root/$program_dir/fonts"
# The caption's default font: a CJK font from the system, opened to check its glyphs.
grep -qE 'openat\(AT_FDCWD, "[^"]*NotoSansCJK[^"]*\.tt[cf]", O_RDONLY[^)]*\) = [0-9]' "$trace" ||
    fail "the program opened no Noto CJK font"
# Nothing of the build tree is used.
if grep -F "\"$build_dir" "$trace" | grep -v ENOENT | head -3 | grep .; then
    fail "the program used files of the build tree"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package checks passed"
