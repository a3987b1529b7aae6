#!/usr/bin/env bash
# Builds Кардолия and runs the whole test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
kardolia_install_missing
kardolia_build
cd "$kardolia_root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
