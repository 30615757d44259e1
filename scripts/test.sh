#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
#   scripts/test.sh [--sanitize | --tsan] [CTEST-ARGUMENTS...]
# --sanitize builds in build-sanitize/ with AddressSanitizer (leak checking on) and
# UndefinedBehaviorSanitizer and runs the same suite there; any finding fails the test that
# met it.
# --tsan builds in build-tsan/ with ThreadSanitizer and runs the suites whose code starts
# threads (the child process, FFmpeg, the jobs, the decoders, the window, the runner); any
# report fails the test that met it.
set -euo pipefail
sanitize=0
tsan=0
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=1
    shift
elif [ "${1:-}" = "--tsan" ]; then
    tsan=1
    shift
fi
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ "$sanitize" = 1 ]; then
    BUILD_DIR="$ROOT_DIR/build-sanitize"
    CONFIGURE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=ON)
    # Exported before the build too: listing the tests runs the test programs. Full stacks at
    # each allocation let a suppression name the library call a leak comes from.
    export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:check_initialization_order=1:strict_init_order=1"
    export LSAN_OPTIONS="suppressions=$ROOT_DIR/scripts/sanitizer/leaks.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
if [ "$tsan" = 1 ]; then
    BUILD_DIR="$ROOT_DIR/build-tsan"
    CONFIGURE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_TSAN=ON)
    # A report makes the process exit with 66 at its end, which fails its test; the
    # suppressions name only libraries outside the project, each with its reason.
    export TSAN_OPTIONS="suppressions=$ROOT_DIR/scripts/sanitizer/threads.supp:exitcode=66:second_deadlock_stack=1:history_size=4"
fi
ensure_packages
build_project
cd "$BUILD_DIR"
exec ctest --output-on-failure --parallel "$JOBS" "$@"
