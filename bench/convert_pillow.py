#!/usr/bin/env python3
"""Times Pillow's Image.convert on a 6000 x 4000 image for the pairs of convert_bench.cpp.

Prints one line per pair with milliseconds per conversion and MB/s of source bytes, to be
read beside convert_bench's figures. Needs python3-pil (and python3-numpy for the image).
"""
import time

import numpy as np
from PIL import Image

W, H = 6000, 4000


def timed(label, img, mode, reps=5, **kw):
    img.convert(mode, **kw)  # warm-up
    t = time.perf_counter()
    for _ in range(reps):
        img.convert(mode, **kw)
    ms = (time.perf_counter() - t) / reps * 1000
    src_bytes = W * H * len(img.getbands())
    print("%-24s %8.1f ms %8.0f MB/s" % (label, ms, src_bytes / ms / 1000))


def main():
    rng = np.random.default_rng(7)
    x = np.arange(W)[None, :]
    y = np.arange(H)[:, None]
    r = ((x + y) * 127 // (W + H) + rng.integers(0, 8, (H, W))).astype(np.uint8)
    g = (y * 255 // H + rng.integers(0, 8, (H, W))).astype(np.uint8)
    b = (x * 255 // W + rng.integers(0, 8, (H, W))).astype(np.uint8)
    rgb = Image.fromarray(np.dstack([r, g, b]), "RGB")
    rgba = rgb.convert("RGBA")
    timed("RGB -> RGBA", rgb, "RGBA")
    timed("RGBA -> RGB", rgba, "RGB")
    timed("RGB -> L", rgb, "L")
    timed("RGB -> P (adaptive 256)", rgb, "P", reps=1, palette=Image.ADAPTIVE, colors=256)


if __name__ == "__main__":
    main()
