#!/usr/bin/env python3
"""Makes the Windows DLL fixtures of the resource extractor tests.

Writes the resource inputs (a multi-size icon, a two-frame cursor, a bitmap, raw data
blocks and the resource script) into tests/data/pe/src/, then builds the 32-bit (PE32)
and 64-bit (PE32+) resource DLLs from them with tests/data/pe/src/build_dlls.sh, which
needs the Debian mingw-w64 tool chain (windres and gcc for i686 and x86-64).

Every input is made here by hand from fixed formulas (Python standard library only), so
the files are the same on every run. Run from the repository root:
    python3 tests/tools/make_pe_fixtures.py
"""
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.path.join(ROOT, "tests", "data", "pe", "src")
OUT = os.path.join(ROOT, "tests", "data", "pe")


def row_len(width, bits):
    return ((width * bits + 31) // 32) * 4


def dib(width, height, bits, pixel, palette=None):
    """A BITMAPINFOHEADER image of an icon or cursor frame: header (height counts the
    XOR and the AND plane), palette, XOR plane, AND plane, rows from the bottom."""
    pal = b""
    if bits <= 8:
        pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    xor = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_len(width, bits))
        for x in range(width):
            v = pixel(x, y)
            if bits == 32:
                row[x * 4:x * 4 + 4] = bytes(v)
            elif bits == 8:
                row[x] = v
            elif bits == 4:
                row[x // 2] |= v << (4 if x % 2 == 0 else 0)
            elif bits == 1:
                row[x // 8] |= v << (7 - x % 8)
        xor += row
    mask = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_len(width, 1))
        for x in range(width):
            if (x + y) % 7 == 0:  # a few transparent pixels
                row[x // 8] |= 1 << (7 - x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, len(palette or []), 0)
    return header + pal + bytes(xor) + bytes(mask)


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = bytearray()
    for y in range(height):
        raw.append(1)  # Sub filter: the rows of this gradient compress to almost nothing
        raw += bytes((0, y & 0xFF, 0x80, 0xFF))
        raw += bytes((1, 0, 0, 0)) * (width - 1)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def icon_file(kind, frames):
    """kind 1 icon, 2 cursor. frames: (width, height, colours, field4, field6, image)."""
    out = struct.pack("<HHH", 0, kind, len(frames))
    offset = 6 + 16 * len(frames)
    body = b""
    for (w, h, colours, f4, f6, image) in frames:
        out += struct.pack("<BBBBHHII", w & 0xFF, h & 0xFF, colours, 0, f4, f6, len(image), offset + len(body))
        body += image
    return out + body


def grey_palette(n):
    return [(i * 255 // (n - 1),) * 3 for i in range(n)]


def make_inputs():
    os.makedirs(SRC, exist_ok=True)
    p16 = grey_palette(16)
    p256 = [(i, 255 - i, (i * 7) & 0xFF) for i in range(256)]
    icon = icon_file(1, [
        (16, 16, 16, 1, 4, dib(16, 16, 4, lambda x, y: (x + y) % 16, p16)),
        (32, 32, 0, 1, 8, dib(32, 32, 8, lambda x, y: (x * 8 + y) & 0xFF, p256)),
        (24, 24, 0, 1, 32, dib(24, 24, 32, lambda x, y: (x * 10, y * 10, 99, 255 - x))),
        (256, 256, 0, 1, 32, png(256, 256)),
    ])
    cursor = icon_file(2, [
        (32, 32, 2, 3, 5, dib(32, 32, 1, lambda x, y: (x // 4 + y // 4) % 2, [(0, 0, 0), (255, 255, 255)])),
        (16, 16, 0, 7, 8, dib(16, 16, 32, lambda x, y: (x * 16, y * 16, 50, 200))),
    ])
    # A 5 x 3 24-bit BMP file (rows padded from 15 to 16 bytes).
    pixels = bytearray()
    for y in range(2, -1, -1):
        for x in range(5):
            pixels += bytes(((x * 50) & 0xFF, (y * 100) & 0xFF, 0x33))
        pixels += b"\x00"
    info = struct.pack("<IiiHHIIiiII", 40, 5, 3, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    bmp = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 54) + info + bytes(pixels)
    blob = bytes((i * 37 + 11) & 0xFF for i in range(300))
    files = {
        "icon.ico": icon,
        "cursor.cur": cursor,
        "image.bmp": bmp,
        "blob.bin": blob,
        "en.bin": b"English data\x00",
        "de.bin": b"Deutsche Daten\x00",
    }
    for name, data in files.items():
        with open(os.path.join(SRC, name), "wb") as f:
            f.write(data)


def main():
    make_inputs()
    subprocess.check_call(["sh", os.path.join(SRC, "build_dlls.sh"), SRC, OUT])
    return 0


if __name__ == "__main__":
    sys.exit(main())
