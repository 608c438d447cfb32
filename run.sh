#!/usr/bin/env bash
# Builds the demo and runs it. Without a display it renders a few hundred frames headless, writes a
# capture and reports where it went and the frame rate; with one it opens the demo in a window until the
# window is closed. Usage: ./run.sh [capture folder]
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh cmake ninja-build g++ libsdl2-dev
cmake --preset release >/dev/null
cmake --build --preset release --target d3dmarivo

dir="${1:-captures}"
mkdir -p "$dir"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${TORLITH_PRESENTER:-}" != "headless" ]; then
  # A window: the demo runs until it is closed; F12 writes its captures into the folder.
  exec ./build/release/d3dmarivo "-CAPTURE_DIR=$dir"
fi

frames=300
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s%N)
status=0
TORLITH_PRESENTER=headless ./build/release/d3dmarivo -AUTOKILL_TIME=$((frames - 1)) -CAPTURE=$((frames - 1)) \
  "-CAPTURE_DIR=$dir" 2>"$log" || status=$?
end=$(date +%s%N)
grep -E "AUTOKILL|Saving|Screen capture|ERROR" "$log" || true
saved=$(sed -n 's/^Torlith : Saving \(.*\)$/\1/p' "$log" | tail -n 1)
if [ -n "$saved" ]; then
  echo "Capture written: $(cd "$dir" && pwd)/${saved##*\\}"
else
  echo "No capture was written; the log is above."
fi
awk -v f="$frames" -v ns="$((end - start))" 'BEGIN { printf "Rendered %d frames in %.2f s: %.1f frames per second\n", f, ns / 1e9, f / (ns / 1e9) }'
exit $status
