#!/usr/bin/env bash
# Builds, then makes the README's pictures of a part of the video, the still, the box and
# shadow, a drone's flight-log time, a DV tape's own clock and the caption clock's correction,
# time rate and calibration, with the program itself: the headless runner on
# generated clips, FFmpeg's subtitle renderer for the MKV, and the real windows (preview_shots,
# offscreen) for the preview's buttons. Writes them into docs/ (or the folder given).
#   scripts/feature-pictures.sh [OUTPUT_FOLDER]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_project

OUT="${1:-$ROOT_DIR/docs}"
BIN="$BUILD_DIR/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

# A 640 x 360 six-second clip with sound, and the same picture for the windows at 1920 x 1080.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=6 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/clip.mp4"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=6 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$WORK/sample_1080p.mp4"

job() { "$BIN/timestamp_job" --scale 0.8 --stroke 2 "$@"; }
START=(--start "2025-08-07 14:01:00")
first_frame() { ffmpeg -hide_banner -loglevel error -y -i "$1" -frames:v 1 "$2"; }

# A part: --from 2 --to 4; its first frame shows the start time plus two seconds.
job "${START[@]}" --from 2 --to 4 "$WORK/clip.mp4" "$WORK/part.mp4"
first_frame "$WORK/part.mp4" "$OUT/range_first_frame.png"

# A still three seconds in, as "保存截图" saves it.
job "${START[@]}" --still 3 "$WORK/clip.mp4" "$OUT/still_3s.png"

# A 60 % black box and the shadow: burnt in, and in an MKV as FFmpeg's subtitle renderer shows it.
job "${START[@]}" --box 000000@60 --shadow "$WORK/clip.mp4" "$WORK/box.mp4"
first_frame "$WORK/box.mp4" "$OUT/box_burn_in.png"
job "${START[@]}" --mkv --box 000000@60 --shadow "$WORK/clip.mp4" "$WORK/box.mkv"
(cd "$WORK" && ffmpeg -hide_banner -loglevel error -y -i box.mkv -vf subtitles=box.mkv \
    -frames:v 1 "$OUT/box_mkv.png")

# A drone's clip with its flight log beside it: --capture-time takes the log's first time.
cp "$WORK/clip.mp4" "$WORK/DJI_0001.MP4"
printf '1\n00:00:00,000 --> 00:00:00,040\n<font size="28">FrameCnt: 1, DiffTime: 40ms\n%s\n%s\n\n' \
    "2023-01-02 03:04:05.678" "[iso : 100] [shutter : 1/1000.0] [fnum : 2.8] [ev : 0] </font>" \
    >"$WORK/DJI_0001.SRT"
job --capture-time --format "%Y-%m-%d %H:%M:%S.%f" --to 1 "$WORK/DJI_0001.MP4" "$WORK/drone.mp4"
first_frame "$WORK/drone.mp4" "$OUT/flight_log_frame.png"

# A DV tape of two recordings (FFmpeg writes each frame's recording time from the creation
# time): the runner stamps every frame with its own time; the last frame before the pause and
# the first after it, side by side.
for part in "a 2003-05-04T10:20:30Z" "b 2003-05-04T10:25:01Z"; do
    set -- $part
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25 \
        -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -metadata "creation_time=$2" \
        -target pal-dv "$WORK/$1.dv"
done
cat "$WORK/a.dv" "$WORK/b.dv" >"$WORK/tape.dv"
"$BIN/timestamp_job" --scale 1.2 --stroke 2 --format "%Y-%m-%d %H:%M:%S" "$WORK/tape.dv" \
    "$WORK/tape.mp4"
ffmpeg -hide_banner -loglevel error -y -i "$WORK/tape.mp4" \
    -vf "select='eq(n\,49)+eq(n\,50)',scale=360:288,tile=2x1" -frames:v 1 \
    "$OUT/frame_clock_dv.png"

# The caption clock. A camera whose clock ran eight hours ahead: as read, and with
# "时间校正" -08:00:00, side by side.
job --start "2025-08-07 22:01:00" --to 1 "$WORK/clip.mp4" "$WORK/clock_wrong.mp4"
job --start "2025-08-07 22:01:00" --offset -08:00:00 --to 1 "$WORK/clip.mp4" \
    "$WORK/clock_corrected.mp4"
ffmpeg -hide_banner -loglevel error -y -i "$WORK/clock_wrong.mp4" -i "$WORK/clock_corrected.mp4" \
    -filter_complex "[0:v]trim=end_frame=1,scale=480:270[a];[1:v]trim=end_frame=1,scale=480:270[b];[a][b]hstack" \
    -frames:v 1 "$OUT/clock_offset.png"
# A phone's time-lapse: 20 s at 30 fps of one frame every 3 s (Android's capture-rate tag),
# half an hour; its first, middle and last frames as --capture-time stamps them.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=20 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -metadata creation_time=2025-08-07T06:01:00Z \
    -metadata com.android.capture.fps=0.333333 -movflags +faststart+use_metadata_tags \
    "$WORK/lapse.mp4"
job --capture-time --format "%H:%M:%S" "$WORK/lapse.mp4" "$WORK/lapse_stamped.mp4"
ffmpeg -hide_banner -loglevel error -y -i "$WORK/lapse_stamped.mp4" \
    -vf "select='eq(n\,0)+eq(n\,300)+eq(n\,599)',scale=320:180,tile=3x1" -frames:v 1 \
    "$OUT/clock_time_lapse.png"
# The time section on that clip (the rate from its tag, the camera's-local-time offer, a
# correction), the preview after "按画面校准…" at 3.5 s to 12:00:00, and "读取拍摄时间" on the
# program's own output.
"$BIN/clock_shots" "$WORK/lapse.mp4" "$WORK/lapse_stamped.mp4" "$OUT"

# The preview's range buttons, the range in the main window, the box and shadow in the preview.
"$BIN/preview_shots" "$WORK/sample_1080p.mp4" "$WORK/windows"
cp "$WORK/windows/preview_range_box.png" "$WORK/windows/main_range_box.png" "$OUT/"
echo "pictures written to $OUT"
