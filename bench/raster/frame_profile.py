#!/usr/bin/env python3
"""Where a frame's instructions go on the software rasterizer: the program's instructions a frame and each
function's own (exclusive) share of them, from two callgrind runs of the demo that differ only in their frame
count (the start-up and the end cancel out in the difference).

Usage: frame_profile.py <callgrind.out of N frames> <callgrind.out of M frames> <M - N> [functions shown, default 25]

The runs, for example at 1024 x 768 (-AUTOKILL_TIME ends the demo after that many frames):
  TORLITH_PRESENTER=headless TORLITH_MACHINE=tests/machines/vsync-off.machine valgrind --tool=callgrind \\
    --callgrind-out-file=ten.out build/release/d3dmarivo -FULLSCREEN -WIDTH=1024 -HEIGHT=768 -BPP=32 \\
    -AUTOKILL_TIME=10                                                    # and thirty.out with -AUTOKILL_TIME=30
  bench/raster/frame_profile.py ten.out thirty.out 20

Functions are told apart by name alone (the files their inlined code came from are merged), so a shader's
figure holds everything inlined into it.
"""
import collections
import re
import subprocess
import sys


def own_costs(path):
    """Exclusive instruction counts per function name, and the run's total."""
    out = subprocess.run(
        ["callgrind_annotate", "--threshold=100", "--inclusive=no", "--tree=none", "--auto=no", path],
        capture_output=True, text=True, check=True).stdout
    costs, total = collections.Counter(), 0
    for line in out.splitlines():
        m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(.*)$", line)
        if not m:
            continue
        count, rest = int(m.group(1).replace(",", "")), m.group(2)
        if rest.startswith("PROGRAM TOTALS"):
            total = count
            continue
        # "file:function [object]": the function, without its file and object
        rest = re.sub(r"\s*\[[^\]]*\]$", "", rest)
        name = rest.split(":", 1)[1] if ":" in rest and not rest.startswith("???") else rest
        costs[name] += count
    return costs, total


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    (fewer, fewer_total), (more, more_total) = own_costs(sys.argv[1]), own_costs(sys.argv[2])
    frames = float(sys.argv[3])
    shown = int(sys.argv[4]) if len(sys.argv) == 5 else 25
    if frames <= 0:
        sys.exit("the frame difference must be positive")
    per_frame = (more_total - fewer_total) / frames
    print(f"{per_frame / 1e6:.2f} M instructions a frame")
    rows = sorted(((more[k] - fewer.get(k, 0)) / frames, k) for k in more)
    for cost, name in reversed(rows[-shown:]):
        print(f"{cost / 1e6:8.3f} M {100 * cost / per_frame:5.1f} %  {name[:140]}")


if __name__ == "__main__":
    main()
