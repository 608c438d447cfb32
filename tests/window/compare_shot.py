#!/usr/bin/env python3
"""Compares the window's client area on a virtual X screen (the XWD dump Xvfb keeps with -fbdir) with the
program's own 24-bit BMP of the same client area.
Usage: compare_shot.py <screen.xwd> <own.bmp> <x> <y> [tolerance]. Exit 0 when they match."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import bmp  # noqa: E402


def read_xwd(path):
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    header_size, ncolors = h[0], h[19]
    width, height, byte_order, bpp, bytes_per_line = h[4], h[5], h[7], h[11], h[12]
    masks = h[14:17]
    if bpp != 32 or masks != (0xFF0000, 0xFF00, 0xFF):
        raise ValueError("unexpected screen format: %d bits, masks %s" % (bpp, masks))
    base = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"

    def pixel(x, y):
        v = struct.unpack_from(order + "I", data, base + y * bytes_per_line + x * 4)[0]
        return (v >> 16) & 255, (v >> 8) & 255, v & 255

    return width, height, pixel


def main():
    xwd, own_bmp, x0, y0 = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    tolerance = float(sys.argv[5]) if len(sys.argv) > 5 else 0.01
    sw, sh, screen = read_xwd(xwd)
    own_picture = bmp.read(own_bmp)
    w, h, own = own_picture.width, own_picture.height, own_picture.pixel
    if x0 < 0 or y0 < 0 or x0 + w > sw or y0 + h > sh:
        print("the window (%dx%d at %d,%d) is not on the %dx%d screen" % (w, h, x0, y0, sw, sh))
        return 1
    differing = 0
    for y in range(h):
        for x in range(w):
            a, b = screen(x0 + x, y0 + y), own(x, y)
            if max(abs(a[i] - b[i]) for i in range(3)) > 8:
                differing += 1
    share = differing / float(w * h)
    print("%d of %d pixels differ (%.2f%%, tolerance %.2f%%)" % (differing, w * h, share * 100, tolerance * 100))
    return 0 if share <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
