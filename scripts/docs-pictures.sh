#!/usr/bin/env bash
# Makes every picture under docs/ anew with the program as it is built now, so that the README
# shows today's windows: the real main window, notice and preview (preview_shots, offscreen, on
# a generated 1080p clip), a burn-in frame and the same moment of an MKV as FFmpeg's subtitle
# renderer shows it (the headless runner), the two-line caption (render_demo), the pictures of
# scripts/feature-pictures.sh and scripts/hidpi-screenshot.sh (also on 1920 x 1080 and 1366 x 768
# screens), and, when the Windows build is
# there (scripts/windows-deps.sh, scripts/package-windows.sh), the window under Wine
# (scripts/smoke-windows.sh); without it that one picture is left as it is, with a note.
#   scripts/docs-pictures.sh [OUTPUT_FOLDER]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_project

OUT="$(realpath -m "${1:-$ROOT_DIR/docs}")"
BIN="$BUILD_DIR/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

# The README's clip: testsrc2 at 1920 x 1080, 25 frames a second; five seconds, so that the
# preview's range buttons have a part to choose.
SAMPLE="$WORK/sample_1080p.mp4"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=5 \
    -pix_fmt yuv420p "$SAMPLE"

# The windows: main window, notice, preview at 100 % and 150 %, after a drag, with a range.
"$BIN/preview_shots" "$SAMPLE" "$WORK/windows"
for name in main_window notice_first_start preview_100 preview_150 preview_drag main_after_drag; do
    cp "$WORK/windows/$name.png" "$OUT/"
done

# A burn-in frame two seconds in (2025-08-07 14:01:02), default settings, and the same moment of
# the MKV's subtitle track as a player's subtitle renderer shows it. Half a second past the
# second, so that the frame and the subtitle event lie wholly inside it.
START=(--start "2025-08-07 14:01:00")
frame_at() { ffmpeg -hide_banner -loglevel error -y -ss 2.5 -i "$1" -frames:v 1 "$2"; }
"$BIN/timestamp_job" "${START[@]}" "$SAMPLE" "$WORK/burn_in.mp4"
frame_at "$WORK/burn_in.mp4" "$OUT/burn_in_frame.png"
"$BIN/timestamp_job" "${START[@]}" --mkv "$SAMPLE" "$WORK/soft.mkv"
(cd "$WORK" && ffmpeg -hide_banner -loglevel error -y -ss 2.5 -copyts -i soft.mkv \
    -vf subtitles=soft.mkv -frames:v 1 "$OUT/mkv_subtitle_frame.png")

# Two lines with CJK text, as the drawer draws them.
"$BIN/render_demo" "$OUT/caption_two_lines.png"

# The pictures of the later features and of the preview at 150 % scaling have scripts of their
# own.
"$ROOT_DIR/scripts/feature-pictures.sh" "$OUT"
"$ROOT_DIR/scripts/hidpi-screenshot.sh" "$OUT/hidpi_150.png"
# Both windows at 150 % on the two screens users have most, a taskbar at the bottom.
for screen in 1920x1080 1366x768; do
    "$ROOT_DIR/scripts/hidpi-screenshot.sh" "$OUT/screen_${screen}_150.png" "$screen"
done

if "$ROOT_DIR/scripts/windows-deps.sh" --print-prefix >/dev/null 2>&1 &&
    [ -d "$ROOT_DIR/build-windows/package" ]; then
    SCREENSHOT="$OUT/windows-wine.png" "$ROOT_DIR/scripts/smoke-windows.sh"
else
    echo "windows-wine.png left as it is: build the Windows program first" \
        "(scripts/windows-deps.sh, scripts/package-windows.sh)"
fi
echo "pictures written to $OUT"
