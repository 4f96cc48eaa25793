#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: only missing packages are installed. Works as root or through sudo.
# A script that needs more than the default build names its extra packages as arguments
# (scripts/clang-tests.sh: clang).
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libxcb1-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  fp-compiler fp-units-rtl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xauth fonts-dejavu-core shared-mime-info
  qt6-svg-dev libqt6svg6 adwaita-icon-theme
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
