#!/usr/bin/env bash
# Installs what is missing, builds (release) and starts mv with an optional file.
set -euo pipefail
cd "$(dirname "$0")"
# Caches are shared between checkouts at other paths.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
bash scripts/bootstrap.sh
BUILD=${MV_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" --parallel "$(nproc)" --target mv vardok01 MVParser 2>/dev/null \
  || cmake --build "$BUILD" --parallel "$(nproc)"
exec "$BUILD/bin/mv" "$@"
