#!/usr/bin/env python3
"""Writes the vector editor's default picture: a 64 x 64 opaque PNG of a framed landscape
(sky, sun, two hills), drawn here pixel by pixel, and prints it as the C++ byte table of
foundation/rsresources_data.cpp (kTemplatePicture).

    python3 scripts/make_template_picture.py [copy.png]
"""
import struct
import sys
import zlib

W = H = 64
FRAME = (0x20, 0x40, 0x80)
SKY_TOP = (0x9C, 0xCC, 0xF0)
SKY_LOW = (0xDC, 0xEE, 0xFA)
SUN = (0xFF, 0xC8, 0x28)
HILL_BACK = (0x5A, 0xA0, 0x46)
HILL_FRONT = (0x32, 0x78, 0x2D)


def pixel(x, y):
    if x < 3 or y < 3 or x > W - 4 or y > H - 4:
        return FRAME
    # The front hill, then the back hill: parabolas over the lower half.
    if y >= 44 + ((x - 18) ** 2) // 60:
        return HILL_FRONT
    if y >= 36 + ((x - 46) ** 2) // 40:
        return HILL_BACK
    if (x - 20) ** 2 + (y - 18) ** 2 <= 49:
        return SUN
    t = (y - 3) / (H - 7)
    return tuple(round(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY_LOW))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    data = png()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "wb") as f:
            f.write(data)
    for i in range(0, len(data), 17):
        print("    " + " ".join("0x%02X," % b for b in data[i:i + 17]))


if __name__ == "__main__":
    main()
