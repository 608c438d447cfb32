"""The reflection picture: sky with clouds above a bright horizon and the ground below.

It is looked up with the view-space normal (top row: normals pointing up, bottom row: pointing down) and
slides sideways as the wheel travels, so it wraps seamlessly left to right.
"""

from image_io import Picture
from noise import fbm, mix, smoothstep

SIZE = 256
HORIZON = 0.52


def sky_colour(u, v):
    """v from 0 (straight up) to HORIZON."""
    t = v / HORIZON
    zenith = (0.10, 0.26, 0.58)
    mid = (0.34, 0.55, 0.84)
    haze = (0.80, 0.87, 0.95)
    base = mix(zenith, mid, smoothstep(0.0, 0.55, t))
    base = mix(base, haze, smoothstep(0.55, 1.0, t) ** 1.5)
    # Clouds: billowy fbm, squashed towards the horizon, brightest on their tops.
    squash = 1.0 + 2.5 * t
    n = fbm(u, v * squash, 4, 3, 501, 6, 0.55)
    cover = smoothstep(0.50, 0.72, n) * (1.0 - smoothstep(0.85, 1.0, t))
    shade = fbm(u, v * squash + 0.03, 4, 3, 501, 6, 0.55)
    lit = 0.80 + 0.20 * smoothstep(0.3, 0.7, n - shade + 0.5)
    cloud = (0.97 * lit, 0.97 * lit, 0.99 * lit)
    return mix(base, cloud, cover)


def ground_colour(u, v):
    """v from HORIZON to 1 (straight down)."""
    t = (v - HORIZON) / (1.0 - HORIZON)
    far = (0.52, 0.50, 0.45)
    near = (0.20, 0.18, 0.16)
    base = mix(far, near, smoothstep(0.0, 1.0, t) ** 0.7)
    # Paving seen at a glance: streaks that widen towards the viewer.
    streak = fbm(u, t * t * 2.0, 16, 4, 601, 4)
    base = tuple(c * (0.85 + 0.3 * streak) for c in base)
    # A band of distant trees and hills just under the horizon.
    hills = fbm(u, 0.0, 6, 1, 602, 4)
    treeline = 1.0 - smoothstep(0.0, 0.05 + 0.08 * hills, t)
    return mix(base, (0.22, 0.28, 0.20), 0.75 * treeline)


def make_reflection():
    picture = Picture(SIZE, SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            u, v = (x + 0.5) / SIZE, (y + 0.5) / SIZE
            ridge = HORIZON - (0.018 + 0.05 * fbm(u, 0.0, 5, 1, 603, 5))
            if v < ridge:
                colour = sky_colour(u, v)
            elif v < HORIZON:
                # Hazy hills on the skyline, bluer with distance.
                depth = (v - ridge) / (HORIZON - ridge)
                colour = mix((0.46, 0.56, 0.62), (0.30, 0.38, 0.34), depth)
            else:
                colour = ground_colour(u, v)
            # A bright rim of light along the horizon, what gives chrome its edge.
            glow = 0.35 * (1.0 - smoothstep(0.0, 0.03, abs(v - HORIZON)))
            colour = tuple(min(1.0, c + glow) for c in colour)
            picture.set(x, y, colour)
    return picture
