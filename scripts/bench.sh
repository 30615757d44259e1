#!/usr/bin/env bash
# Builds, then measures the export jobs against plain FFmpeg runs on generated clips:
#   - 1080p30 H.264, ten seconds, with audio;
#   - 4K (3840x2160) HEVC 10-bit 60 fps with B-frames, with audio (FOURK_SECONDS long);
# the burn-in job against a re-encode with the same x264 settings, and the MKV job against a
# stream copy. Runs the pairs alternately (reference, job, reference, job, ...) and prints the
# median of the pairs' ratios and the medians of the times, with what each job read of its
# input (openings, and bytes against the file's size, as the job's own AVIOContexts count
# them), the time from the job's start to its first frame written whole into the encoder's
# pipe, and the program's peak memory (the job's process, the encoder not counted). States the
# machine's cores and load before and after. Then runs the micro-benchmarks.
#   PAIRS=5 FOURK_SECONDS=5 LARGE_GB=0 scripts/bench.sh
# LARGE_GB=4 also makes an input of about that many gigabytes (a high-rate 1080p clip repeated
# by stream copy) and starts a burn-in on it, stopped after three seconds: when its first frame
# reached the encoder and how much of the file had been read by then.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_project

PAIRS="${PAIRS:-5}"
FOURK_SECONDS="${FOURK_SECONDS:-5}"
LARGE_GB="${LARGE_GB:-0}"
BIN="$BUILD_DIR/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

machine() {
    printf 'Machine: %s cores, load average %s (1, 5, 15 min)\n' "$(nproc)" \
        "$(cut -d' ' -f1-3 /proc/loadavg)"
}
machine

HD="$WORK/clip_1080p.mp4"
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k "$HD"

UHD="$WORK/clip_4k.mp4"
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=3840x2160:rate=60:duration=$FOURK_SECONDS" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$FOURK_SECONDS" \
    -c:v libx265 -preset ultrafast -x265-params bframes=4:log-level=error \
    -pix_fmt yuv420p10le -tag:v hvc1 -c:a aac -b:a 192k "$UHD"
printf '4K clip: %s\n' "$(ffprobe -v error -select_streams v:0 -show_entries \
    stream=codec_name,pix_fmt,width,height,r_frame_rate,has_b_frames -of csv=p=0 "$UHD")"

# Wall time of one command in seconds; its output goes to the log.
wall() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >>"$WORK/log.txt" 2>&1 || { echo "failed: $*" >&2; tail -n 20 "$WORK/log.txt" >&2; exit 1; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

# Runs export_bench, keeping its report in $WORK/job.txt; prints "WALL JOB": the process's
# wall time and the job's own time (the job runs inside the long-lived program, so loading
# the program is not part of it).
job_times() {
    local t0 t1
    t0=$(date +%s.%N)
    "$BIN/export_bench" "$@" >"$WORK/job.txt" 2>>"$WORK/log.txt" ||
        { echo "failed: export_bench $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    cat "$WORK/job.txt" >>"$WORK/log.txt"
    awk -v a="$t0" -v b="$t1" -v job="$(awk '/^seconds/ { print $2 }' "$WORK/job.txt")" \
        'BEGIN { printf "%.3f %.3f\n", b - a, job }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# compare NAME "reference command" JOB-ARGS...: alternates reference and job PAIRS times, then
# prints the median of the pairs' ratios (job / reference), the medians of the times, and the
# figures of the job's reports: what it read of its input, its first frame, its peak memory.
compare() {
    local name="$1" ref="$2" ref_times=() job_walls=() job_times_=() ratios=() firsts=() peaks=()
    shift 2
    for ((i = 1; i <= PAIRS; i++)); do
        ref_times+=("$(eval "wall $ref")")
        read -r w j < <(job_times "$@")
        job_walls+=("$w")
        job_times_+=("$j")
        ratios+=("$(ratio "$j" "${ref_times[-1]}")")
        peaks+=("$(awk '/^peak memory/ { print $6 }' "$WORK/job.txt" | tr -d ,)")
        local first
        first=$(awk '/^first frame in the pipe/ { print $7 }' "$WORK/job.txt")
        [ -n "$first" ] && firsts+=("$first")
        printf '  %s pair %d: reference %.2f s, job %.2f s (process %.2f s), ratio %s\n' "$name" \
            "$i" "${ref_times[-1]}" "$j" "$w" "${ratios[-1]}"
    done
    local ref_median job_median wall_median ratio_median peak
    ref_median=$(printf '%s\n' "${ref_times[@]}" | median)
    job_median=$(printf '%s\n' "${job_times_[@]}" | median)
    wall_median=$(printf '%s\n' "${job_walls[@]}" | median)
    ratio_median=$(printf '%s\n' "${ratios[@]}" | median)
    peak=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1)
    printf '%s: job / reference, median of %d pairs: %s (reference median %.2f s, job median %.2f s, whole process %.2f s)\n' \
        "$name" "$PAIRS" "$ratio_median" "$ref_median" "$job_median" "$wall_median"
    printf '  %s: %s\n' "$name" "$(grep '^input opened' "$WORK/job.txt")"
    if [ "${#firsts[@]}" -gt 0 ]; then
        printf '  %s: first frame in the pipe after %s s (median)\n' "$name" \
            "$(printf '%s\n' "${firsts[@]}" | median)"
    fi
    printf '  %s: peak memory of the program %s MB (largest of the runs)\n' "$name" "$peak"
}

reencode() {
    echo "ffmpeg -hide_banner -y -i '$1' -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k '$WORK/plain.mp4'"
}

echo "Burn-in job vs plain re-encode ($PAIRS pairs, 1080p30 H.264, 10 s):"
compare burn-in-1080p "$(reencode "$HD")" "$HD" "$WORK/job.mp4"
sed 's/^/  last run: /' "$WORK/job.txt"

echo "Burn-in job vs plain re-encode ($PAIRS pairs, 4K60 HEVC 10-bit with B-frames, $FOURK_SECONDS s):"
compare burn-in-4k "$(reencode "$UHD")" "$UHD" "$WORK/job.mp4"
sed 's/^/  last run: /' "$WORK/job.txt"

echo "MKV job vs stream copy ($PAIRS pairs, 1080p30; what the job reads comes before its copy):"
compare mkv "ffmpeg -hide_banner -y -i '$HD' -map 0 -c copy '$WORK/copy.mkv'" \
    --mkv "$HD" "$WORK/job.mkv"

if [ "$LARGE_GB" != 0 ]; then
    UNIT="$WORK/unit.mp4"
    LARGE="$WORK/large.mp4"
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
        -c:v libx264 -preset ultrafast -b:v 80M -maxrate 80M -bufsize 80M -pix_fmt yuv420p \
        -c:a aac -b:a 192k "$UNIT"
    unit_bytes=$(stat -c %s "$UNIT")
    loops=$(awk -v want="$LARGE_GB" -v unit="$unit_bytes" 'BEGIN { n = int(want * 1e9 / unit); print (n > 1 ? n - 1 : 0) }')
    ffmpeg -hide_banner -loglevel error -y -stream_loop "$loops" -i "$UNIT" -c copy "$LARGE"
    rm -f "$UNIT"
    printf 'Large input: %s bytes; burn-in stopped after 3 s:\n' "$(stat -c %s "$LARGE")"
    "$BIN/export_bench" --stop-after 3 "$LARGE" "$WORK/large_out.mp4" 2>/dev/null |
        grep -E '^(frames|input opened|first frame|peak memory)' | sed 's/^/  /'
    rm -f "$LARGE" "$WORK/large_out.mp4"
fi

machine
echo "Micro-benchmarks:"
"$BIN/export_micro_bench"
