#!/usr/bin/env bash
# The program at 150 % scaling, as a user sees it: starts the built program on a virtual X
# screen with QT_SCALE_FACTOR=1.5, types a clip's path into the input entry (the path as
# Windows' "复制为路径" gives it, in double quotes), lets the preview open beside the main window
# and takes a screenshot of the screen: docs/hidpi_150.png.
#   scripts/hidpi-screenshot.sh [OUTPUT.png]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
# The screenshot's own tools: xdotool types and clicks, ImageMagick takes and trims the picture.
if ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends xdotool imagemagick
fi
build_project --target video_timestamp_add
OUT="${1:-$ROOT_DIR/docs/hidpi_150.png}"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
CLIP="$WORK/sample_1080p.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=1 \
    -pix_fmt yuv420p "$CLIP" </dev/null
# A user folder of its own with the notice accepted.
mkdir -p "$WORK/config/veltaro/video_timestamp_add"
printf '{"notice_accepted": true, "notice_version": 1}\n' \
    >"$WORK/config/veltaro/video_timestamp_add/user_state.json"

# 3072 x 1296 screen pixels: 2048 x 864 window pixels at 150 %, room for both windows.
XDG_CONFIG_HOME="$WORK/config" QT_SCALE_FACTOR=1.5 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 3072x1296x24" bash -c '
    program="$1" clip="$2" shot="$3"
    "$program" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^岚栖映记" >/dev/null 2>&1 && break
        sleep 0.2
    done
    sleep 2
    # A click into the input entry (the main window sits at the top-left corner: no window
    # manager), then the path typed as Explorer copies it.
    xdotool mousemove 600 103 click 1
    sleep 0.5
    xdotool type --delay 5 "\"$clip\""
    xdotool key Return
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^预览窗口" >/dev/null 2>&1 && break
        sleep 0.2
    done
    # Time for the exact resampling of the preview.
    sleep 4
    import -window root "$shot"
    kill "$pid"
' shot "$BUILD_DIR/bin/video_timestamp_add" "$CLIP" "$WORK/screen.png"
# The screen without its empty part, colours kept (the preview is the point).
convert "$WORK/screen.png" -trim +repage -strip "$OUT"
echo "$OUT: $(identify -format '%wx%h' "$OUT")"
