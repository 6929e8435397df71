#!/usr/bin/env python3
"""Times one Pillow operation inside one process, for the benchmarks that run it beside ours.

Usage: pillow_time.py IMAGE REPS OP [ARG ...]
Loads IMAGE once (not timed), runs OP once to warm up and then REPS times, each call making
a new image as ours do, and prints the median time of one call in milliseconds, then the
median processor time of one call in milliseconds, on a line of their own (bench_common.h
reads them). Pillow works on one thread. Operations:
  resize W H FILTER   Image.resize to W x H with FILTER (a PIL.Image filter name)
  rotate90            Image.transpose(ROTATE_270): a quarter turn clockwise
  rotate30            Image.rotate(30, BILINEAR, expand=True): anticlockwise, the canvas
                      grown to the bounding box, black outside
  flip-h              Image.transpose(FLIP_LEFT_RIGHT)
  grey                Image.convert("L"): 0.299 R + 0.587 G + 0.114 B, rounded
  blur SIGMA          Image.filter(GaussianBlur(SIGMA))
  quantize N          Image.quantize(colors=N): median cut, every pixel mapped, no dithering
  perspective W H A B C D E F G H
                      Image.transform((W, H), PERSPECTIVE, (A, ..., H), BILINEAR): output
                      (x, y) samples ((A x + B y + C) / w, (D x + E y + F) / w), w = G x + H y + 1
  composite OPACITY RAW X Y W H [RAW X Y W H ...]
                      layers over IMAGE: each RAW a file of W x H RGBA bytes (read once),
                      its alpha times OPACITY (Image.point through a table), then
                      Image.alpha_composite onto a copy of IMAGE at (X, Y) in turn. IMAGE is
                      made RGBA once, outside the timing (alpha_composite takes RGBA only).
  png-save LEVEL      Image.save as PNG at zlib LEVEL (Pillow's own filter choice) into
                      memory (io.BytesIO)
  tiff-save           Image.save as uncompressed TIFF into memory (io.BytesIO)
  frames OUT KIND     IMAGE opened again, every frame decoded and copied (ImageSequence),
                      then all saved into the file OUT with save_all: KIND "gif" keeps each
                      frame's duration, any other KIND is the TIFF compression (tiff_lzw ...)
"""
import io
import statistics
import sys
import time

from PIL import Image, ImageFilter, ImageSequence

R = getattr(Image, "Resampling", Image)
T = getattr(Image, "Transpose", Image)


def operation(im, op, args):
    if op == "resize":
        size = (int(args[0]), int(args[1]))
        resample = getattr(R, args[2])
        return lambda: im.resize(size, resample)
    if op == "rotate90":
        return lambda: im.transpose(T.ROTATE_270)
    if op == "rotate30":
        return lambda: im.rotate(30, resample=R.BILINEAR, expand=True)
    if op == "flip-h":
        return lambda: im.transpose(T.FLIP_LEFT_RIGHT)
    if op == "grey":
        return lambda: im.convert("L")
    if op == "blur":
        f = ImageFilter.GaussianBlur(float(args[0]))
        return lambda: im.filter(f)
    if op == "quantize":
        n = int(args[0])
        return lambda: im.quantize(colors=n)
    if op == "perspective":
        size = (int(args[0]), int(args[1]))
        coeffs = tuple(float(v) for v in args[2:10])
        method = getattr(Image, "Transform", Image).PERSPECTIVE
        return lambda: im.transform(size, method, coeffs, R.BILINEAR)
    if op == "composite":
        return composite(im, args)
    if op == "png-save":
        level = int(args[0])
        return lambda: im.save(io.BytesIO(), "PNG", compress_level=level)
    if op == "tiff-save":
        return lambda: im.save(io.BytesIO(), "TIFF")
    if op == "frames":
        return lambda: frames(im.filename, args[0], args[1])
    sys.exit("pillow_time: unknown operation " + op)


def frames(path, out, kind):
    with Image.open(path) as src:
        pages = [f.copy() for f in ImageSequence.Iterator(src)]
    if kind == "gif":
        durations = [p.info.get("duration", 0) for p in pages]
        pages[0].save(out, save_all=True, append_images=pages[1:], duration=durations, loop=0)
    else:
        pages[0].save(out, save_all=True, append_images=pages[1:], compression=kind)
    return pages


def composite(im, args):
    opacity = float(args[0])
    layers = []
    for i in range(1, len(args), 5):
        raw, x, y, w, h = args[i], int(args[i + 1]), int(args[i + 2]), int(args[i + 3]), int(args[i + 4])
        with open(raw, "rb") as f:
            layers.append((Image.frombytes("RGBA", (w, h), f.read()), (x, y)))
    base = im.convert("RGBA")
    table = [int(v * opacity) for v in range(256)]

    def run():
        out = base.copy()
        for layer, at in layers:
            r, g, b, a = layer.split()
            out.alpha_composite(Image.merge("RGBA", (r, g, b, a.point(table))), at)
        return out

    return run


def main():
    path, reps, op = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    im = Image.open(path)
    im.load()
    fn = operation(im, op, sys.argv[4:])
    fn()
    times, cpu = [], []
    for _ in range(max(1, reps)):
        t, c = time.perf_counter(), time.process_time()
        out = fn()
        times.append(time.perf_counter() - t)
        cpu.append(time.process_time() - c)
        del out
    print("%.3f %.3f" % (statistics.median(times) * 1000, statistics.median(cpu) * 1000))


if __name__ == "__main__":
    main()
