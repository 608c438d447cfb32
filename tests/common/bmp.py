"""The test drivers' one reader of uncompressed 24-bit BMP files (the program's captures and screenshots, the
committed references) and their pixel comparison.

A driver imports it from its own location:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
    import bmp
"""
import struct

HEADER_BYTES = 54  # file header and BITMAPINFOHEADER, as the program writes them
MAX_SIDE = 16384


class BmpError(ValueError):
    """The file is not an uncompressed 24-bit BMP that can be read whole; the text says why."""


def row_bytes(width):
    """Bytes of one row in the file: three a pixel, padded to four."""
    return (3 * width + 3) & ~3


class Bitmap:
    """A decoded picture: rows bottom-up (row 0 is the picture's last line, as in a bottom-up file), each
    `3 * width` bytes blue, green, red without padding."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        """(red, green, blue) of the pixel x, y counted from the top left."""
        row = self.rows[self.height - 1 - y]
        return row[3 * x + 2], row[3 * x + 1], row[3 * x]

    def bgr(self):
        """Every pixel's blue, green, red, bottom row first, as one byte string."""
        return b"".join(self.rows)


def read(path):
    """Reads a whole uncompressed 24-bit BMP file, bottom-up or top-down. Raises BmpError."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER_BYTES or data[:2] != b"BM":
        raise BmpError("%s is not a BMP" % path)
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    planes, bits, compression = struct.unpack_from("<HHI", data, 26)
    if bits != 24 or compression != 0 or planes != 1:
        raise BmpError("%s is not an uncompressed 24-bit BMP" % path)
    if not (0 < width <= MAX_SIDE and 0 < abs(height) <= MAX_SIDE):
        raise BmpError("%s has a bad size %dx%d" % (path, width, height))
    stride = row_bytes(width)
    if offset + stride * abs(height) > len(data):
        raise BmpError("%s is cut short" % path)
    rows = [data[offset + y * stride: offset + y * stride + 3 * width] for y in range(abs(height))]
    if height < 0:
        rows.reverse()
    return Bitmap(width, abs(height), rows)


def difference(a, b, limit, row_step=1):
    """Compares two pictures of one size over every `row_step`-th row: (mean absolute channel difference,
    share of pixels with a channel off by more than `limit`)."""
    if (a.width, a.height) != (b.width, b.height):
        raise BmpError("the pictures are %dx%d and %dx%d" % (a.width, a.height, b.width, b.height))
    total = over = pixels = 0
    for y in range(0, a.height, row_step):
        ra, rb = a.rows[y], b.rows[y]
        for i in range(0, len(ra), 3):
            d0 = abs(ra[i] - rb[i])
            d1 = abs(ra[i + 1] - rb[i + 1])
            d2 = abs(ra[i + 2] - rb[i + 2])
            total += d0 + d1 + d2
            if d0 > limit or d1 > limit or d2 > limit:
                over += 1
        pixels += a.width
    return total / (3.0 * pixels), over / float(pixels)
