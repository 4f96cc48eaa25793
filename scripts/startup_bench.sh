#!/usr/bin/env bash
# Times the start of mv to its mapped main window against a bare Qt window (bench/startup_reference),
# alternating the two, on a private X server with a window manager. Prints each one's median and
# the ratio, and the resident memory of each once idle.
# Needs: Xvfb, openbox, xdotool (Debian packages). Usage: scripts/startup_bench.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-15}
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 & xvfb=$!
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & wm=$!
sleep 1
# A private copy of the program folder (mv keeps its settings there) and a private runtime folder.
cp -r "$BUILD/bin" "$work/bin"
mkdir -m 700 "$work/run"

# Starts a program, waits until a window with the title is mapped; prints seconds and RSS (kB).
time_one() {
  local title=$1; shift
  local start end pid rss
  start=$(date +%s.%N)
  DISPLAY=$display XDG_RUNTIME_DIR=$work/run HOME=$work "$@" >/dev/null 2>&1 & pid=$!
  # xdotool's own --sync waits half a second between looks: look every 5 ms instead.
  until DISPLAY=$display xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s.%N)
  sleep 0.5
  rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$(echo "$end - $start" | bc) $rss"
}

: > "$work/mv.txt"; : > "$work/ref.txt"
for ((i = 0; i < RUNS; i++)); do
  time_one "^Morvelle" "$work/bin/mv" >> "$work/mv.txt"
  time_one "^Startup reference" "$BUILD/bench/startup_reference" >> "$work/ref.txt"
done
median() { sort -n -k"$2" "$1" | awk -v c="$2" '{a[NR]=$c} END {print a[int((NR+1)/2)]}'; }
mvt=$(median "$work/mv.txt" 1); reft=$(median "$work/ref.txt" 1)
mvm=$(median "$work/mv.txt" 2); refm=$(median "$work/ref.txt" 2)
echo "start to mapped window: mv ${mvt} s, bare Qt window ${reft} s, ratio $(echo "scale=2; $mvt / $reft" | bc)"
echo "idle resident memory:   mv ${mvm} kB, bare Qt window ${refm} kB, ratio $(echo "scale=2; $mvm / $refm" | bc)"
