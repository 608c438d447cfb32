#!/usr/bin/env bash
# GL calls and program binds per demo frame on the GPU path: two headless runs traced with apitrace (Debian
# package apitrace), of N and 2N frames; the difference of their counts over N frames is what one frame costs,
# set-up and loading excluded.
#
# Usage: bench/gl/gl_calls_per_frame.sh <d3dmarivo> [N=100] [demo options, e.g. -WIDTH=1024 -HEIGHT=768]
set -euo pipefail
exe=$(realpath "$1")
frames=${2:-100}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
count() {  # frames -> "calls programs" of one traced run
    printf '%d close\n' "$1" > script.txt
    TORLITH_PRESENTER=headless TORLITH_RENDERER=opengl TORLITH_INPUT=script.txt \
        TORLITH_MACHINE="$here/tests/machines/vsync-off.machine" \
        apitrace trace --api=egl -o run.trace "$exe" "$@" > /dev/null 2>&1
    apitrace dump run.trace 2> /dev/null | awk '/^[0-9]+ gl/ {calls++} /^[0-9]+ glUseProgram/ {programs++}
        END {print calls + 0, programs + 0}'
}
read -r calls1 programs1 < <(count "$frames" "$@")
read -r calls2 programs2 < <(count $((2 * frames)) "$@")
awk -v c="$((calls2 - calls1))" -v p="$((programs2 - programs1))" -v n="$frames" \
    'BEGIN {printf "%.1f GL calls and %.1f program binds a frame\n", c / n, p / n}'
