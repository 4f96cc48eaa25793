#!/usr/bin/env bash
# Draws docs/pictograms.png: every pictogram at 16, 24 and 32 px on a light and on a dark ground.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -fPIC scripts/pictogram_sheet.cpp -o "$out/sheet" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$out/sheet" app/pictograms docs/pictograms.png
