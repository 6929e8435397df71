#!/usr/bin/env python3
"""Reference table for the colour-model conversions of rscolorconv.

Written from the conversion formulas alone (not from the C++ code), with numpy's
extended precision for the L*a*b* conversions. Usage:

    colorconv_reference.py OUTPUT_FILE

Each line of the output is one case:

    NAME in... ; out... ; raw...

`out` holds the integer (or, for RGBToHSL, real) results. `raw` holds, for each output
that is rounded or truncated, the real value before that step, so that a reader can
allow a difference of one only where the value lies on a rounding boundary. Cases are
fixed grids plus a seeded random sample, so the table is the same on every run.
"""
import random
import sys

import numpy as np

X = np.longdouble


def L(text):
    return np.longdouble(text)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def trunc_mod(a, b):
    return a - b * trunc_div(a, b)


def round_half_even(v):
    f = np.floor(v)
    d = v - f
    r = int(f)
    if d > 0.5 or (d == 0.5 and r % 2 != 0):
        r += 1
    return r


def clamp_byte(i):
    return 0 if i < 0 else (255 if i > 255 else i)


# ---------------------------------------------------------------------------
# L*a*b*

EPS = L("0.008856")


def lab_f(t):
    if t > EPS:
        return np.power(t, X(1) / X(3))
    return L("7.787") * t + X(16) / X(116)


def to_linear(v):
    c = X(v) / X(255)
    if c > L("0.04045"):
        return np.power((c + L("0.055")) / L("1.055"), L("2.4"))
    return c / L("12.92")


def rgb_to_lab(R, G, B):
    r, g, b = to_linear(R), to_linear(G), to_linear(B)
    x = (L("0.412453") * r + L("0.35758") * g + L("0.180423") * b) / L("0.95047")
    y = L("0.212671") * r + L("0.71516") * g + L("0.072169") * b
    z = (L("0.019334") * r + L("0.119193") * g + L("0.950227") * b) / L("1.08883")
    if y > EPS:
        fy = np.power(y, X(1) / X(3))
        lstar = X(116) * fy - X(16)
    else:
        lstar = L("903.3") * y
        fy = L("7.787") * y + X(16) / X(116)
    fx, fz = lab_f(x), lab_f(z)
    raw = [lstar * L("2.55"), (fx - fy) * X(500), (fy - fz) * X(200)]
    outs = []
    for i, v in enumerate(raw):
        low = int(v) & 0xFF  # int() truncates toward zero
        if i > 0 and low > 127:
            low -= 256
        outs.append(low)
    return outs, raw


def lab_to_rgb(l, a, b):
    fy = (X(l) * L("0.39215686275") + X(16)) / X(116)
    fx = fy + X(a) / X(500)
    fz = fy - X(b) / X(200)

    def inv(f):
        p = f * f * f
        return p if p > EPS else (f - L("0.13793103448")) / L("7.787")

    y = inv(fy)
    x = inv(fx) * L("0.95047")
    z = inv(fz) * L("1.08883")
    lin = [
        L("3.2406") * x - L("1.5372") * y - L("0.4986") * z,
        L("-0.9689") * x + L("1.8758") * y + L("0.0415") * z,
        L("0.0557") * x - L("0.204") * y + L("1.057") * z,
    ]
    raw, outs = [], []
    for c in lin:
        if c > L("0.0031308"):
            c = L("1.055") * np.power(c, L("0.41666666667")) - L("0.055")
        else:
            c = L("12.92") * c
        v = c * X(255)
        raw.append(v)
        outs.append(clamp_byte(round_half_even(v)))
    return outs, raw


# ---------------------------------------------------------------------------
# HSL (doubles)

def rgb_to_hsl(R, G, B):
    r, g, b = R / 255.0, G / 255.0, B / 255.0
    mn, mx = min(r, g, b), max(r, g, b)
    lum = (mn + mx) / 2.0
    if mn == mx:
        return [0.0, 0.0, lum]
    d = mx - mn
    s = d / (mx + mn) if lum < 0.5 else d / (2.0 - mx - mn)
    if r == mx:
        h = (g - b) / d
    elif g == mx:
        h = (b - r) / d + 2.0
    else:
        h = (r - g) / d + 4.0
    h /= 6.0
    if h < 0:
        h += 1.0
    return [h, s, lum]


def hsl_to_rgb(h, s, lum):
    if h < 0:
        h += 1.0
    elif h > 1:
        h -= 1.0
    s = min(max(s, 0.0), 1.0)
    lum = min(max(lum, 0.0), 1.0)
    if s == 0:
        chans = [lum, lum, lum]
    else:
        m2 = lum * (s + 1.0) if lum <= 0.5 else s + lum - s * lum
        m1 = 2.0 * lum - m2

        def hue(x):
            if x < 0:
                x += 1.0
            elif x > 1:
                x -= 1.0
            if 6.0 * x < 1.0:
                return m1 + (m2 - m1) * x * 6.0
            if 2.0 * x < 1.0:
                return m2
            if 3.0 * x < 2.0:
                return m1 + (m2 - m1) * (2.0 / 3.0 - x) * 6.0
            return m1

        chans = [hue(h + 1.0 / 3.0), hue(h), hue(h - 1.0 / 3.0)]
    raw = [c * 255.0 for c in chans]
    return [clamp_byte(round_half_even(v)) for v in raw], raw


# ---------------------------------------------------------------------------
# HSV on both scales (integers)

def hue_of(r, g, b, mx, mn):
    d = mx - mn
    if r == mx:
        h = trunc_div((g - b) * 60, d)
    elif g == mx:
        h = trunc_div((b - r) * 60, d) + 120
    else:
        h = trunc_div((r - g) * 60, d) + 240
    return h + 360 if h < 0 else h


def rgb_to_hsv(R, G, B):
    r, g, b = (round_half_even(X(c) / X(255) * X(99)) for c in (R, G, B))
    mx, mn = max(r, g, b), min(r, g, b)
    s = trunc_div((mx - mn) * 99, mx) if mx > 0 else 0
    h = 0 if s == 0 else hue_of(r, g, b, mx, mn)
    return [h, s, mx]


def sector_rgb(h, s, v, scale):
    f = trunc_mod(h, 60)
    sector = trunc_div(h, 60)
    p = v - trunc_div(v * s, scale)
    q = v - trunc_div(v * s * f, 60 * scale)
    t = v - trunc_div(v * s * (60 - f), 60 * scale)
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][sector]


def hsv_to_rgb(h, s, v):
    if h < 0:
        h += 360
    elif h > 359:
        h -= 360
    s = min(max(s, 0), 99)
    v = min(max(v, 0), 99)
    chans = (v, v, v) if s == 0 else sector_rgb(h, s, v, 99)
    raw = [X(c) / X(99) * X(255) for c in chans]
    return [clamp_byte(round_half_even(x)) for x in raw], raw


def rgb_to_hsv255(R, G, B):
    mx, mn = max(R, G, B), min(R, G, B)
    s = trunc_div((mx - mn) * 255, mx) if mx > 0 else 0
    h = 0 if s == 0 else hue_of(R, G, B, mx, mn)
    return [h, s, mx]


def hsv255_to_rgb(h, s, v):
    if h == 360:
        h = 0
    if s == 0:
        return [v & 0xFF] * 3
    return [c & 0xFF for c in sector_rgb(h, s, v, 255)]


# ---------------------------------------------------------------------------
# YCbCr, 48-bit, hex

def studio_ycbcr(y, cb, cr):
    d = 1.164 * (y - 16)
    raw = [d + 1.596 * (cr - 128), d - 0.813 * (cr - 128) - 0.391 * (cb - 128), d + 2.018 * (cb - 128)]
    return [clamp_byte(round_half_even(np.float64(v))) for v in raw], raw


def color_to_hex(color):
    v = color & 0xFFFFFFFF
    return "#%02X%02X%02X" % (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)


# ---------------------------------------------------------------------------

def fmt(v):
    if isinstance(v, (float, np.floating)):
        return repr(float(v)) if not isinstance(v, np.longdouble) else np.format_float_positional(v, precision=21)
    return str(v)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: colorconv_reference.py OUTPUT_FILE")
    rnd = random.Random(20261212)
    lines = []

    def emit(name, ins, outs, raw=()):
        lines.append("%s %s ; %s ; %s" % (name, " ".join(fmt(i) for i in ins), " ".join(fmt(o) for o in outs),
                                          " ".join(fmt(r) for r in raw)))

    grid = list(range(0, 256, 15)) + [1, 127, 128, 254]
    rgbs = [(r, g, b) for r in grid for g in grid for b in grid]
    rgbs += [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(3000)]
    for r, g, b in rgbs:
        outs, raw = rgb_to_lab(r, g, b)
        emit("RGBToCIELab", (r, g, b), outs, raw)
        emit("RGBToHSL", (r, g, b), rgb_to_hsl(r, g, b))
        emit("RGBToHSV", (r, g, b), rgb_to_hsv(r, g, b))
        emit("RGBToHSV255", (r, g, b), rgb_to_hsv255(r, g, b))
        emit("RGBToRGB48", (r, g, b), (r * 257, g * 257, b * 257))

    labs = [(l, a, b) for l in range(0, 256, 17) for a in range(-128, 128, 16) for b in range(-128, 128, 16)]
    labs += [(255, 0, 0), (0, 0, 0), (255, 127, 127), (0, -128, -128), (128, 127, -128)]
    labs += [(rnd.randrange(256), rnd.randrange(-128, 128), rnd.randrange(-128, 128)) for _ in range(2000)]
    for l, a, b in labs:
        outs, raw = lab_to_rgb(l, a, b)
        emit("CIELabToRGB", (l, a, b), outs, raw)

    for _ in range(3000):
        h = rnd.uniform(-0.9, 1.9)
        s = rnd.uniform(-0.2, 1.2)
        lum = rnd.uniform(-0.2, 1.2)
        outs, raw = hsl_to_rgb(h, s, lum)
        emit("HSLToRGB", (h, s, lum), outs, raw)

    hsv_in = [(h, s, v) for h in range(-359, 720, 37) for s in range(-10, 151, 20) for v in range(-10, 151, 20)]
    hsv_in += [(rnd.randrange(0, 360), rnd.randrange(0, 100), rnd.randrange(0, 100)) for _ in range(2000)]
    for h, s, v in hsv_in:
        outs, raw = hsv_to_rgb(h, s, v)
        emit("HSVToRGB", (h, s, v), outs, raw)

    hsv255_in = [(h, s, v) for h in range(0, 361, 24) for s in range(0, 256, 51) for v in range(0, 256, 51)]
    hsv255_in += [(360, 200, 100), (359, 255, 255)]
    hsv255_in += [(rnd.randrange(0, 361), rnd.randrange(0, 256), rnd.randrange(0, 256)) for _ in range(2000)]
    for h, s, v in hsv255_in:
        emit("HSV255ToRGB", (h, s, v), hsv255_to_rgb(h, s, v))

    ycc = [(y, cb, cr) for y in range(0, 256, 17) for cb in range(0, 256, 17) for cr in range(0, 256, 17)]
    ycc += [(16, 128, 128), (235, 128, 128), (235, 240, 240), (16, 16, 16)]
    for y, cb, cr in ycc:
        outs, raw = studio_ycbcr(y, cb, cr)
        emit("StudioYCbCrToRGB", (y, cb, cr), outs, raw)

    colors = [0, 0xFF, 0xFF00, 0xFF0000, 0x00FFFFFF, 0x1FFFFFFF, -16777211, 0x123456]
    colors += [rnd.randrange(-2**31, 2**31) for _ in range(500)]
    for c in colors:
        emit("ColorToHex", (c,), (color_to_hex(c),))

    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("\n".join(lines))
        out.write("\n")


if __name__ == "__main__":
    main()
