#!/usr/bin/env bash
# Builds the demo and runs it. Without a display it renders 300 frames headless, writes a capture of the
# last one into the capture folder and reports where it went and the frame rate; with a display it opens
# the demo in a window until the window is closed (F12 writes captures into the folder).
# Usage: ./run.sh [capture folder]    (default: captures/ in this checkout; any name, spaces and '-' too)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
caller=$(pwd)

case "${1:-}" in
  -h | --help)
    sed -n '2,5s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  -*)
    echo "run.sh: $1 looks like an option, not a capture folder (name a folder starting with '-' as ./$1)" >&2
    echo "Usage: ./run.sh [capture folder]; the program's own options: build/release/d3dmarivo --help" >&2
    exit 2
    ;;
esac
if [ $# -gt 1 ]; then
  echo "run.sh: one capture folder at most (run build/release/d3dmarivo for the program's options)" >&2
  exit 2
fi
dir="${1:-$here/captures}"
case "$dir" in /*) ;; *) dir="$caller/$dir" ;; esac
# The demo runs inside the capture folder (its option for the folder cannot take spaces or '-'): files named
# relative to where run.sh was started must still be found.
for var in TORLITH_MACHINE TORLITH_INPUT; do
  value="${!var:-}"
  if [ -n "$value" ] && [ "${value#/}" = "$value" ]; then export "$var=$caller/$value"; fi
done

signalled=""
child=""
# Ctrl-C or a TERM to this script closes the demo through its own close path.
on_signal() {
  signalled=$1
  if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi
}
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM

if ! mkdir -p "$dir" 2>/dev/null || [ ! -d "$dir" ]; then
  echo "run.sh: cannot make the capture folder $dir" >&2
  exit 1
fi
dir=$(cd "$dir" && pwd)

cd "$here"
scripts/install-packages.sh cmake ninja-build g++ libsdl2-dev libpng-dev libstb-dev libepoxy-dev libegl-mesa0 libgl1-mesa-dri
# Tests and benchmarks are built only where their packages are installed (./test.sh installs them): the
# demo needs neither. The build makes everything the install rules name (the demo and the converter).
built=0
configured=$(mktemp)
scripts/build-lock.sh sh -c 'cmake --preset release -DTORLITH_TESTS=AUTO -DTORLITH_BENCH=AUTO >"$1" &&
  cmake --build --preset release --target programs' sh "$configured" || built=$?
# What the install will lack, and why (the configure lines that say so).
grep -E 'torlith-texture is left out|runs headless only|draw with the software rasterizer' "$configured" | sed 's/^-- /run.sh: note: /' >&2 || true
rm -f "$configured"
if [ -n "$signalled" ]; then
  echo "Interrupted (SIG$signalled) while building."
  if [ "$signalled" = INT ]; then exit 130; else exit 143; fi
fi
if [ "$built" -ne 0 ]; then
  echo "run.sh: the build failed (exit code $built); the lines above say why." >&2
  exit "$built"
fi
exe="$here/build/release/d3dmarivo"

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs the demo inside the capture folder with the given options, standard error into the log; sets status.
start_demo() {
  (cd "$dir" && exec "$exe" "$@") 2>"$log" &
  child=$!
}
wait_demo() {
  status=0
  wait "$child" || status=$?
  # A trapped signal interrupts the wait; the demo is still closing.
  while kill -0 "$child" 2>/dev/null; do
    status=0
    wait "$child" || status=$?
  done
  child=""
}
# The program's own lines, without the routine ones of every start.
show_log() {
  grep -v -E '^$|^\*+$|^\*\* Torlith Initialising D3D \*\*$|^Torlith : Loading texture |^D3DTTexture(Upload|ReadBMP) : |^Torlith : 3D Device has ' "$log" || true
}
# The captures the log says were written and that exist, one path a line.
written_captures() {
  awk '/^Torlith : Saving / { name = substr($0, 18); next }
       /^Torlith \*WARNING\* : (Unable to write|Error in)/ { name = "" }
       /^Torlith : Screen capture successful$/ { if (name != "") print name; name = "" }' "$log" |
    while IFS= read -r name; do
      if [ -f "$dir/$name" ]; then echo "$dir/$name"; fi
    done
}
# Says how the demo ended when that was not a clean end, and exits with a code that says so.
report_failure() {
  if [ -n "$signalled" ]; then
    echo "Interrupted (SIG$signalled): the demo was closed before it finished; no frame rate."
    if [ "$signalled" = INT ]; then exit 130; else exit 143; fi
  fi
  [ "$status" -eq 0 ] && return
  case "$status" in
    1) why="it was refused at start-up or showed an error (see the lines above)" ;;
    2) why="a bad TORLITH_* value, machine file or input script (see the lines above)" ;;
    3) why="a capture could not be written" ;;
    *) if [ "$status" -gt 128 ]; then why="killed by signal $((status - 128))"; else why="see the lines above"; fi ;;
  esac
  echo "d3dmarivo ended with exit code $status: $why; no frame rate."
  exit "$status"
}

window=no
if [ "${TORLITH_PRESENTER:-}" = window ] ||
  { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${TORLITH_PRESENTER:-}" != headless ]; }; then
  window=yes
fi

if [ "$window" = yes ]; then
  # A window: the demo runs until it is closed. A display that cannot be reached makes it fall back to
  # headless, where it would render for ever: stop it then and make the headless run below instead.
  start_demo
  fell_back=no
  while kill -0 "$child" 2>/dev/null; do
    if grep -q "running headless" "$log"; then
      fell_back=yes
      kill -TERM "$child" 2>/dev/null || true
      break
    fi
    sleep 0.2
  done
  wait_demo
  show_log
  while IFS= read -r shot; do echo "Capture written: $shot"; done < <(written_captures)
  if [ "$fell_back" = no ] || [ -n "$signalled" ]; then
    report_failure
    echo "The demo was closed."
    exit 0
  fi
  echo "The display could not be reached: rendering headless instead."
  export TORLITH_PRESENTER=headless
fi

frames=300
start=$(date +%s%N)
start_demo -AUTOKILL_TIME=$((frames - 1)) -CAPTURE=$((frames - 1))
wait_demo
end=$(date +%s%N)
show_log
shots=$(written_captures)
if [ -n "$shots" ]; then
  echo "Capture written: $shots"
else
  echo "No capture was written into $dir."
fi
report_failure
rendered=$(sed -n 's/^Torlith AUTOKILL : \([0-9]*\) frames elapsed.*/\1/p' "$log" | tail -n 1)
if [ -z "$rendered" ]; then
  echo "The demo ended before its last frame; no frame rate."
  exit 1
fi
awk -v f="$rendered" -v ns="$((end - start))" \
  'BEGIN { printf "Rendered %d frames in %.2f s: %.1f frames per second\n", f, ns / 1e9, f / (ns / 1e9) }'
