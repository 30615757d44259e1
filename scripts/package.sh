#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package with CPack. Prints the
# package's path; install it with `sudo apt install ./<file>.deb`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_project
OUT_DIR="${OUT_DIR:-$BUILD_DIR/package}"
cpack -G DEB -B "$OUT_DIR" --config "$BUILD_DIR/CPackConfig.cmake" >&2
ls "$OUT_DIR"/*.deb
