#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_project
cd "$BUILD_DIR"
exec ctest --output-on-failure --parallel "$(nproc)" "$@"
