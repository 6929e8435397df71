# Independent computation of the HSV box's picture (square and hue bar, no markers) with
# Pillow, compared with a drawn picture pixel for pixel.
# Usage: hsvbox_oracle.py drawn.ppm hue bar_width gap gap_r gap_g gap_b
# Prints "ok" or the first differing pixel.
import struct
import sys

from PIL import Image


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def hsv_to_rgb(h, s, v):
    # Whole-number HSV on 0..99 scales, six 60-degree sectors, channels scaled to 0..255
    # with halves to even (Python's round).
    s = min(max(s, 0), 99)
    v = min(max(v, 0), 99)
    if s == 0:
        c = (v, v, v)
    else:
        f, sector = h % 60, h // 60
        p = v - v * s // 99
        q = v - v * s * f // 5940
        t = v - v * s * (60 - f) // 5940
        c = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][sector]
    return tuple(round(x / 99 * 255) for x in c)


drawn, hue, bar, gap = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
gap_rgb = tuple(int(x) for x in sys.argv[5:8])
img = Image.open(drawn).convert("RGB")
w, h = img.size
s_w = w - gap - bar
expect = Image.new("RGB", (w, h))
fs, fv, fh = f32(100 / s_w), f32(100 / h), f32(360 / h)
for a in range(h):
    y = h - 1 - a
    v = int(a * fv)
    for d in range(s_w):
        expect.putpixel((d, y), hsv_to_rgb(hue, int(d * fs), v))
    for x in range(s_w, s_w + gap):
        expect.putpixel((x, y), gap_rgb)
    bar_rgb = hsv_to_rgb(int(a * fh), 99, 99)
    for x in range(s_w + gap, w):
        expect.putpixel((x, y), bar_rgb)
for y in range(h):
    for x in range(w):
        if img.getpixel((x, y)) != expect.getpixel((x, y)):
            print("differs at", x, y, img.getpixel((x, y)), "expected", expect.getpixel((x, y)))
            sys.exit(1)
print("ok")
