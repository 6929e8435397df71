#!/usr/bin/env python3
"""Writes luminance8_high_mask.dds: a 16 x 8 grey ramp (value 16 x + y) stored as 8-bit
luminance whose masks name the high byte of a 32-bit word (0xff000000), as some writers
store them; the grey is the pixel's one byte."""
import struct

W, H = 16, 8
pf = struct.pack("<8I", 32, 0x20000, 0, 8, 0xFF000000, 0xFF000000, 0xFF000000, 0)
header = struct.pack("<7I", 124, 0x1 | 0x2 | 0x4 | 0x1000, H, W, W, 0, 0) + b"\0" * 44 + pf
header += struct.pack("<5I", 0x1000, 0, 0, 0, 0)
pixels = bytes(16 * x + y for y in range(H) for x in range(W))
with open("luminance8_high_mask.dds", "wb") as f:
    f.write(b"DDS " + header + pixels)
