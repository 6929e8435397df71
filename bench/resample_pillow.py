#!/usr/bin/env python3
"""Times Pillow's Image.resize (BILINEAR) of a binary PPM inside one process.

Usage: resample_pillow.py IMAGE.ppm WIDTH HEIGHT REPS
Loads the image once, resizes it REPS times to WIDTH x HEIGHT and prints the best time of
one resize in milliseconds on a line of its own (resample_fast_bench reads it).
"""
import sys
import time

from PIL import Image


def main():
    path, w, h, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    img = Image.open(path)
    img.load()
    best = float("inf")
    for _ in range(max(1, reps)):
        t = time.perf_counter()
        img.resize((w, h), Image.BILINEAR)
        best = min(best, time.perf_counter() - t)
    print("%.3f" % (best * 1000))


if __name__ == "__main__":
    main()
