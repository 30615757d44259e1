#!/usr/bin/env bash
# Tries the Windows package under Wine as a user would: unpacks the zip into a folder named in
# Chinese (with a space), starts the program on a virtual X screen with the notice already
# accepted, checks that the main window shows and takes a screenshot of it, then runs one
# burn-in and one MKV job through the headless runner with the bundled ffmpeg.exe on a clip made
# by this machine's FFmpeg (sound, B-frames), and checks the outputs with this machine's ffprobe.
#   scripts/smoke-windows.sh [ZIP]        (default: the zip scripts/package-windows.sh made)
# Environment: VT_WINDOWS_CACHE (as the other Windows scripts), SCREENSHOT (where the screenshot
# of the main window is written, default build-windows/smoke/windows-wine.png).
set -euo pipefail

# shellcheck source=scripts/windows-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-common.sh"

start_seconds=$SECONDS
ZIP="${1:-}"
if [ -z "$ZIP" ]; then
    ZIP="$(find "$ROOT_DIR/build-windows/package" -maxdepth 1 -name '岚栖映记-*-win64.zip' \
        -print -quit 2>/dev/null || true)"
fi
[ -n "$ZIP" ] && [ -f "$ZIP" ] || { echo "no package: run scripts/package-windows.sh" >&2; exit 1; }
WORK="$ROOT_DIR/build-windows/smoke"
SCREENSHOT="${SCREENSHOT:-$WORK/windows-wine.png}"
TITLE="岚栖映记-单文件版"

install_packages wine wine64 xvfb xauth xdotool x11-utils imagemagick icoutils ffmpeg python3

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

unpack_into_chinese_folder "$ZIP" "$WORK"

# A Wine prefix of the smoke test's own; Wine's first start asks to install Mono and Gecko,
# which nothing here needs.
export WINEPREFIX="$CACHE_DIR/wineprefix-smoke-$(wine --version | tr -c 'A-Za-z0-9.\n-' _)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The program takes FFmpeg from these before its own folder: the bundled one is under test.
unset FFMPEG FFMPEG_PATH FFMPEG_BIN FFMPEG_HOME
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "Making the Wine prefix"
    wine wineboot --init >"$WORK/wineboot.txt" 2>&1 </dev/null || true
    wineserver --wait
fi

# The notice is accepted already, in the state file where the program looks on Windows:
# %APPDATA%\veltaro\video_timestamp_add\user_state.json.
user_dir="$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public \
    -print -quit)"
state_dir="$user_dir/AppData/Roaming/veltaro/video_timestamp_add"
mkdir -p "$state_dir"
printf '{\n  "notice_version": 1,\n  "notice_accepted": true\n}\n' >"$state_dir/user_state.json"

# --- the program's main window ---------------------------------------------------------------
step "The program file's icon"
# Explorer, the taskbar and shortcuts show the icon resource of the program file.
if wrestool -l "$APP_DIR/video_timestamp_add.exe" | grep -q 'type=group_icon'; then
    wrestool -l --type=3 "$APP_DIR/video_timestamp_add.exe" | wc -l | sed 's/$/ pictures in its icon/'
else
    fail "the program file carries no icon"
fi

step "Version resources and manifests"
# Explorer's file properties show the version resource; Windows reads the manifest (per-monitor
# DPI awareness, long paths, the supported Windows versions) from resource 1 of type 24.
linux_ffmpeg="$(ffmpeg -hide_banner -version | sed -n 's/^ffmpeg version \([0-9.]*\).*/\1/p' | head -n1)"
for exe in video_timestamp_add.exe timestamp_job.exe ffmpeg/ffmpeg.exe; do
    strings_found="$(wrestool -x --raw --type=16 "$APP_DIR/$exe" | python3 -c '
import re, sys
text = sys.stdin.buffer.read().decode("utf-16-le", "replace")
def value(key):
    found = re.search(key + "\0+([^\0]+)", text)
    return found.group(1) if found else ""
print(value("ProductName"), value("ProductVersion"), value("FileDescription"))
')"
    echo "$exe: $strings_found"
    if [ "$exe" = ffmpeg/ffmpeg.exe ]; then
        expected="FFmpeg $linux_ffmpeg "
    else
        expected="岚栖映记 $(basename "$APP_DIR" | sed 's/^video_timestamp_add-\(.*\)-win64$/\1/') "
    fi
    [[ "$strings_found" == "$expected"* ]] || fail "$exe: version resource ($strings_found)"
    manifest="$(wrestool -x --raw --type=24 --name=1 "$APP_DIR/$exe")"
    for setting in '>PerMonitorV2, PerMonitor<' '<longPathAware[^>]*>true<' \
        '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'; do
        grep -qE -- "$setting" <<<"$manifest" || fail "$exe: manifest lacks $setting"
    done
done

step "Licences and the FFmpeg program"
for file in README.txt SOURCE-OFFER.txt ffmpeg-COPYING.GPLv2.txt ffmpeg-COPYING.LGPLv2.1.txt \
    x264-COPYING.txt lame-COPYING.txt qt-copyright.txt LGPL-3.txt opencv-copyright.txt \
    Apache-2.0.txt freetype-copyright.txt noto-cjk-copyright.txt gcc-runtime-copyright.txt; do
    [ -s "$APP_DIR/licenses/$file" ] || fail "licenses\\$file is missing"
done
echo "licenses: $(find "$APP_DIR/licenses" -type f | wc -l) files"
# The bundled ffmpeg.exe is FFmpeg of the Linux build's version, with libx264 and LAME.
(cd "$WORK" && wine "$APP_DIR/ffmpeg/ffmpeg.exe" -hide_banner -version) >"$WORK/ffmpeg-version.txt" \
    2>&1 </dev/null || true
bundled="$(sed -n 's/^ffmpeg version \([0-9.]*\).*/\1/p' "$WORK/ffmpeg-version.txt" | head -n1)"
linux="$(ffmpeg -hide_banner -version | sed -n 's/^ffmpeg version \([0-9.]*\).*/\1/p' | head -n1)"
echo "ffmpeg.exe $bundled (this machine's FFmpeg $linux)"
[ -n "$bundled" ] && [ "$bundled" = "$linux" ] || fail "ffmpeg.exe version ${bundled:-unknown}"
for feature in --enable-libx264 --enable-libmp3lame; do
    grep -q -- "$feature" "$WORK/ffmpeg-version.txt" || fail "ffmpeg.exe built without $feature"
done
# Its -version text says how it was configured, but names no folder of the machine it was built on.
if grep -E -- '(/root|/home|/tmp|\.cache)/' "$WORK/ffmpeg-version.txt"; then
    fail "ffmpeg.exe's -version text names a folder of the build machine"
fi
# The licences' README names every file of the package (the run-time as GCC's own version).
readme="$(iconv -f UTF-8 -t UTF-8 "$APP_DIR/licenses/README.txt" | tr -d '\r')"
while IFS= read -r file; do
    grep -qF -- "${file//\//\\}" <<<"$readme" || fail "licenses\\README.txt does not name $file"
done < <(cd "$APP_DIR" && find . -type f ! -path './licenses/*' | sed 's|^\./||' | LC_ALL=C sort)
grep -q "GCC $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix | sed 's/-.*//')" <<<"$readme" ||
    fail "licenses\\README.txt does not name the compiler's version"
# The program's window must start Wine's desktop process itself, on the virtual screen.
wineserver -k 2>/dev/null || true
wineserver --wait 2>/dev/null || true

step "Starting the program under Wine on a virtual screen"
shot_raw="$WORK/screen.png"
geometry="$WORK/geometry.txt"
if xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" bash -c '
    exe="$1" shot="$2" geometry="$3" title="$4" log="$5"
    (cd "$(dirname "$exe")" && exec wine "$exe") >"$log" 2>&1 </dev/null &
    window=""
    for _ in $(seq 1 300); do
        window="$(xdotool search --onlyvisible --name "^$title" 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        sleep 0.5
    done
    if [ -z "$window" ]; then
        echo "main window did not appear within 150 s" >&2
        wineserver -k
        exit 1
    fi
    # Time to lay out, scan the fonts and paint.
    sleep 8
    xdotool getwindowname "$window"
    xwininfo -id "$window" | tee "$geometry"
    import -window root "$shot"
    wineserver -k
' smoke "$APP_DIR/video_timestamp_add.exe" "$shot_raw" "$geometry" "$TITLE" "$WORK/program.txt"; then
    # The window alone, its colours reduced: a small picture for the documentation.
    x="$(sed -n 's/.*Absolute upper-left X: *//p' "$geometry")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' "$geometry")"
    w="$(sed -n 's/.*Width: *//p' "$geometry")"
    h="$(sed -n 's/.*Height: *//p' "$geometry")"
    mkdir -p "$(dirname "$SCREENSHOT")"
    convert "$shot_raw" -crop "${w}x${h}+${x}+${y}" +repage -colors 64 -strip "png8:$SCREENSHOT"
    echo "main window ${w}x${h}; screenshot $SCREENSHOT"
    # The entries draw their text (under Wine only with the FreeType font engine): the inside
    # of the "起始时间" entry, which always holds a time, has dark pixels. The place is the one
    # the main window's fixed 880x620 layout gives that entry.
    darkest="$(convert "$shot_raw" -crop "${w}x${h}+${x}+${y}" +repage -crop 180x14+82+149 +repage \
        -colorspace gray -format '%[fx:minima]' info:)"
    echo "start-time entry: darkest pixel $darkest (0 black, 1 white)"
    python3 -c "import sys; sys.exit(0 if $darkest < 0.4 else 1)" || fail "entry text is not drawn"
else
    fail "main window"
    cat "$WORK/program.txt" >&2 || true
fi

# --- jobs through the headless runner ---------------------------------------------------------
step "Making a clip with this machine's FFmpeg"
clip="$HOME_DIR/旅行 片段.mp4"
# 2 s of 320x240 at 25 fps, H.264 with B-frames, AAC sound.
ffmpeg -v error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
    -c:v libx264 -preset medium -bf 3 -pix_fmt yuv420p -c:a aac -shortest "$clip" </dev/null
source_frames="$(ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$clip")"
has_b_frames="$(ffprobe -v error -select_streams v:0 -show_entries stream=has_b_frames \
    -of default=nw=1:nk=1 "$clip")"
echo "clip: $source_frames frames, has_b_frames=$has_b_frames"

# Runs the runner under Wine; its output goes to a file (Wine's console host keeps a pipe open).
run_job() {
    local log="$1"
    shift
    (cd "$APP_DIR" && timeout 600 wine ./timestamp_job.exe "$@") >"$log" 2>&1 </dev/null
}

# Mean absolute difference of the first frames of two videos, as grey levels, over rows
# [$3, $4) of the 320-pixel-wide picture.
frame_difference() {
    ffmpeg -v error -i "$1" -frames:v 1 -f rawvideo -pix_fmt gray -y "$WORK/a.gray" </dev/null
    ffmpeg -v error -i "$2" -frames:v 1 -f rawvideo -pix_fmt gray -y "$WORK/b.gray" </dev/null
    python3 - "$WORK/a.gray" "$WORK/b.gray" "$3" "$4" <<'EOF'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
top, bottom = int(sys.argv[3]) * 320, int(sys.argv[4]) * 320
print(round(sum(abs(x - y) for x, y in zip(a[top:bottom], b[top:bottom])) / (bottom - top), 1))
EOF
}

frames_of() {
    ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
        -of default=nw=1:nk=1 "$1"
}

step "Burn-in job under Wine"
burned="$HOME_DIR/输出 视频/带时间.mp4"
# At scale 0.6 (a 19-pixel font) the caption fits the 320-pixel picture, which the jobs insist on.
if run_job "$WORK/burn-in.txt" --start "2025-08-07 14:01:00" --weekday --stroke 2 --scale 0.6 \
    "$(wine_path "$clip")" "$(wine_path "$burned")"; then
    cat "$WORK/burn-in.txt"
    frames="$(frames_of "$burned")"
    audio="$(ffprobe -v error -select_streams a -show_entries stream=codec_name \
        -of default=nw=1:nk=1 "$burned")"
    # The 19-pixel caption sits at (20, 40): its rows change, the picture's bottom does not.
    caption_diff="$(frame_difference "$clip" "$burned" 42 58)"
    bottom_diff="$(frame_difference "$clip" "$burned" 150 240)"
    echo "burn-in: $frames frames, audio ${audio:-none}, caption rows differ by $caption_diff," \
        "bottom rows by $bottom_diff"
    [ "$frames" = "$source_frames" ] || fail "burn-in frame count $frames, not $source_frames"
    [ "$audio" = "aac" ] || fail "burn-in audio: ${audio:-none}"
    python3 -c "import sys; sys.exit(0 if $caption_diff > 20 and $bottom_diff < 6 else 1)" ||
        fail "burn-in caption by pixels ($caption_diff, $bottom_diff)"
    ffmpeg -v error -xerror -i "$burned" -f null - </dev/null || fail "burn-in output decodes"
    grep -q "视频处理完成" "$WORK/burn-in.txt" || fail "burn-in message"
else
    cat "$WORK/burn-in.txt" >&2
    fail "burn-in job"
fi

step "MKV job under Wine"
muxed="$HOME_DIR/输出 视频/带时间.mkv"
if run_job "$WORK/mkv.txt" --mkv --start "2025-08-07 14:01:00" --weekday --scale 0.6 \
    "$(wine_path "$clip")" "$(wine_path "$muxed")"; then
    cat "$WORK/mkv.txt"
    frames="$(frames_of "$muxed")"
    streams="$(ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 "$muxed" |
        tr '\n' ' ')"
    first_caption="$(ffmpeg -v error -i "$muxed" -map 0:s:0 -f ass - </dev/null |
        grep -m1 '^Dialogue:' || true)"
    echo "mkv: $frames frames, streams: $streams"
    echo "first caption: $first_caption"
    [ "$frames" = "$source_frames" ] || fail "mkv frame count $frames, not $source_frames"
    [ "$streams" = "h264,video aac,audio ass,subtitle " ] || fail "mkv streams: $streams"
    [[ "$first_caption" == *"星期四 2025-08-07 14:01:00"* ]] || fail "mkv caption text"
    grep -q "MKV 内封完成" "$WORK/mkv.txt" || fail "mkv message"
else
    cat "$WORK/mkv.txt" >&2
    fail "mkv job"
fi

wineserver -k 2>/dev/null || true
echo
echo "smoke test wall time: $((SECONDS - start_seconds)) s"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed under Wine" >&2; exit 1; }
echo "Windows package passed its smoke test under Wine."
