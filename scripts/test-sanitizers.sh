#!/usr/bin/env bash
# Builds the program and every test (the window's widget tests too, run on
# the offscreen platform) with AddressSanitizer and UndefinedBehaviorSanitizer
# (every finding is fatal) and runs them through CTest. Options given in
# KALDREN_CMAKE_ARGS (CI's -DKALDREN_WERROR=ON) apply here as well.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KALDREN_CMAKE_ARGS="-DKALDREN_SANITIZE=ON -DKALDREN_BUILD_GUI=ON -DKALDREN_BUILD_BENCH=OFF ${KALDREN_CMAKE_ARGS:-}" \
  "$ROOT/scripts/setup.sh" "$ROOT/build-asan"
cd "$ROOT/build-asan"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec ctest --output-on-failure --parallel 2 --timeout 900 "$@"
