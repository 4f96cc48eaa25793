#!/usr/bin/env bash
# Builds the engine, window and production tests with ThreadSanitizer in build-tsan/ and runs
# them. Run it after changing anything that renders, waits for renders or runs jobs.
# MV_TSAN_TESTS: a ctest -R pattern; MV_TSAN_JOBS: parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
BUILD=${MV_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread"
JOBS=${MV_TSAN_JOBS:-$(nproc)}
cmake --build "$BUILD" --parallel "$JOBS"
cd "$BUILD"
# Qt is not built with ThreadSanitizer: its own memory accesses are unseen anyway, and the
# allocations and copies it makes through the sanitizer's hooks (its painting thread pool,
# its event queue) are ordered by locks the sanitizer cannot see, which only gives false
# reports. Only our own code is checked; Qt's mutex and condition calls still count.
# The user-formula compiler is started (fork and exec) while a batch job's worker waits: the
# child only execs, so the sanitizer's refusal of a fork in a process with threads is lifted.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 die_after_fork=0 ${TSAN_OPTIONS:-}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$JOBS" --timeout 900 \
  -R "${MV_TSAN_TESTS:-.}" "$@"
