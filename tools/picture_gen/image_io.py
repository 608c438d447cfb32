"""Pictures in memory and their files: 24-bit bottom-up BMPs for the program, PNGs for looking at them."""

import struct
import zlib


class Picture:
    """RGB picture, rows top-down, channels as floats in 0 ... 1."""

    def __init__(self, width, height, fill=(0.0, 0.0, 0.0)):
        self.width = width
        self.height = height
        self.pixels = [tuple(fill)] * (width * height)

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def set(self, x, y, rgb):
        self.pixels[y * self.width + x] = rgb

    def bytes_rgb(self):
        """Rows top-down, three bytes per pixel, rounded and clamped."""
        out = bytearray()
        for r, g, b in self.pixels:
            out += bytes((to_byte(r), to_byte(g), to_byte(b)))
        return bytes(out)


def to_byte(value):
    return max(0, min(255, int(value * 255.0 + 0.5)))


def write_bmp(path, picture):
    """Uncompressed 24-bit BI_RGB with the 40-byte info header, rows bottom-up, pixels blue-green-red."""
    row_size = (picture.width * 3 + 3) & ~3
    data = bytearray()
    rgb = picture.bytes_rgb()
    for y in range(picture.height - 1, -1, -1):
        row = bytearray()
        for x in range(picture.width):
            k = 3 * (y * picture.width + x)
            row += bytes((rgb[k + 2], rgb[k + 1], rgb[k]))
        row += b"\0" * (row_size - len(row))
        data += row
    info = struct.pack("<IiiHHIIiiII", 40, picture.width, picture.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as handle:
        handle.write(header + info + data)


def write_png(path, picture, scale=1):
    """A preview, each pixel blown up to scale x scale."""
    rgb = picture.bytes_rgb()
    raw = bytearray()
    for y in range(picture.height):
        row = bytearray()
        for x in range(picture.width):
            k = 3 * (y * picture.width + x)
            row += rgb[k:k + 3] * scale
        for _ in range(scale):
            raw += b"\0" + row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", picture.width * scale, picture.height * scale, 8, 2, 0, 0, 0)
    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                     chunk(b"IEND", b""))
