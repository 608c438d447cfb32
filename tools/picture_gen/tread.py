"""The tyre's tread: one pattern evaluated for the colour picture (128 x 128) and its height map (256 x 256).

The picture is wrapped eight times round the tyre (u), and the tyre's profile runs down it (v): the front
sidewall from its bead at row 0.123 to the shoulder at 0.312, the tread to 0.700, the rear sidewall to
the bead at 0.877. Distances are worked out in model units so that grooves keep their width both ways.
"""

import math

from image_io import Picture
from logo import LETTERS, segment_distance
from noise import fbm, mix, smoothstep

FRONT_BEAD = 0.123
SHOULDER_A = 0.3122
SHOULDER_B = 0.6998
REAR_BEAD = 0.877

AROUND = 2.0 * math.pi * 83.1 / 8.0   # model units across one repeat of the picture
ACROSS = 16.0                          # model units across the tread
PITCHES = 6
PITCH = AROUND / PITCHES
SLANT = 0.55


def lateral_distance(x_units, t_units):
    """Distance to the nearest slanted lateral groove centre line (a chevron, staggered halves)."""
    centre = ACROSS / 2.0
    if t_units < centre:
        offset = SLANT * (centre - t_units)
    else:
        offset = PITCH / 2.0 + SLANT * (t_units - centre)
    d = (x_units - offset) % PITCH
    d = min(d, PITCH - d)
    return d / math.sqrt(1.0 + SLANT * SLANT)


def sipe_distance(x_units, t_units):
    """The thin cut in the middle of each block, parallel to the grooves."""
    return lateral_distance(x_units + PITCH / 2.0, t_units)


def tread_height(x, t, seed):
    """Height 0 ... 1 of the tread at picture column x (0 ... 1) and tread position t (0 ... 1)."""
    xu, tu = x * AROUND, t * ACROSS
    centre = abs(tu - ACROSS / 2.0) - 0.85          # centre groove half-width 0.85
    lateral = lateral_distance(xu, tu) - 0.75       # lateral grooves half-width 0.75
    block = min(centre, lateral)
    height = 0.18 + 0.70 * smoothstep(0.0, 0.75, block)
    sipe = sipe_distance(xu, tu)
    if abs(tu - ACROSS / 2.0) > 2.2:
        height -= 0.22 * (1.0 - smoothstep(0.12, 0.35, sipe)) * smoothstep(0.0, 0.75, block)
    # The shoulders round off into the sidewall.
    edge = min(t, 1.0 - t) * ACROSS
    height -= 0.18 * (1.0 - smoothstep(0.0, 1.6, edge))
    height += 0.03 * (fbm(x, t, 8, 2, seed, 3) - 0.5)
    return max(0.0, min(1.0, height)), block


SIDEWALL_AROUND = 2.0 * math.pi * 72.0 / 8.0   # model units across one repeat, mid-sidewall
SIDEWALL_DEPTH = 16.0                           # model units from the bead to the shoulder
NAME = "TORLITH"
LETTER_WIDTH, LETTER_PITCH, LETTER_HEIGHT = 2.6, 3.5, 3.6
LETTER_BASE = 0.34                              # where the letters stand, as a fraction of the sidewall


def lettering(x, s):
    """0 ... 1: raised letters of the name, once per repeat.

    Seen from the front the picture runs right to left round the top of the tyre and its rows run
    outwards, so the letters are drawn turned half round to read upright there.
    """
    width = LETTER_PITCH * (len(NAME) - 1) + LETTER_WIDTH
    start = SIDEWALL_AROUND / 2.0 + width / 2.0
    along = start - x * SIDEWALL_AROUND
    up = (s - LETTER_BASE) * SIDEWALL_DEPTH
    if along < -0.5 or along > width + 0.5 or up < -0.5 or up > LETTER_HEIGHT + 0.5:
        return 0.0
    k = min(len(NAME) - 1, max(0, int(along // LETTER_PITCH)))
    best = 1e9
    for index in (k - 1, k, k + 1):
        if 0 <= index < len(NAME):
            local = (along - index * LETTER_PITCH, up)
            for a, b in LETTERS[NAME[index]]:
                pa = (a[0] * LETTER_WIDTH, a[1] * LETTER_HEIGHT)
                pb = (b[0] * LETTER_WIDTH, b[1] * LETTER_HEIGHT)
                best = min(best, segment_distance(local, pa, pb))
    return 1.0 - smoothstep(0.28, 0.55, best)


def sidewall_height(x, s, seed, letters=False):
    """s runs from the bead (0) to the shoulder (1)."""
    height = 0.42
    if letters:
        height += 0.16 * lettering(x, s)
    height += 0.10 * math.exp(-((s - 0.22) / 0.035) ** 2)    # raised ring near the bead
    height += 0.06 * math.exp(-((s - 0.62) / 0.05) ** 2)     # second ring
    # Buttress stubs where the lateral grooves run out over the shoulder.
    if s > 0.78:
        xu = x * AROUND
        stub = lateral_distance(xu, 0.0) - 0.75
        height += 0.22 * smoothstep(0.78, 0.95, s) * smoothstep(0.0, 0.75, stub)
    height += 0.02 * (fbm(x, s, 8, 2, seed, 3) - 0.5)
    return height


def height_at(x, y, seed):
    """(height, kind, detail) for picture coordinates x, y (0 ... 1, y down)."""
    if SHOULDER_A <= y <= SHOULDER_B:
        t = (y - SHOULDER_A) / (SHOULDER_B - SHOULDER_A)
        h, block = tread_height(x, t, seed)
        return h, "tread", block
    if FRONT_BEAD <= y < SHOULDER_A:
        s = (y - FRONT_BEAD) / (SHOULDER_A - FRONT_BEAD)
        return sidewall_height(x, s, seed, letters=True), "side", 0.0
    if SHOULDER_B < y <= REAR_BEAD:
        s = (REAR_BEAD - y) / (REAR_BEAD - SHOULDER_B)
        return sidewall_height(x, s, seed), "side", 0.0
    return 0.42, "side", 0.0


def sampled(width, function, samples=3):
    """Supersampled over each pixel so narrow grooves keep smooth edges."""
    picture = Picture(width, width)
    for py in range(width):
        for px in range(width):
            total = None
            for sy in range(samples):
                for sx in range(samples):
                    value = function((px + (sx + 0.5) / samples) / width, (py + (sy + 0.5) / samples) / width)
                    total = value if total is None else tuple(a + b for a, b in zip(total, value))
            picture.set(px, py, tuple(c / (samples * samples) for c in total))
    return picture


def make_tyre_bump():
    def grey(x, y):
        h, _, _ = height_at(x, y, 7)
        h = 0.08 + 0.80 * h
        return (h, h, h)
    return sampled(256, grey, 2)


def make_tyre_texture():
    def colour(x, y):
        h, kind, block = height_at(x, y, 7)
        grain = fbm(x, y, 16, 16, 21, 4)
        if kind == "tread":
            base = mix((0.10, 0.10, 0.11), (0.33, 0.33, 0.34), smoothstep(0.2, 0.85, h))
            wear = 0.06 * smoothstep(0.0, 0.25, block) * (1.0 - smoothstep(0.25, 0.9, block))
            base = tuple(c + wear for c in base)
        else:
            base = mix((0.17, 0.17, 0.18), (0.30, 0.30, 0.31), smoothstep(0.35, 0.65, h))
            if FRONT_BEAD <= y < SHOULDER_A:
                s = (y - FRONT_BEAD) / (SHOULDER_A - FRONT_BEAD)
                base = mix(base, (0.36, 0.36, 0.37), 0.7 * lettering(x, s))
        dust = 0.05 * (grain - 0.5)
        return tuple(max(0.0, c + dust) for c in base)
    return sampled(128, colour, 3)
