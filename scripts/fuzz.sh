#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs them for a while.
#   scripts/fuzz.sh NAME [SECONDS] [LIBFUZZER-OPTIONS...]   one target (SECONDS: 60 when not given)
#   scripts/fuzz.sh --all [SECONDS]                           every target in turn, SECONDS each
#   scripts/fuzz.sh --list
# NAME is one of the targets in fuzz/CMakeLists.txt (time_parse, caption, drop_payload,
# user_state, draw_text, flight_log, footage_clock). The build lives in build-fuzz/. A run starts from the seed corpus
# fuzz/corpus/NAME and what earlier runs kept in build-fuzz/corpus/NAME; an input that crashes,
# leaks or fails a check is written to build-fuzz/findings/NAME/ and the script fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

names=$(sed -n 's/^set(VT_FUZZERS \(.*\))$/\1/p' "$ROOT_DIR/fuzz/CMakeLists.txt")
usage() {
    echo "usage: scripts/fuzz.sh NAME|--all [SECONDS] [LIBFUZZER-OPTIONS...]; NAME one of:" $names >&2
    exit 2
}
case "${1:-}" in
    --list) printf '%s\n' $names; exit 0 ;;
    --all) selected=$names ;;
    "") usage ;;
    *) printf '%s\n' $names | grep -qx -- "$1" || usage; selected=$1 ;;
esac
seconds="${2:-60}"
shift $(($# >= 2 ? 2 : 1))
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

ensure_packages
command -v clang++ >/dev/null || { echo "clang++ is needed to build the fuzz targets" >&2; exit 1; }
BUILD_DIR="$ROOT_DIR/build-fuzz"
CONFIGURE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVT_FUZZ=ON)
targets=()
for name in $selected; do targets+=("fuzz_$name"); done
build_project --target "${targets[@]}"

# libFuzzer looks for leaks after each input. The check at exit is left out: it only sees the
# libraries' one-time state let go at teardown (fontconfig's configuration), which cannot be
# matched by a suppression without full stacks, and those would halve the fuzzing speed.
export ASAN_OPTIONS="detect_leaks=1:leak_check_at_exit=0"
export LSAN_OPTIONS="suppressions=$ROOT_DIR/scripts/sanitizer/leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for name in $selected; do
    corpus="$BUILD_DIR/corpus/$name"
    findings="$BUILD_DIR/findings/$name"
    mkdir -p "$corpus" "$findings"
    echo "== fuzz_$name for ${seconds} s"
    # New inputs go to the first folder; the seeds are only read.
    if ! "$BUILD_DIR/bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$@" "$corpus" "$ROOT_DIR/fuzz/corpus/$name"; then
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz findings in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
    exit 1
fi
