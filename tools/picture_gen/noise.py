"""Seeded, tileable value noise and helpers; deterministic integer hashing, no random module."""

import math


def hash01(*values):
    """A repeatable pseudo-random number in [0, 1) from integers."""
    h = 0x811C9DC5
    for v in values:
        h ^= v & 0xFFFFFFFF
        h = (h * 0x01000193) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0x5BD1E995) & 0xFFFFFFFF
        h ^= h >> 15
    return h / 4294967296.0


def smooth(t):
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0)


def smoothstep(edge0, edge1, x):
    if edge0 == edge1:
        return 0.0 if x < edge0 else 1.0
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3.0 - 2.0 * t)


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def value_noise(x, y, period_x, period_y, seed):
    """Noise on a lattice that repeats every period_x by period_y cells."""
    xi, yi = math.floor(x), math.floor(y)
    fx, fy = smooth(x - xi), smooth(y - yi)
    x0, x1 = xi % period_x, (xi + 1) % period_x
    y0, y1 = yi % period_y, (yi + 1) % period_y
    a = hash01(seed, x0, y0)
    b = hash01(seed, x1, y0)
    c = hash01(seed, x0, y1)
    d = hash01(seed, x1, y1)
    return lerp(lerp(a, b, fx), lerp(c, d, fx), fy)


def fbm(u, v, cells_x, cells_y, seed, octaves=5, gain=0.5):
    """Fractal noise over a picture tile: (u, v) in 0 ... 1 repeat seamlessly; result about 0 ... 1."""
    total, amplitude, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        px, py = cells_x << o, cells_y << o
        total += amplitude * value_noise(u * px, v * py, px, py, seed + 101 * o)
        norm += amplitude
        amplitude *= gain
    return total / norm
