"""Stone paving: irregular flagstones (cells round jittered, wrapping seed points) set in mortar.

The colour picture and its height map come from the same cells, so the bumps sit on the stones.
"""

import math

from image_io import Picture
from noise import fbm, hash01, mix, smoothstep

SIZE = 256
CELLS = 5            # seed points per side of the tile
SEED = 1234
MORTAR = 2.2         # half-width of the mortar joints, pixels
BEVEL = 5.0          # width of the rounded stone edges, pixels

STONE_COLOURS = [
    (0.62, 0.58, 0.52),   # sandstone
    (0.55, 0.54, 0.52),   # grey granite
    (0.66, 0.61, 0.54),   # light limestone
    (0.50, 0.47, 0.44),   # darker sett
    (0.58, 0.53, 0.47),
    (0.52, 0.53, 0.55),   # bluish grey
]


def seed_point(i, j):
    """The jittered seed point of lattice cell (i, j), in pixels; the lattice wraps."""
    ii, jj = i % CELLS, j % CELLS
    cell = SIZE / CELLS
    jitter_x = 0.15 + 0.7 * hash01(SEED, ii, jj, 1)
    jitter_y = 0.15 + 0.7 * hash01(SEED, ii, jj, 2)
    # Pull the points a little towards a brick-like stagger so the stones are not too uniform in shape.
    stagger = 0.5 * cell if jj % 2 else 0.0
    return (i * cell + jitter_x * cell + stagger, j * cell + jitter_y * cell)


def nearest_cells(x, y):
    """The two nearest seed points of the wrapping lattice: (id, point) pairs and the edge distance."""
    cell = SIZE / CELLS
    ci, cj = int(x // cell), int(y // cell)
    best = []
    for dj in range(-2, 3):
        for di in range(-2, 3):
            i, j = ci + di, cj + dj
            px, py = seed_point(i, j)
            d2 = (px - x) ** 2 + (py - y) ** 2
            best.append((d2, (i % CELLS, j % CELLS), (px, py)))
    best.sort()
    (d1, id1, p1) = best[0]
    # Distance to the nearest cell border: the smallest distance to a bisector with any neighbour.
    edge = 1e9
    for d2, id2, p2 in best[1:8]:
        gap = math.hypot(p2[0] - p1[0], p2[1] - p1[1])
        if gap < 1e-9:
            continue
        edge = min(edge, (d2 - d1) / (2.0 * gap))
    return id1, p1, edge


def stone_profile(edge):
    """0 in the mortar, rising over the bevel to 1 on the stone."""
    return smoothstep(MORTAR, MORTAR + BEVEL, edge)


def stone_height(x, y):
    identity, centre, edge = nearest_cells(x, y)
    u, v = x / SIZE, y / SIZE
    lift = 0.85 + 0.15 * hash01(SEED, identity[0], identity[1], 3)
    surface = 0.10 * (fbm(u, v, 8, 8, 77, 4) - 0.5) + 0.035 * (fbm(u, v, 32, 32, 78, 2) - 0.5)
    # A slight dome: stones are worn lower towards their edges.
    dome = 0.06 * smoothstep(0.0, 22.0, edge)
    profile = stone_profile(edge)
    mortar = 0.12 + 0.03 * (fbm(u, v, 16, 16, 79, 2) - 0.5)
    return mortar + profile * (0.45 * lift + dome + surface), identity, edge, profile


def sampled(function, samples):
    picture = Picture(SIZE, SIZE)
    for py in range(SIZE):
        for px in range(SIZE):
            total = [0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = function(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples)
                    for k in range(3):
                        total[k] += c[k]
            picture.set(px, py, tuple(t / (samples * samples) for t in total))
    return picture


def make_ground_bump():
    def grey(x, y):
        h, _, _, _ = stone_height(x, y)
        h = min(1.0, 0.06 + 1.2 * h)
        return (h, h, h)
    return sampled(grey, 1)


def make_ground_texture():
    def colour(x, y):
        h, identity, edge, profile = stone_height(x, y)
        u, v = x / SIZE, y / SIZE
        pick = int(hash01(SEED, identity[0], identity[1], 4) * len(STONE_COLOURS))
        stone = STONE_COLOURS[pick]
        tint = 0.92 + 0.16 * hash01(SEED, identity[0], identity[1], 5)
        mottling = fbm(u, v, 12, 12, 90, 4)
        speckle = fbm(u, v, 64, 64, 91, 2)
        stone = tuple(c * tint * (0.82 + 0.36 * mottling) + 0.05 * (speckle - 0.5) for c in stone)
        # Lichen-dark patches here and there.
        patch = smoothstep(0.58, 0.72, fbm(u, v, 6, 6, 92, 3))
        stone = mix(stone, (stone[0] * 0.72, stone[1] * 0.74, stone[2] * 0.66), 0.6 * patch)
        # Edges darken where the stone rolls down into the joint.
        stone = tuple(c * (0.72 + 0.28 * smoothstep(MORTAR, MORTAR + BEVEL + 3.0, edge)) for c in stone)
        mortar = (0.30, 0.28, 0.25)
        mortar = tuple(c * (0.85 + 0.3 * fbm(u, v, 24, 24, 93, 2)) for c in mortar)
        return mix(mortar, stone, smoothstep(MORTAR - 0.8, MORTAR + 1.2, edge))
    return sampled(colour, 2)
