#!/usr/bin/env bash
# Whole-program figures of torlith-texture (not run by the tests):
#   1. a 2048 x 2048 picture to DXT1 with a full Fourier mipmap chain, careful and fast DXT;
#   2. a batch of 64 pictures of 512 x 512 to DXT1 with box mipmaps (fast DXT, asked for) on
#      one and on two processes.
# Usage: bench/texture_tool/tool_bench.sh [build folder, default build/release] [repetitions, default 3]
# Each figure is the best wall-clock time of the repetitions, with the CPU time of that run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
reps="${2:-3}"
tool="$build/apps/texture/torlith-texture"
[ -x "$tool" ] || { echo "no converter at $tool (cmake --build --preset release --target torlith-texture)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Inputs: the scene pictures tiled into larger ones, so every block holds detail (a resampled picture
# would be smooth), written as 24-bit BMP files.
tile() {  # tile NAME SIDE OUT.bmp
    python3 - "$root/resources/$1.bmp" "$2" "$3" <<'PY'
import struct, sys
source, side, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(source, "rb").read()
offset, width, height = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from("<ii", data, 18)
stride = (3 * width + 3) & ~3
rows = [data[offset + y * stride: offset + y * stride + 3 * width] for y in range(height)]
line = lambda y: (rows[y % height] * (side // width + 1))[:3 * side]
body = b"".join(line(y) for y in range(side))
header = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(body), 2835, 2835, 0, 0)
open(out, "wb").write(header + info + body)
PY
}
tile BMP_GROUND 2048 "$work/big.bmp"
mkdir -p "$work/batch"
i=0
for name in BMP_TIRE BMP_TIREBUMP BMP_GROUND BMP_GROUNDBUMP BMP_REFLECT BMP_LOGO BMP_ENVMAP BMP_ENVMAP2; do
    tile "$name" 512 "$work/$name.bmp"
    for copy in 0 1 2 3 4 5 6 7; do cp "$work/$name.bmp" "$work/batch/$(printf 'picture%02d' $i).bmp"; i=$((i + 1)); done
done

# best LABEL COMMAND...: runs the command $reps times, prints the best wall time and that run's CPU time.
best() {
    local label="$1" bestWall="" bestCpu=""
    shift
    for _ in $(seq "$reps"); do
        rm -rf "$work/out"
        local start end cpu0 cpu1
        cpu0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        cpu1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
        local wall=$(((end - start) / 1000000))
        local cpu=$(((cpu1 - cpu0) * 1000 / $(getconf CLK_TCK)))
        if [ -z "$bestWall" ] || [ "$wall" -lt "$bestWall" ]; then bestWall=$wall bestCpu=$cpu; fi
    done
    printf '%-58s %7d ms wall %7d ms CPU\n' "$label" "$bestWall" "$bestCpu"
}

echo "torlith-texture on $(nproc) processors, best of $reps"
best "2048 x 2048 to DXT1, Fourier chain, careful DXT" "$tool" -f DXT1 -m fourier -o "$work/out" "$work/big.bmp"
best "2048 x 2048 to DXT1, Fourier chain, fast DXT" "$tool" -f DXT1 -m fourier --dxt fast -o "$work/out" "$work/big.bmp"
best "64 pictures 512 x 512 to DXT1, box chain, 1 process" "$tool" -f DXT1 -m box2 --dxt fast -j 1 -o "$work/out" "$work"/batch/*.bmp
best "64 pictures 512 x 512 to DXT1, box chain, 2 processes" "$tool" -f DXT1 -m box2 --dxt fast -j 2 -o "$work/out" "$work"/batch/*.bmp
