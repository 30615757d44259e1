#!/usr/bin/env bash
# Builds, then measures the export jobs against plain FFmpeg runs on a generated 1080p30
# ten-second clip with audio: the burn-in job against a re-encode with the same settings, and
# the MKV job against a stream copy. Runs the pairs alternately and prints the ratio of the
# medians. Then runs the micro-benchmarks.
#   PAIRS=5 scripts/bench.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_project

PAIRS="${PAIRS:-3}"
BIN="$BUILD_DIR/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

IN="$WORK/clip.mp4"
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k "$IN"

# Wall time of one command in seconds; its output goes to the log.
wall() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >>"$WORK/log.txt" 2>&1 || { echo "failed: $*" >&2; tail -n 20 "$WORK/log.txt" >&2; exit 1; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

# Runs export_bench; prints "WALL JOB": the process's wall time and the job's own time (the job
# runs inside the long-lived program, so loading the program is not part of it).
job_times() {
    local t0 t1 out
    t0=$(date +%s.%N)
    out=$("$BIN/export_bench" "$@" 2>>"$WORK/log.txt") || { echo "failed: export_bench $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    echo "$out" >>"$WORK/log.txt"
    awk -v a="$t0" -v b="$t1" -v job="$(echo "$out" | awk '/^seconds/ { print $2 }')" \
        'BEGIN { printf "%.3f %.3f\n", b - a, job }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# compare NAME "reference command" JOB-ARGS...: alternates reference and job, then prints the
# medians and the ratios of the job's own time and of the whole benchmark process.
compare() {
    local name="$1" ref="$2" ref_times=() job_walls=() job_times_=()
    shift 2
    for ((i = 1; i <= PAIRS; i++)); do
        ref_times+=("$(eval "wall $ref")")
        read -r w j < <(job_times "$@")
        job_walls+=("$w")
        job_times_+=("$j")
        printf '  %s pair %d: reference %.2f s, job %.2f s (process %.2f s)\n' "$name" "$i" \
            "${ref_times[-1]}" "$j" "$w"
    done
    local ref_median job_median wall_median
    ref_median=$(printf '%s\n' "${ref_times[@]}" | median)
    job_median=$(printf '%s\n' "${job_times_[@]}" | median)
    wall_median=$(printf '%s\n' "${job_walls[@]}" | median)
    printf '%s: reference median %.2f s, job median %.2f s, ratio %s (whole process %.2f s, ratio %s)\n' \
        "$name" "$ref_median" "$job_median" "$(ratio "$job_median" "$ref_median")" \
        "$wall_median" "$(ratio "$wall_median" "$ref_median")"
}

echo "Burn-in job vs plain re-encode ($PAIRS pairs, 1080p30, 10 s):"
compare burn-in \
    "ffmpeg -hide_banner -y -i '$IN' -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k '$WORK/plain.mp4'" \
    "$IN" "$WORK/job.mp4"
"$BIN/export_bench" "$IN" "$WORK/job.mp4" 2>/dev/null | sed 's/^/  last run: /'

echo "MKV job vs stream copy ($PAIRS pairs):"
compare mkv "ffmpeg -hide_banner -y -i '$IN' -map 0 -c copy '$WORK/copy.mkv'" \
    --mkv "$IN" "$WORK/job.mkv"

echo "Micro-benchmarks:"
"$BIN/export_micro_bench"
