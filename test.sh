#!/usr/bin/env bash
# Builds Кардолия and runs the whole test suite.
#   ./test.sh             the normal build in build/
#   ./test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#   ./test.sh --tsan      the tests that start threads, under ThreadSanitizer, in build-tsan/
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
kardolia_install_missing
if [ "${1:-}" = "--sanitize" ]; then
  kardolia_build_sanitized
  cd "$kardolia_root/build-sanitize"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
  exit
fi
if [ "${1:-}" = "--tsan" ]; then
  kardolia_build_tsan
  cd "$kardolia_root/build-tsan"
  # Any report fails the test; Qt's and the system's own known reports are listed in the file.
  export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$kardolia_root/tools/tsan.supp"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -L threads -j "$(nproc 2>/dev/null || echo 2)"
  exit
fi
kardolia_build tests
cd "$kardolia_root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
