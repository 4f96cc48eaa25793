#!/usr/bin/env bash
# Builds the programs and tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (-DMV_SANITIZE=ON) and runs the whole suite. Any sanitizer report fails the test
# that caused it. Run it after changing a reader of outside bytes or code that works on raw
# memory (packed records, pixel buffers, streams).
# MV_ASAN_TESTS: a ctest -R pattern; MV_ASAN_JOBS: parallel jobs (default: every core);
# MV_ASAN_BUILD_DIR: the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
BUILD=${MV_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_BUILD_BENCH=OFF \
  -DMV_SANITIZE=ON
JOBS=${MV_ASAN_JOBS:-$(nproc)}
cmake --build "$BUILD" --parallel "$JOBS"
cd "$BUILD"
export ASAN_OPTIONS="abort_on_error=0 detect_stack_use_after_return=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$JOBS" --timeout 900 \
  -R "${MV_ASAN_TESTS:-.}" "$@"
