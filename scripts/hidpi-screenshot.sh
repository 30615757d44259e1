#!/usr/bin/env bash
# The program at 150 % scaling, as a user sees it: starts the built program on a virtual X
# screen with QT_SCALE_FACTOR=1.5 under a window manager (Openbox: real title bars and frames,
# and the bottom of the screen kept free as a taskbar keeps it, 48 window pixels), types a
# clip's path into the input entry (the path as Windows' "复制为路径" gives it, in double
# quotes), lets the preview open beside the main window and takes a screenshot of the whole
# screen, the taskbar's strip drawn dark: docs/hidpi_150.png.
#   scripts/hidpi-screenshot.sh [OUTPUT.png] [SCREEN]
# SCREEN is the screen in device pixels, such as 1366x768 or 1920x1080; by default 3072x1296
# (2048 x 864 window pixels at 150 %, room for both windows whole).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
# The screenshot's own tools: xdotool types and clicks, ImageMagick takes and marks the
# picture, Openbox draws the frames and keeps the taskbar's room out of the work area.
if ! command -v xdotool >/dev/null || ! command -v import >/dev/null ||
    ! command -v openbox >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends xdotool \
        imagemagick openbox
fi
build_project --target video_timestamp_add
OUT="${1:-$ROOT_DIR/docs/hidpi_150.png}"
SCREEN="${2:-3072x1296}"
SCREEN_W="${SCREEN%x*}"
SCREEN_H="${SCREEN#*x}"
# 48 window pixels at 150 %.
TASKBAR=72

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
CLIP="$WORK/sample_1080p.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=1 \
    -pix_fmt yuv420p "$CLIP" </dev/null
# A user folder of its own with the notice accepted.
mkdir -p "$WORK/config/veltaro/video_timestamp_add"
printf '{"notice_accepted": true, "notice_version": 1}\n' \
    >"$WORK/config/veltaro/video_timestamp_add/user_state.json"
# The window manager's settings: the taskbar's room at the bottom, the rest its defaults.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<openbox_config xmlns="http://openbox.org/3.4/rc">' \
    "  <margins><top>0</top><bottom>$TASKBAR</bottom><left>0</left><right>0</right></margins>" \
    '</openbox_config>' >"$WORK/openbox.xml"

XDG_CONFIG_HOME="$WORK/config" QT_SCALE_FACTOR=1.5 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 ${SCREEN}x24" bash -c '
    program="$1" clip="$2" shot="$3" wm_config="$4"
    openbox --config-file "$wm_config" >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$program" >/dev/null 2>&1 &
    pid=$!
    main=""
    for _ in $(seq 1 100); do
        main=$(xdotool search --onlyvisible --name "^岚栖映记" 2>/dev/null | head -1 || true)
        [ -n "$main" ] && break
        sleep 0.2
    done
    sleep 2
    # A click into the input entry (300 x 84 screen pixels from where xdotool says the main
    # window is, wherever the window manager put it), then the path typed as Explorer copies
    # it.
    xdotool windowactivate --sync "$main"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + 300)) $((Y + 84)) click 1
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
    kill "$pid" "$wm"
' shot "$BUILD_DIR/bin/video_timestamp_add" "$CLIP" "$WORK/screen.png" "$WORK/openbox.xml"
# The whole screen, the taskbar's strip drawn as a taskbar's dark bar.
convert "$WORK/screen.png" -fill "#202020" \
    -draw "rectangle 0,$((SCREEN_H - TASKBAR)) $((SCREEN_W - 1)),$((SCREEN_H - 1))" -strip "$OUT"
echo "$OUT: $(identify -format '%wx%h' "$OUT")"
