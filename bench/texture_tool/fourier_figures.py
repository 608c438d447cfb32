#!/usr/bin/env python3
"""Registration and ringing of torlith-texture's mipmap levels (not run by the tests).

Registration: a grey Gaussian blob of known centre on a 1024 x 1024 picture; at every level the centroid of
the level (its pixels weighed by their brightness above the background, each pixel standing at its block's
centre in base pixels) against the blob's centre. Ringing: a vertical edge from 64 to 192 on 512 x 512, and the
largest overshoot above 192 and undershoot below 64 over levels 1 to 6, beside a 2:1 Lanczos-3 chain of the same
edge for reference. Each method is run through the converter into 8888 and read back from the DDS file.

Usage: bench/texture_tool/fourier_figures.py [build folder, default build/release] [method ...]
       methods: box2, box4, fourier (the default order), fourier:N (--fourier-order N); default all of
       box2 box4 fourier:0 fourier:2 fourier:4 fourier:6 fourier:8 fourier:10 and the default fourier
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVELS = 6
BACKGROUND, PEAK = 32.0, 200.0
BLOB_SIDE, BLOB_CENTRE, BLOB_SIGMA = 1024, (421.3, 389.7), 48.0  # centre: x, y from the top-left pixel's centre
WINDOW = 240.0  # base pixels around the centre that count: far pixels carry only rounding, weighed by distance
EDGE_SIDE, EDGE_AT, LOW, HIGH = 512, 250, 64, 192  # the edge between no two blocks of any level
WAVE_PERIOD, WAVE_AMPLITUDE = 8, 80.0  # base pixels: a quarter of level 1's sampling rate


def write_bmp(path, side, grey_of_row):
    """A 24-bit BMP whose row y (from the top) is the list of grey levels grey_of_row(y)."""
    stride = (3 * side + 3) & ~3
    body = bytearray()
    for y in range(side - 1, -1, -1):  # bottom-up
        row = grey_of_row(y)
        line = bytearray(stride)
        for x, v in enumerate(row):
            line[3 * x:3 * x + 3] = bytes((v, v, v))
        body += line
    header = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bytes(body))


def blob_picture(path):
    cx, cy = BLOB_CENTRE
    column = [math.exp(-((x - cx) ** 2) / (2 * BLOB_SIGMA ** 2)) for x in range(BLOB_SIDE)]
    write_bmp(path, BLOB_SIDE, lambda y: [
        int(round(BACKGROUND + PEAK * c * math.exp(-((y - cy) ** 2) / (2 * BLOB_SIGMA ** 2)))) for c in column])


def edge_picture(path):
    row = [LOW if x < EDGE_AT else HIGH for x in range(EDGE_SIDE)]
    write_bmp(path, EDGE_SIDE, lambda y: row)


def wave_picture(path):
    row = [int(round(128 + WAVE_AMPLITUDE * math.cos(2 * math.pi * (x + 0.5) / WAVE_PERIOD))) for x in range(EDGE_SIDE)]
    write_bmp(path, EDGE_SIDE, lambda y: row)


def read_levels(path):
    """Red channel of every level of an 8888 DDS file: a list of (side, rows)."""
    data = open(path, "rb").read()
    height, width = struct.unpack_from("<II", data, 12)
    count = max(1, struct.unpack_from("<I", data, 28)[0])
    offset, levels = 128, []
    for k in range(count):
        w, h = max(1, width >> k), max(1, height >> k)
        rows = [[data[offset + 4 * (y * w + x) + 2] for x in range(w)] for y in range(h)]
        levels.append((w, rows))
        offset += 4 * w * h
    return levels


def convert(tool, method, picture, out):
    # --linear: the levels filter the values as stored, so ringing is the filter's own and not the sRGB curve's
    # (an undershoot in linear light looks three times as deep near black).
    args = [tool, "-f", "8888", "-j", "1", "--linear", "-o", out]
    if method.startswith("fourier"):
        args += ["-m", "fourier"]
        if ":" in method:
            args += ["--fourier-order", method.split(":")[1]]
    else:
        args += ["-m", method]
    subprocess.run(args + [picture], check=True, stdout=subprocess.DEVNULL)
    return read_levels(os.path.join(out, os.path.splitext(os.path.basename(picture))[0] + ".dds"))


def centroid_offsets(levels):
    """Per level the (x, y) offset of the centroid from the blob's centre, in base pixels."""
    offsets = []
    for k, (side, rows) in enumerate(levels[:LEVELS + 1]):
        scale = 1 << k
        total = sx = sy = 0.0
        for y, row in enumerate(rows):
            py = (y + 0.5) * scale - 0.5
            for x, v in enumerate(row):
                px = (x + 0.5) * scale - 0.5
                if abs(px - BLOB_CENTRE[0]) > WINDOW or abs(py - BLOB_CENTRE[1]) > WINDOW:
                    continue
                w = v - BACKGROUND
                total += w
                sx += w * px
                sy += w * py
        offsets.append((sx / total - BLOB_CENTRE[0], sy / total - BLOB_CENTRE[1]))
    return offsets


def ringing(levels):
    """The largest overshoot above HIGH and undershoot below LOW over levels 1 .. LEVELS (a middle row)."""
    over = under = 0
    for side, rows in levels[1:LEVELS + 1]:
        row = rows[side // 2]
        over, under = max(over, max(row) - HIGH), max(under, LOW - min(row))
    return over, under


def contrast(levels):
    """The wave's amplitude at level 1 against the picture's (away from the ends)."""
    side, rows = levels[1]
    return amplitude(rows[side // 2]) / WAVE_AMPLITUDE


def amplitude(row):
    """A wave's amplitude from its mean square over the middle half, whatever the phase of the samples."""
    middle = row[len(row) // 4:3 * len(row) // 4]
    mean = sum(middle) / len(middle)
    return math.sqrt(2 * sum((v - mean) ** 2 for v in middle) / len(middle))


def lanczos_chain(row, levels):
    """The row halved `levels` times by a 2:1 Lanczos-3 filter (in floating point), each level rounded."""
    def kernel(t):
        if t == 0:
            return 1.0
        if abs(t) >= 3:
            return 0.0
        return 3 * math.sin(math.pi * t) * math.sin(math.pi * t / 3) / (math.pi * t) ** 2
    # Taps of the 2:1 filter at distances of half a target pixel from its centre, normalised.
    taps = [kernel((i + 0.5) / 2) for i in range(-6, 6)]
    norm = sum(taps)
    taps = [t / norm for t in taps]
    chain = []
    for _ in range(levels):
        n = len(row) // 2
        def at(i):  # the row mirrored at its ends, as the converter's filters see it
            return row[-1 - i] if i < 0 else row[2 * len(row) - 1 - i] if i >= len(row) else row[i]
        row = [sum(t * at(2 * j + i) for i, t in zip(range(-5, 7), taps)) for j in range(n)]
        chain.append([min(255, max(0, round(v))) for v in row])
    return chain


def lanczos_figures():
    edge = lanczos_chain([float(LOW if x < EDGE_AT else HIGH) for x in range(EDGE_SIDE)], LEVELS)
    over = max(max(level) - HIGH for level in edge)
    under = max(LOW - min(level) for level in edge)
    wave = lanczos_chain([128 + WAVE_AMPLITUDE * math.cos(2 * math.pi * (x + 0.5) / WAVE_PERIOD)
                          for x in range(EDGE_SIDE)], 1)[0]
    return over, under, amplitude(wave) / WAVE_AMPLITUDE


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    methods = sys.argv[2:] or ["box2", "box4", "fourier:0", "fourier:2", "fourier:4", "fourier:6", "fourier:8",
                               "fourier:10", "fourier"]
    tool = os.path.join(build, "apps", "texture", "torlith-texture")
    with tempfile.TemporaryDirectory() as work:
        blob, edge, wave = (os.path.join(work, name + ".bmp") for name in ("blob", "edge", "wave"))
        blob_picture(blob)
        edge_picture(edge)
        wave_picture(wave)
        print("Centroid offset from the blob's centre in base pixels (x, y) at levels 1 .. %d; the largest ringing "
              "of a %d -> %d edge over those levels; the contrast kept at level 1 of a wave of %d base pixels"
              % (LEVELS, LOW, HIGH, WAVE_PERIOD))
        for method in methods:
            out = os.path.join(work, method.replace(":", "_"))
            offsets = centroid_offsets(convert(tool, method, blob, out))
            over, under = ringing(convert(tool, method, edge, out))
            kept = contrast(convert(tool, method, wave, out))
            cells = " ".join("%5.2f,%5.2f" % o for o in offsets[1:])
            print("%-10s %s  ringing +%d/-%d  contrast %.2f" % (method, cells, over, under, kept))
        over, under, kept = lanczos_figures()
        print("%-10s %s  ringing +%d/-%d  contrast %.2f" % ("lanczos3", " " * (12 * LEVELS - 1), over, under, kept))


if __name__ == "__main__":
    main()
