#!/usr/bin/env bash
# Builds everything with clang in build-clang/ and runs the tests there. The kernels, filters
# and colour functions must give the same results under both compilers (they depend on how a
# compiler treats floating-point flags). A second whole build does not fit CI's time budget:
# run it after changing anything in kernels/ or the build flags.
# MV_CLANG_TESTS: a ctest -R pattern; MV_CLANG_JOBS: parallel jobs (default: every core);
# MV_CLANG_BUILD_DIR: the build folder. A folder configured before keeps its compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh clang
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
BUILD=${MV_CLANG_BUILD_DIR:-build-clang}
COMPILERS=()
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  COMPILERS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${COMPILERS[@]}"
if ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$BUILD/CMakeCache.txt"; then
  echo "clang-tests: $BUILD was configured with another compiler" >&2
  exit 1
fi
JOBS=${MV_CLANG_JOBS:-$(nproc)}
cmake --build "$BUILD" --parallel "$JOBS"
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$JOBS" --timeout 300 \
  -R "${MV_CLANG_TESTS:-.}" "$@"
