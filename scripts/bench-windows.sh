#!/usr/bin/env bash
# The burn-in of the Windows package under Wine against the same ffmpeg.exe's own transcode of
# the same clip: a generated 60-second 720p30 clip with sound, the runner's burn-in job
# (timestamp_job.exe, the program's job code) and a plain ffmpeg.exe re-encode with the job's
# encoder settings, run alternately; then, to show where the job's time goes, ffmpeg.exe alone
# decoding the clip into raw BGR24 frames (what the job's decoder delivers), and 1800 raw frames
# written straight away and through a pipe between two Windows processes (what the job's pipe to
# its encoder carries), and the encoder's side alone (frames through a pipe into ffmpeg.exe
# encoding them, as BGR24 and as YUV 4:2:0, and with no pipe). And the job's floor on this
# platform: ffmpeg.exe decoding the clip into BGR24 frames piped into a second ffmpeg.exe that
# encodes them with the clip's sound, the job's own work without its caption, so the ratio of the
# job to it shows whether the job or Wine's pipe is the limit. Prints the medians and the ratios.
#   PAIRS=3 scripts/bench-windows.sh [ZIP]
# Timings on a machine shared with other work are indicative only.
set -euo pipefail

# shellcheck source=scripts/windows-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-common.sh"

PAIRS="${PAIRS:-3}"
ZIP="${1:-$(find "$ROOT_DIR/build-windows/package" -maxdepth 1 -name '岚栖映记-*-win64.zip' \
    -print -quit 2>/dev/null || true)}"
[ -n "$ZIP" ] && [ -f "$ZIP" ] || { echo "no package: run scripts/package-windows.sh" >&2; exit 1; }
install_packages wine wine64 ffmpeg python3

WORK="$ROOT_DIR/build-windows/bench"
rm -rf "$WORK"
mkdir -p "$WORK"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$ZIP" "$WORK"
APP_DIR="$(find "$WORK" -mindepth 1 -maxdepth 1 -type d -print -quit)"
export WINEPREFIX="$CACHE_DIR/wineprefix-smoke-$(wine --version | tr -c 'A-Za-z0-9.\n-' _)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset FFMPEG FFMPEG_PATH FFMPEG_BIN FFMPEG_HOME
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >"$WORK/wineboot.txt" 2>&1 </dev/null || true
    wineserver --wait
fi
# One Wine server for all runs, so none of them pays for starting it.
wineserver -p

CLIP="$WORK/clip.mp4"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=60 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k "$CLIP" </dev/null
clip="$(wine_path "$CLIP")"
ffmpeg_exe="$APP_DIR/ffmpeg/ffmpeg.exe"
encode=(-c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p)

# Wall time of one command in seconds; its output goes to the log (a file: Wine's console host
# keeps a pipe open).
wall() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >>"$WORK/log.txt" 2>&1 </dev/null || { echo "failed: $*" >&2; tail -n 20 "$WORK/log.txt" >&2; exit 1; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }'
}
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

job=() transcode=() decode=() generated=() piped=() enc_bgr=() enc_yuv=() enc_direct=() floor=()
exe="$(wine_path "$ffmpeg_exe")"
# 1800 raw 720p BGR24 frames (60 s at 30 fps, 5 GB), made and thrown away by ffmpeg.exe: straight
# into NUL, and through a pipe between two Windows processes, as the job hands its frames to its
# encoder.
frames="-hide_banner -loglevel error -f lavfi -i color=c=gray:size=1280x720:rate=30 -frames:v 1800 -f rawvideo -pix_fmt bgr24"
for ((i = 1; i <= PAIRS; i++)); do
    transcode+=("$(wall wine "$ffmpeg_exe" -y -hide_banner -loglevel error -i "$clip" "${encode[@]}" \
        -c:a aac -b:a 192k "$(wine_path "$WORK/transcode.mp4")")")
    job+=("$(cd "$APP_DIR" && wall wine ./timestamp_job.exe --start "2025-08-07 14:01:00" \
        "$clip" "$(wine_path "$WORK/burned.mp4")")")
    decode+=("$(wall wine "$ffmpeg_exe" -y -hide_banner -loglevel error -i "$clip" -an \
        -f rawvideo -pix_fmt bgr24 NUL)")
    generated+=("$(wall wine cmd /c "$exe $frames -y NUL")")
    piped+=("$(wall wine cmd /c "$exe $frames - | $exe -hide_banner -loglevel error -f rawvideo -pix_fmt bgr24 -s 1280x720 -r 30 -i - -f null -")")
    # The job's encoder side alone: raw test frames through a pipe into ffmpeg.exe encoding them
    # with the job's settings, as BGR24 (what the job sends) and as YUV 4:2:0; and with no pipe.
    source_frames="-hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v 1800"
    for fmt in bgr24 yuv420p; do
        t="$(wall wine cmd /c "$exe $source_frames -f rawvideo -pix_fmt $fmt - | $exe -y -hide_banner -loglevel error -f rawvideo -pix_fmt $fmt -s 1280x720 -r 30 -i - ${encode[*]} $(wine_path "$WORK/encoded.mp4")")"
        if [ "$fmt" = bgr24 ]; then enc_bgr+=("$t"); else enc_yuv+=("$t"); fi
    done
    enc_direct+=("$(wall wine "$ffmpeg_exe" -y $source_frames "${encode[@]}" "$(wine_path "$WORK/encoded.mp4")")")
    # The floor: the clip decoded to BGR24 through a pipe into the encoder, which takes the
    # sound from the clip, as the job's encoder does.
    floor+=("$(wall wine cmd /c "$exe -hide_banner -loglevel error -i $clip -an -f rawvideo -pix_fmt bgr24 - | $exe -y -hide_banner -loglevel error -f rawvideo -pix_fmt bgr24 -s 1280x720 -r 30 -i - -i $clip -map 0:v -map 1:a ${encode[*]} -c:a aac -b:a 192k $(wine_path "$WORK/floor.mp4")")")
    echo "  run $i: transcode ${transcode[-1]} s, burn-in job ${job[-1]} s," \
        "decode to raw ${decode[-1]} s, raw frames to NUL ${generated[-1]} s," \
        "through a pipe ${piped[-1]} s, encoder side BGR24 ${enc_bgr[-1]} s," \
        "YUV ${enc_yuv[-1]} s, no pipe ${enc_direct[-1]} s, floor ${floor[-1]} s"
done
t="$(printf '%s\n' "${transcode[@]}" | median)"
j="$(printf '%s\n' "${job[@]}" | median)"
d="$(printf '%s\n' "${decode[@]}" | median)"
g="$(printf '%s\n' "${generated[@]}" | median)"
p="$(printf '%s\n' "${piped[@]}" | median)"
f="$(printf '%s\n' "${floor[@]}" | median)"
echo "60 s 720p30 clip under Wine, medians of $PAIRS ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  ffmpeg.exe transcode                    $t s"
echo "  burn-in job (timestamp_job.exe)         $j s   ratio $(awk -v a="$j" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
echo "  floor: decode | pipe (BGR24) | encode   $f s   job / floor $(awk -v a="$j" -v b="$f" 'BEGIN { printf "%.2f", a / b }')"
echo "  ffmpeg.exe decode to raw BGR24          $d s"
echo "  1800 raw frames (5 GB) to NUL           $g s"
echo "  the same through a Windows pipe         $p s"
echo "  encoder side: BGR24 through a pipe      $(printf '%s\n' "${enc_bgr[@]}" | median) s"
echo "  encoder side: YUV 4:2:0 through a pipe  $(printf '%s\n' "${enc_yuv[@]}" | median) s"
echo "  encoder side: no pipe                   $(printf '%s\n' "${enc_direct[@]}" | median) s"
wineserver -k 2>/dev/null || true
