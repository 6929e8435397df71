#!/usr/bin/env python3
"""Times Pillow's Image.resize of a binary PPM inside one process.

Usage: resample_pillow.py IMAGE.ppm WIDTH HEIGHT REPS [FILTER]
Loads the image once, resizes it REPS times to WIDTH x HEIGHT with FILTER (a PIL.Image
filter name, BILINEAR when left out) and prints the best time of one resize in
milliseconds on a line of its own (the resampling benchmarks read it).
"""
import sys
import time

from PIL import Image


def main():
    path, w, h, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    resample = getattr(Image, sys.argv[5] if len(sys.argv) > 5 else "BILINEAR")
    img = Image.open(path)
    img.load()
    best = float("inf")
    for _ in range(max(1, reps)):
        t = time.perf_counter()
        img.resize((w, h), resample)
        best = min(best, time.perf_counter() - t)
    print("%.3f" % (best * 1000))


if __name__ == "__main__":
    main()
