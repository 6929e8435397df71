#!/usr/bin/env python3
"""Writes JPEG 2000 code streams of shapes other readers take, with OpenJPEG's opj_compress:

four_comps_34_subsampled.j2k: 16 x 16, four 8-bit components, the 3rd and 4th sampled at
  2 x 2 (a raw input: component i holds 40 i + x + y, the 4th 200 - 8 (x + y)); a code
  stream has no channel definitions.
tiled_tnsot0_no_eoc.j2k: 64 x 64 grey ramp in four 32 x 32 tiles whose tile-parts say 0
  for their count (TNsot: "not said") and whose end-of-code-stream marker is missing, as
  some writers leave them.
tiles_mostly_absent.j2k: 12366 x 128 grey in a grid of 97 tiles of 128 x 128, of which only
  the first (a checker of 32 x 32 squares) has a tile-part, then the end of the code stream:
  the other tiles are simply absent (decoded empty, as OpenJPEG's own tool decodes them).

Run in this folder: python3 make_shapes.py"""
import os
import struct
import subprocess
import tempfile


def compress(args, raw, out):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in" + args[0])
        with open(src, "wb") as f:
            f.write(raw)
        subprocess.run(["opj_compress", "-i", src, "-o", out] + args[1:], check=True,
                       stdout=subprocess.DEVNULL)


def four_components():
    planes = [bytes(40 * i + x + y for y in range(16) for x in range(16)) for i in range(2)]
    planes.append(bytes(80 + x + y for y in range(8) for x in range(8)))
    planes.append(bytes(200 - 8 * (x + y) for y in range(8) for x in range(8)))
    compress([".raw", "-F", "16,16,4,8,u@1x1:1x1:2x2:2x2", "-mct", "0", "-n", "3"], b"".join(planes),
             "four_comps_34_subsampled.j2k")


def tiles_without_count_or_end():
    pgm = b"P5\n64 64\n255\n" + bytes((x * 4 + y) % 256 for y in range(64) for x in range(64))
    compress([".pgm", "-t", "32,32"], pgm, "tiled_tnsot0_no_eoc.j2k")
    with open("tiled_tnsot0_no_eoc.j2k", "rb") as f:
        data = bytearray(f.read())
    at = data.index(b"\xff\x90")  # the first tile-part; the main header before it
    while at + 12 <= len(data) and data[at:at + 2] == b"\xff\x90":
        psot = struct.unpack(">I", data[at + 6:at + 10])[0]
        data[at + 11] = 0  # TNsot
        at += psot
    assert data[at:] == b"\xff\xd9"
    with open("tiled_tnsot0_no_eoc.j2k", "wb") as f:
        f.write(data[:at])


def tiles_mostly_absent():
    w, h = 12366, 128
    pgm = b"P5\n%d %d\n255\n" % (w, h) + bytes(
        (96 if (x // 32 + y // 32) % 2 else 160) if x < 128 else 0 for y in range(h) for x in range(w))
    compress([".pgm", "-t", "128,128", "-n", "2"], pgm, "tiles_mostly_absent.j2k")
    with open("tiles_mostly_absent.j2k", "rb") as f:
        data = f.read()
    at = data.index(b"\xff\x90")  # the first tile-part; the main header before it
    psot = struct.unpack(">I", data[at + 6:at + 10])[0]
    with open("tiles_mostly_absent.j2k", "wb") as f:
        f.write(data[:at + psot] + b"\xff\xd9")


four_components()
tiles_without_count_or_end()
tiles_mostly_absent()
