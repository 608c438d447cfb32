"""The hub's logo height map: light shapes on black, embossed by the bump mapping.

A star in a ring on the raised cap, the name TORLITH following the ring of the hub's face above, and a
row of studs below. Shapes are distance fields with soft shoulders, so the embossing shows smooth edges.
"""

import math

from image_io import Picture
from noise import smoothstep

SIZE = 256
NAME = "TORLITH"

# Stroke letters in a unit box (x right, y up), as line segments.
_O = [(math.cos(2 * math.pi * k / 16) * 0.42 + 0.5, math.sin(2 * math.pi * k / 16) * 0.5 + 0.5) for k in range(17)]
LETTERS = {
    "T": [((0.0, 1.0), (1.0, 1.0)), ((0.5, 1.0), (0.5, 0.0))],
    "O": [(_O[k], _O[k + 1]) for k in range(16)],
    "R": [((0.1, 0.0), (0.1, 1.0)), ((0.1, 1.0), (0.62, 1.0)), ((0.62, 1.0), (0.86, 0.88)), ((0.86, 0.88), (0.86, 0.64)),
          ((0.86, 0.64), (0.62, 0.52)), ((0.62, 0.52), (0.1, 0.52)), ((0.5, 0.52), (0.9, 0.0))],
    "L": [((0.15, 1.0), (0.15, 0.0)), ((0.15, 0.0), (0.85, 0.0))],
    "I": [((0.5, 0.0), (0.5, 1.0)), ((0.3, 1.0), (0.7, 1.0)), ((0.3, 0.0), (0.7, 0.0))],
    "H": [((0.1, 0.0), (0.1, 1.0)), ((0.9, 0.0), (0.9, 1.0)), ((0.1, 0.5), (0.9, 0.5))],
}


def segment_distance(p, a, b):
    ax, ay = p[0] - a[0], p[1] - a[1]
    bx, by = b[0] - a[0], b[1] - a[1]
    length2 = bx * bx + by * by
    t = 0.0 if length2 == 0.0 else max(0.0, min(1.0, (ax * bx + ay * by) / length2))
    return math.hypot(ax - bx * t, ay - by * t)


def star_distance(x, y, outer, inner, points=5):
    """Signed distance (negative inside) to a star polygon centred on the origin, one point up."""
    vertices = []
    for k in range(2 * points):
        angle = math.pi / 2 + math.pi * k / points
        radius = outer if k % 2 == 0 else inner
        vertices.append((radius * math.cos(angle), radius * math.sin(angle)))
    distance = min(segment_distance((x, y), vertices[k], vertices[(k + 1) % len(vertices)])
                   for k in range(len(vertices)))
    # Inside test by crossing number.
    inside = False
    for k in range(len(vertices)):
        (x1, y1), (x2, y2) = vertices[k], vertices[(k + 1) % len(vertices)]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return -distance if inside else distance


def name_distance(r, angle):
    """Distance (in picture units of the half size) to the strokes of the name set on an arc above."""
    band_inner, band_outer = 0.66, 0.86
    spread = math.radians(118.0)          # arc taken by the whole name
    step = spread / len(NAME)
    # Angle measured clockwise from straight up, letters left to right.
    from_top = math.atan2(math.cos(angle), math.sin(angle))  # 0 at the top, positive to the right
    best = 1e9
    for k, letter in enumerate(NAME):
        centre = -spread / 2 + step * (k + 0.5)
        local_angle = from_top - centre
        if abs(local_angle) > step:
            continue
        lx = 0.5 + local_angle * r / (step * (band_inner + band_outer) / 2 * 0.78)
        ly = (r - band_inner) / (band_outer - band_inner)
        height = band_outer - band_inner
        for a, b in LETTERS[letter]:
            d = segment_distance((lx, ly), a, b)
            best = min(best, d * height)
    return best


def logo_height(x, y):
    """x, y in -1 ... 1 (y up)."""
    r = math.hypot(x, y)
    angle = math.atan2(y, x)
    value = 0.0
    # The outer ring at the edge of the hub's face and the ring round the cap.
    value = max(value, 1.0 - smoothstep(0.012, 0.035, abs(r - 0.93)))
    value = max(value, 1.0 - smoothstep(0.018, 0.045, abs(r - 0.58)))
    # The star on the cap, with a lower plateau round it.
    star = star_distance(x, y - 0.01, 0.44, 0.19)
    value = max(value, 1.0 - smoothstep(-0.02, 0.03, star))
    value = max(value, 0.35 * (1.0 - smoothstep(0.015, 0.04, abs(r - 0.50))))
    # The name along the top of the face.
    if y > -0.2:
        value = max(value, 1.0 - smoothstep(0.028, 0.052, name_distance(r, angle)))
    # Studs along the bottom of the face.
    for k in range(7):
        a = math.radians(-90.0 + (k - 3) * 14.0)
        sx, sy = 0.76 * math.cos(a), 0.76 * math.sin(a)
        d = math.hypot(x - sx, y - sy)
        value = max(value, 1.0 - smoothstep(0.03, 0.06, d))
    return value


def make_logo():
    picture = Picture(SIZE, SIZE)
    samples = 2
    for py in range(SIZE):
        for px in range(SIZE):
            total = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / SIZE * 2.0 - 1.0
                    y = 1.0 - (py + (sy + 0.5) / samples) / SIZE * 2.0
                    total += logo_height(x, y)
            v = 0.92 * total / (samples * samples)
            picture.set(px, py, (v, v, v))
    return picture
