#!/usr/bin/env python3
"""Writes GIFs whose first frame is one flat colour coded with a "deferred clear": once the
LZW table is full the encoder keeps sending 12-bit codes of the longest string and never a
clear code (legal, and what many encoders do), so the data are far smaller than the frame.

    make_deferred_clear.py OUT SIDE [single]

OUT gets a SIDE x SIDE screen: frame 0 fills it with colour 1; unless "single" is given a
second 16 x 16 frame of colour 2 is drawn at (10, 10) (disposal: none). The committed
fixture is deferred_clear_4096.gif (SIDE 4096); bench and memory checks use SIDE 8192."""
import struct
import sys


def flat_lzw(colour, count, min_size=2):
    """LZW codes (as GIF sub-blocks) for COUNT pixels of COLOUR, with a deferred clear."""
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    first = clear + 2
    out, acc, nbits = bytearray(), 0, 0
    width = min_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    emit(clear)
    nxt, length, left = first, 1, count
    # The table holds the run's strings of length 1 (the colour) and 2.. (first + L - 2).
    longest = 1
    while left > 0:
        take = min(longest, left) if nxt >= 4096 else min(length, left)
        emit(colour if take == 1 else first + take - 2)
        left -= take
        if nxt < 4096 and left > 0:
            # The new entry is the string sent plus the next pixel: one longer.
            longest = take + 1
            if nxt == 1 << width and width < 12:
                width += 1
            nxt += 1
            length = take + 1
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def frame(x, y, w, h, colour):
    gce = b"\x21\xF9\x04" + bytes([1 << 2, 0, 0, 0]) + b"\0"
    desc = b"\x2C" + struct.pack("<HHHHB", x, y, w, h, 0)
    return gce + desc + flat_lzw(colour, w * h)


def main():
    out, side = sys.argv[1], int(sys.argv[2])
    single = len(sys.argv) > 3 and sys.argv[3] == "single"
    palette = bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])
    data = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80 | 0x01, 0, 0) + palette
    data += frame(0, 0, side, side, 1)
    if not single:
        data += frame(10, 10, 16, 16, 2)
    data += b"\x3B"
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
