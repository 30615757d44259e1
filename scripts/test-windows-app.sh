#!/usr/bin/env bash
# The window's own code on Windows: unpacks the Windows package into a folder with a Chinese
# name and runs the window tests cross-built beside it (tests/app/windows_window_test.cpp,
# built by scripts/package-windows.sh) under a Chinese-locale Wine (ANSI code page 936, as a
# Chinese Windows), with Qt's Windows platform on a virtual X screen and the package's own
# ffmpeg.exe: a quoted Chinese path taken from the input entry,
# "读取拍摄时间", a burn-in and an MKV job through "开始处理" and the window's job code, and the
# per-user font folder.
#   scripts/test-windows-app.sh
# Environment: VT_WINDOWS_CACHE, VT_WINDOWS_DEPS_PREFIX (as scripts/package-windows.sh).
set -euo pipefail

# shellcheck source=scripts/windows-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-common.sh"

start_seconds=$SECONDS
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build-windows-program}"
ZIP="$(find "$ROOT_DIR/build-windows/package" -maxdepth 1 -name '岚栖映记-*-win64.zip' \
    -print -quit 2>/dev/null || true)"
TESTS="$BUILD_DIR/bin/app_window_tests.exe"
[ -n "$ZIP" ] && [ -f "$TESTS" ] || { echo "run scripts/package-windows.sh first" >&2; exit 1; }
PREFIX="${VT_WINDOWS_DEPS_PREFIX:-$("$ROOT_DIR/scripts/windows-deps.sh" --print-prefix)}"

install_packages wine wine64 xvfb xauth fonts-dejavu-core python3 locales

# Wine takes its code page from the locale: zh_CN gives 936, in which a path converted by hand
# from UTF-8 text names a file that is not there.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    step "Making the zh_CN.UTF-8 locale"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
export LANG=zh_CN.UTF-8
unset LC_ALL

WORK="$ROOT_DIR/build-windows/app-tests"
unpack_into_chinese_folder "$ZIP" "$WORK"
# The tests are the program's window with Qt's test library beside it.
cp "$TESTS" "$PREFIX/bin/Qt6Test.dll" "$APP_DIR/"

export WINEPREFIX="$CACHE_DIR/wineprefix-smoke-$(wine --version | tr -c 'A-Za-z0-9.\n-' _)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset FFMPEG FFMPEG_PATH FFMPEG_BIN FFMPEG_HOME
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "Making the Wine prefix"
    wine wineboot --init >"$WORK/wineboot.txt" 2>&1 </dev/null || true
    wineserver --wait
fi
# The clips are made by the package's ffmpeg.exe, which the program also finds on Wine's search
# path; the fonts the tests copy come from this machine.
export WINEPATH
WINEPATH="$(wine_path "$APP_DIR/ffmpeg")"
export VT_TEST_FONT_DIR VT_TEST_FFMPEG_EXE
VT_TEST_FONT_DIR="$(wine_path /usr/share/fonts)"
VT_TEST_FFMPEG_EXE="$(wine_path "$APP_DIR/ffmpeg/ffmpeg.exe")"

step "Wine: app_window_tests.exe"
log="$WORK/app_window_tests.txt"
# Output to a file, never a pipe (Wine's console host keeps a pipe open).
if xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" \
    bash -c 'cd "$1" && timeout 900 wine ./app_window_tests.exe' tests "$APP_DIR" \
    >"$log" 2>&1 </dev/null; then
    status=0
else
    status=$?
fi
wineserver -k 2>/dev/null || true
grep -aE '^ANSI code page|^\[ *(RUN|OK|FAILED|PASSED) *\]|Failure|Expected|Which is|Value of|Actual' \
    "$log" || true
if [ "$status" -eq 0 ] && ! grep -aq '^ANSI code page 936' "$log"; then
    echo "The tests did not run in the Chinese code page 936" >&2
    status=1
fi
echo "window tests under Wine: $((SECONDS - start_seconds)) s"
if [ "$status" -ne 0 ]; then
    echo "The window tests failed under Wine (exit $status; log $log)" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
echo "The window's code passed its tests under Wine."
