#!/usr/bin/env python3
"""Generates the scene's eight pictures and the program icon as 24-bit BMPs in resources/, and the
desktop icon as packaging/d3dmarivo.png.

    python3 tools/picture_gen/picture_gen.py [repository root] [--preview DIR]

Everything is computed from fixed seeds with the standard library only, so a rerun reproduces the
committed files byte for byte. --preview also writes enlarged PNGs to look at.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from image_io import Picture, write_bmp, write_png  # noqa: E402
from noise import mix, smoothstep  # noqa: E402
import logo  # noqa: E402
import paving  # noqa: E402
import sky  # noqa: E402
import tread  # noqa: E402


def grey(value):
    return (value, value, value)


def make_environment_map():
    """BMP_ENVMAP: a soft lit sphere in blue-grey (kept for completeness; the scene draws with the second)."""
    picture = Picture(16, 16)
    for y in range(16):
        for x in range(16):
            nx, ny = (x + 0.5) / 8.0 - 1.0, 1.0 - (y + 0.5) / 8.0
            r2 = nx * nx + ny * ny
            if r2 > 1.0:  # past the sphere's silhouette: its edge
                nx, ny, r2 = nx / math.sqrt(r2), ny / math.sqrt(r2), 1.0
            nz = math.sqrt(max(0.0, 1.0 - r2))
            light = max(0.0, (-0.5 * nx + 0.6 * ny + 0.62 * nz))
            base = mix((0.20, 0.24, 0.32), (0.62, 0.68, 0.78), light)
            spot = smoothstep(0.75, 1.0, light) * 0.35
            picture.set(x, y, tuple(min(1.0, c + spot) for c in base))
    return picture


def make_environment_map2():
    """BMP_ENVMAP2: a grey field with a bright highlight in the top-left corner, where the light comes from.

    The field falls off gently away from the highlight so that the bump maps' small shifts of the lookup
    show as light and shade everywhere, not only near the highlight. It is periodic, because the ground
    repeats it several times and the shifted lookups wrap at the borders.
    """
    picture = Picture(16, 16)
    for y in range(16):
        for x in range(16):
            dx = min(abs(x - 1.5), 16 - abs(x - 1.5))
            dy = min(abs(y - 1.5), 16 - abs(y - 1.5))
            d2 = dx * dx + dy * dy
            wave = math.cos(2.0 * math.pi * (x - 1.5) / 16.0) + math.cos(2.0 * math.pi * (y - 1.5) / 16.0)
            field = 0.50 + 0.065 * wave
            highlight = 0.40 * math.exp(-d2 / (2.0 * 1.9 * 1.9))
            value = min(1.0, field + highlight)
            picture.set(x, y, (value, value, min(1.0, value * 1.02)))
    return picture


def make_icon(size=32):
    """The program icon: a wheel on a dark blue tile, supersampled for smooth edges. The window's icon is
    32 x 32; the desktop's (packaging/d3dmarivo.png) is the same drawing at a larger size."""
    picture = Picture(size, size)
    samples = 4
    unit = size / 32.0
    for y in range(size):
        for x in range(size):
            total = [0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    px = (x + (sx + 0.5) / samples) / unit - 16.0
                    py = (y + (sy + 0.5) / samples) / unit - 16.0
                    colour = icon_colour(px, py)
                    for c in range(3):
                        total[c] += colour[c]
            picture.set(x, y, tuple(t / (samples * samples) for t in total))
    return picture


def icon_colour(px, py):
    r = math.hypot(px, py)
    corner = max(abs(px), abs(py))
    background = mix((0.10, 0.18, 0.38), (0.04, 0.07, 0.18), (py + 16.0) / 32.0)
    if corner > 15.6:
        return (0.02, 0.03, 0.08)
    if r > 14.5:
        return background
    angle = math.atan2(py, px)
    if r > 10.0:  # tyre with tread notches
        notch = 0.5 + 0.5 * math.cos(angle * 16.0)
        shade = 0.16 + 0.10 * (1.0 - (py + 14.0) / 28.0) + (0.05 * notch if r > 13.0 else 0.0)
        return grey(shade)
    if r > 9.0:  # rim lip
        return grey(0.85 - 0.25 * (py + 10.0) / 20.0)
    if r > 4.2:  # dished face with five openings
        hole = 0.5 + 0.5 * math.cos(angle * 5.0)
        if hole > 0.75 and 5.3 < r < 8.0:
            return (0.08, 0.08, 0.10)
        return mix((0.86, 0.88, 0.92), (0.45, 0.48, 0.55), (py + 9.0) / 18.0 * 0.8 + (9.0 - r) / 30.0)
    spot = math.exp(-((px + 1.3) ** 2 + (py + 1.3) ** 2) / 3.0)
    return mix((0.55, 0.58, 0.66), (1.0, 1.0, 1.0), spot)


def main():
    args = sys.argv[1:]
    preview = None
    if "--preview" in args:
        k = args.index("--preview")
        preview = args[k + 1]
        del args[k:k + 2]
    only = None
    if "--only" in args:
        k = args.index("--only")
        only = args[k + 1].split(",")
        del args[k:k + 2]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    makers = build_all_lazy()
    for name, maker in makers.items():
        if only and name not in only:
            continue
        picture = maker()
        write_bmp(os.path.join(root, "resources", name + ".bmp"), picture)
        if preview:
            os.makedirs(preview, exist_ok=True)
            scale = max(1, 512 // picture.width)
            write_png(os.path.join(preview, name + ".png"), picture, scale)
    if not only or "icon" in only:
        write_png(os.path.join(root, "packaging", "d3dmarivo.png"), make_icon(128))


def build_all_lazy():
    return {
        "BMP_TIRE": tread.make_tyre_texture,
        "BMP_TIREBUMP": tread.make_tyre_bump,
        "BMP_GROUND": paving.make_ground_texture,
        "BMP_GROUNDBUMP": paving.make_ground_bump,
        "BMP_REFLECT": sky.make_reflection,
        "BMP_LOGO": logo.make_logo,
        "BMP_ENVMAP": make_environment_map,
        "BMP_ENVMAP2": make_environment_map2,
        "icon": make_icon,
    }


if __name__ == "__main__":
    main()
