#!/usr/bin/env python3
"""Palette reductions of other programs, for comparing ours on the same pixels.

Usage: quantize_peers.py OUT_DIR COLOURS[,COLOURS...] IMAGE...

Each IMAGE is decoded by Pillow and written as OUT_DIR/<n>.ppm (n = 0, 1, ... in the order
given), the file the caller quantises itself. Each is then reduced to every number of
colours by
  - Pillow: Image.quantize(colors=N), its default method (median cut for RGB images); with
    no palette given Pillow maps every pixel to its box's colour and does not dither;
  - ImageMagick: convert IN +dither -colors N OUT (its colour tree, no dithering; +dither
    must come before -colors to take effect);
and one line per image and size is printed:

    <n> N PSNR_PILLOW PSNR_MAGICK

the PSNR over the three channels, in dB, of each result against the decoded image.
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image


def psnr(a, b):
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    mse = ((a - b) ** 2).mean()
    return float("inf") if mse == 0 else 10 * np.log10(255.0 * 255.0 / mse)


def main():
    out_dir, sizes, images = sys.argv[1], [int(v) for v in sys.argv[2].split(",")], sys.argv[3:]
    for n, path in enumerate(images):
        im = Image.open(path).convert("RGB")
        ppm = os.path.join(out_dir, "%d.ppm" % n)
        im.save(ppm)
        for colours in sizes:
            pillow = psnr(im, im.quantize(colors=colours).convert("RGB"))
            reduced = os.path.join(out_dir, "%d_magick_%d.ppm" % (n, colours))
            subprocess.run(["convert", ppm, "+dither", "-colors", str(colours), reduced], check=True)
            magick = psnr(im, Image.open(reduced).convert("RGB"))
            os.remove(reduced)
            print("%d %d %.4f %.4f" % (n, colours, pillow, magick))


if __name__ == "__main__":
    main()
