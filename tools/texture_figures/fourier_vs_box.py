#!/usr/bin/env python3
"""Makes docs/fourier_vs_box.png for the README: one mipmap level of a zone plate (rings whose frequency
rises towards the edge) made by the 2 x 2 box filter and by Fourier filtering with torlith-texture.

Usage: tools/texture_figures/fourier_vs_box.py [build folder, default build/release]
Needs Pillow. Look at the result before committing it.
"""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIDE, LEVEL, ZOOM = 512, 2, 3


def zone_plate(path):
    # Rings of local frequency k * r / (2 pi) cycles per pixel, 0.45 at the rim of the disc; outside it
    # the picture fades to grey so that nothing lies beyond the sampling rate.
    rim = SIDE / 2 - 8
    k = 2 * math.pi * 0.45 / rim
    image = Image.new("RGB", (SIDE, SIDE))
    pixels = image.load()
    for y in range(SIDE):
        for x in range(SIDE):
            r = math.hypot(x - SIDE / 2 + 0.5, y - SIDE / 2 + 0.5)
            fade = min(1.0, max(0.0, (rim + 6 - r) / 6))
            v = int(round(127.5 + 127.5 * fade * math.cos(k * r * r / 2)))
            pixels[x, y] = (v, v, v)
    image.save(path)


def level(tool, source, method, work):
    out = os.path.join(work, method)
    # The values filtered as stored (--linear), so the figure shows the filters alone; the Fourier panel is the
    # sharp cut-off (order 0) its caption names, not the converter's default order.
    order = ["--fourier-order", "0"] if method == "fourier" else []
    subprocess.run([tool, "-f", "8888", "-m", method, "--linear"] + order + ["--preview", "-o", out, source],
                   check=True, stdout=subprocess.DEVNULL)
    name = os.path.splitext(os.path.basename(source))[0]
    return Image.open(os.path.join(out, "%s.level%d.png" % (name, LEVEL))).convert("RGB")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    tool = os.path.join(build, "apps", "texture", "torlith-texture")
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "zone_plate.png")
        zone_plate(source)
        panels = [("2 x 2 box, level %d" % LEVEL, level(tool, source, "box2", work)),
                  ("Fourier, order 0 (ideal low-pass), level %d" % LEVEL, level(tool, source, "fourier", work))]
    side = (SIDE >> LEVEL) * ZOOM
    gap, caption = 16, 24
    figure = Image.new("RGB", (2 * side + 3 * gap, side + caption + 2 * gap), (255, 255, 255))
    draw = ImageDraw.Draw(figure)
    for i, (title, panel) in enumerate(panels):
        x = gap + i * (side + gap)
        figure.paste(panel.resize((side, side), Image.NEAREST), (x, gap + caption))
        draw.text((x, gap), title, fill=(0, 0, 0))
    out = os.path.join(ROOT, "docs", "fourier_vs_box.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    figure.save(out, optimize=True)
    print("wrote " + out)


if __name__ == "__main__":
    main()
