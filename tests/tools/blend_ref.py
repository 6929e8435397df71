#!/usr/bin/env python3
"""Reference results of the 44 blend operations and the two YCbCr conversions.

Written from the operations' formulas alone (not from the C++ code), with numpy.
Usage:

    blend_ref.py OUTPUT_FOLDER [--raw]

Writes into OUTPUT_FOLDER:

  tables.txt  one line per operation: "ORDINAL NAME SHA256" of its exhaustive table, then
              "RGBToYCbCr SHA256" and "YCbCrToRGB SHA256" of the two conversions.
  pixels.txt  sampled whole-pixel cases: "NAME ROW sr sg sb dr dg db rr rg rb".

With --raw it also writes each operation's table as NAME.bin, so that a mismatch can be
located byte by byte.

The exhaustive table of an operation: for s and d in 0..255 (s outer), the source pixel
is (b, g, r) = (s, d, (s + d) mod 256), the destination (d, s, (s + 2d) mod 256) and the
row s + d. Each channel position thus meets every (source, destination) pair once. The
table is the 65536 destination pixels after the blend, three bytes each in memory order
b, g, r. The conversions hash the Y, Cb, Cr bytes of (r, g, b) and the r, g, b bytes of
(Y, Cb, Cr) over a sampled domain (see conversion_inputs): the first component (r, or Y)
outer, then the second, then the third.

The grey weights of rslStereoBW are the defaults 21, 71, 8 (per cent). The cosine ramp is
T[i] = Round(64 - 64 cos(i pi / 255)). Rounding is half to even, Trunc toward zero. The
YCbCr conversions run in extended precision (numpy longdouble).
"""
import hashlib
import os
import sys

import numpy as np

OPS = [
    "rslNormal", "rslAdd", "rslSub", "rslDiv", "rslMul", "rslOR", "rslAND", "rslXOR", "rslMAX",
    "rslMIN", "rslAverage", "rslScreen", "rslNegation", "rslExclusion", "rslOverlay",
    "rslHardLight", "rslSoftLight", "rslXFader", "rslColorEdge", "rslColorBurn",
    "rslInverseColorDodge", "rslInverseColorBurn", "rslSoftDodge", "rslSoftBurn", "rslReflect",
    "rslGlow", "rslFreeze", "rslEat", "rslSubtractive", "rslInterpolation", "rslStamp", "rslRed",
    "rslGreen", "rslBlue", "rslHue", "rslSaturation", "rslColor", "rslLuminosity", "rslStereoBW",
    "rslStereoColor", "rslStereoColorDubois", "rslStereoEven", "rslStereoOdd", "rslLuminosity2",
]
assert len(OPS) == 44

GREY = (21, 71, 8)
I64 = np.int64


def clamp_byte(x):
    return np.clip(x, 0, 255)


def round_half_even(x):
    # numpy's rint rounds halves to the even neighbour.
    return np.rint(x)


def safe_div(num, den, ok):
    """num div den where ok, 0 elsewhere (den may be 0 there)."""
    return np.where(ok, num // np.where(ok, den, 1), 0)


def ramp():
    i = np.arange(256, dtype=np.float64)
    return round_half_even(64.0 - 64.0 * np.cos(i * np.pi / 255.0)).astype(I64)


# ---------------------------------------------------------------------------
# Channel operations: s and d are int64 arrays; the result has their shape.

def ch_add(s, d): return clamp_byte(d + s)
def ch_sub(s, d): return np.abs(d - s)
def ch_div(s, d): return d // np.maximum(s, 1)
def ch_mul(s, d): return (s * d) >> 8
def ch_or(s, d): return d | s
def ch_and(s, d): return d & s
def ch_xor(s, d): return d ^ s
def ch_max(s, d): return np.maximum(d, s)
def ch_min(s, d): return np.minimum(d, s)
def ch_average(s, d): return (d + s) >> 1


def ch_screen(s, d):
    return np.trunc(255.0 - (255 - d) * (255 - s) / 255.0).astype(I64)


def ch_negation(s, d): return 255 - np.abs(255 - s - d)
def ch_exclusion(s, d): return s + d - ((s * d) >> 7)


def ch_overlay(s, d):
    return np.where(d < 128, (s * d) >> 7, 255 - (((255 - s) * (255 - d)) >> 7))


def ch_hardlight(s, d):
    return np.where(s < 128, (s * d) >> 7, 255 - (((255 - s) * (255 - d)) >> 7))


def ch_softlight(s, d):
    a = s / 255.0
    b = d / 255.0
    x = np.where(a < 0.5, (1 - 2 * a) * b * b + 2 * a * b, np.sqrt(b) * (2 * a - 1) + 2 * b * (1 - a))
    return np.trunc(x * 255.0).astype(I64)


def ch_xfader(s, d):
    p = (s * d) >> 8
    q = ((255 - d) * (255 - s)) >> 8
    return p + (((255 - q - p) * d) >> 8)


def ch_coloredge(s, d):
    return np.where(s == 255, 255, np.minimum(255, safe_div(d * 256, 255 - s, s != 255)))


def ch_colorburn(s, d):
    return np.where(s == 0, 0, np.maximum(0, 255 - safe_div((255 - d) * 256, s, s != 0)))


def ch_inversecolordodge(s, d):
    return np.where(d == 255, 255, np.minimum(255, safe_div(s * 256, 255 - d, d != 255)))


def ch_inversecolorburn(s, d):
    return np.where(d == 0, 0, np.maximum(0, 255 - safe_div((255 - s) * 256, d, d != 0)))


def ch_softdodge(s, d):
    low = s + d < 256
    first = np.where(s == 255, 255, np.minimum(255, safe_div(d * 128, 255 - s, low & (s != 255))))
    second = np.maximum(0, 255 - safe_div((255 - s) * 128, d, ~low))
    return np.where(low, first, second)


def ch_softburn(s, d):
    low = s + d < 256
    first = np.where(d == 255, 255, np.minimum(255, safe_div(s * 128, 255 - d, low & (d != 255))))
    second = np.maximum(0, 255 - safe_div((255 - d) * 128, s, ~low))
    return np.where(low, first, second)


def ch_reflect(s, d):
    return np.where(s == 255, 255, np.minimum(255, safe_div(d * d, 255 - s, s != 255)))


def ch_glow(s, d):
    return np.where(d == 255, 255, np.minimum(255, safe_div(s * s, 255 - d, d != 255)))


def ch_freeze(s, d):
    return np.where(s == 0, 0, np.maximum(0, 255 - safe_div((255 - d) * (255 - d), s, s != 0)))


def ch_eat(s, d):
    return np.where(d == 0, 0, np.maximum(0, 255 - safe_div((255 - s) * (255 - s), d, d != 0)))


def ch_subtractive(s, d): return clamp_byte(d + s - 256)


def ch_interpolation(s, d):
    t = ramp()
    return np.minimum(255, t[s] + t[d])


def ch_stamp(s, d): return clamp_byte(d + 2 * s - 256)


CHANNEL = {
    "rslAdd": ch_add, "rslSub": ch_sub, "rslDiv": ch_div, "rslMul": ch_mul, "rslOR": ch_or,
    "rslAND": ch_and, "rslXOR": ch_xor, "rslMAX": ch_max, "rslMIN": ch_min,
    "rslAverage": ch_average, "rslScreen": ch_screen, "rslNegation": ch_negation,
    "rslExclusion": ch_exclusion, "rslOverlay": ch_overlay, "rslHardLight": ch_hardlight,
    "rslSoftLight": ch_softlight, "rslXFader": ch_xfader, "rslColorEdge": ch_coloredge,
    "rslColorBurn": ch_colorburn, "rslInverseColorDodge": ch_inversecolordodge,
    "rslInverseColorBurn": ch_inversecolorburn, "rslSoftDodge": ch_softdodge,
    "rslSoftBurn": ch_softburn, "rslReflect": ch_reflect, "rslGlow": ch_glow,
    "rslFreeze": ch_freeze, "rslEat": ch_eat, "rslSubtractive": ch_subtractive,
    "rslInterpolation": ch_interpolation, "rslStamp": ch_stamp,
}

# ---------------------------------------------------------------------------
# Colour models. Pixels are (r, g, b) tuples of int64 arrays.


def rgb_to_hsl(r, g, b):
    R, G, B = r / 255.0, g / 255.0, b / 255.0
    mn = np.minimum(np.minimum(R, G), B)
    mx = np.maximum(np.maximum(R, G), B)
    L = (mn + mx) / 2.0
    grey = mn == mx
    d = np.where(grey, 1.0, mx - mn)
    S = np.where(L < 0.5, d / np.where(grey, 1.0, mx + mn), d / np.where(grey, 1.0, 2.0 - mx - mn))
    h = np.where(R == mx, (G - B) / d, np.where(G == mx, (B - R) / d + 2.0, (R - G) / d + 4.0))
    H = h / 6.0
    H = np.where(H < 0.0, H + 1.0, H)
    return np.where(grey, 0.0, H), np.where(grey, 0.0, S), L


def hue_to_rgb(m1, m2, h):
    h = np.where(h < 0.0, h + 1.0, np.where(h > 1.0, h - 1.0, h))
    return np.where(6.0 * h < 1.0, m1 + (m2 - m1) * h * 6.0,
                    np.where(2.0 * h < 1.0, m2,
                             np.where(3.0 * h < 2.0, m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0, m1)))


def unit_to_byte(c):
    return clamp_byte(round_half_even(c * 255.0)).astype(I64)


def hsl_to_rgb(H, S, L):
    H = np.where(H < 0.0, H + 1.0, np.where(H > 1.0, H - 1.0, H))
    S = np.clip(S, 0.0, 1.0)
    L = np.clip(L, 0.0, 1.0)
    m2 = np.where(L <= 0.5, L * (S + 1.0), S + L - S * L)
    m1 = 2.0 * L - m2
    grey = S == 0.0
    r = np.where(grey, L, hue_to_rgb(m1, m2, H + 1.0 / 3.0))
    g = np.where(grey, L, hue_to_rgb(m1, m2, H))
    b = np.where(grey, L, hue_to_rgb(m1, m2, H - 1.0 / 3.0))
    return unit_to_byte(r), unit_to_byte(g), unit_to_byte(b)


X = np.longdouble


def L(text):
    return np.longdouble(text)


def ycc_byte(v):
    return clamp_byte(np.trunc(v)).astype(I64)


def rgb_to_ycbcr(r, g, b):
    R, G, B = r.astype(X), g.astype(X), b.astype(X)
    y = L("0.299") * R + L("0.587") * G + L("0.114") * B
    cb = L("-0.16874") * R - L("0.33126") * G + L("0.5") * B + X(128)
    cr = L("0.5") * R - L("0.41869") * G - L("0.08131") * B + X(128)
    return ycc_byte(y), ycc_byte(cb), ycc_byte(cr)


def ycbcr_to_rgb(y, cb, cr):
    Y = y.astype(X)
    CB = cb.astype(X) - X(128)
    CR = cr.astype(X) - X(128)
    r = Y + L("1.402") * CR
    g = Y - L("0.34414") * CB - L("0.71414") * CR
    b = Y + L("1.772") * CB
    return ycc_byte(r), ycc_byte(g), ycc_byte(b)


# ---------------------------------------------------------------------------
# Whole-pixel operations: src and dst are (r, g, b); the result is (r, g, b).


def px_hsl(take_h, take_s, take_l):
    def op(src, dst, row):
        hs, ss, ls = rgb_to_hsl(*src)
        hd, sd, ld = rgb_to_hsl(*dst)
        return hsl_to_rgb(hs if take_h else hd, ss if take_s else sd, ls if take_l else ld)
    return op


def grey(p):
    r, g, b = p
    return clamp_byte((r * GREY[0] + g * GREY[1] + b * GREY[2]) // 100)


def px_stereo_bw(src, dst, row):
    gs = grey(src)
    return grey(dst), gs, gs


def px_dubois(src, dst, row):
    sr, sg, sb = (c.astype(np.float64) for c in src)
    dr, dg, db = (c.astype(np.float64) for c in dst)
    R = 0.4561 * dr + 0.500484 * dg + 0.176381 * db - 0.0434706 * sr - 0.0879388 * sg - 0.00155529 * sb
    G = -0.0400822 * dr - 0.0378246 * dg - 0.0157589 * db + 0.378476 * sr + 0.73364 * sg - 0.0184503 * sb
    B = -0.0152161 * dr - 0.0205971 * dg - 0.00546856 * db - 0.0721527 * sr - 0.112961 * sg + 1.2264 * sb
    return tuple(clamp_byte(round_half_even(v)).astype(I64) for v in (R, G, B))


def px_rows(parity):
    def op(src, dst, row):
        take = (row & 1) == parity
        return tuple(np.where(take, a, b) for a, b in zip(src, dst))
    return op


def px_luminosity2(src, dst, row):
    ys, _, _ = rgb_to_ycbcr(*src)
    _, cbd, crd = rgb_to_ycbcr(*dst)
    return ycbcr_to_rgb(ys, cbd, crd)


def px_copy(src, dst, row):
    return src


PIXEL = {
    "rslNormal": px_copy,
    "rslRed": lambda s, d, row: (s[0], d[1], d[2]),
    "rslGreen": lambda s, d, row: (d[0], s[1], d[2]),
    "rslBlue": lambda s, d, row: (d[0], d[1], s[2]),
    "rslHue": px_hsl(True, False, False),
    "rslSaturation": px_hsl(False, True, False),
    "rslColor": px_hsl(True, True, False),
    "rslLuminosity": px_hsl(False, False, True),
    "rslStereoBW": px_stereo_bw,
    "rslStereoColor": px_copy,
    "rslStereoColorDubois": px_dubois,
    "rslStereoEven": px_rows(0),
    "rslStereoOdd": px_rows(1),
    "rslLuminosity2": px_luminosity2,
}
assert set(PIXEL) | set(CHANNEL) == set(OPS) and not set(PIXEL) & set(CHANNEL)


def blend(name, src, dst, row):
    """(r, g, b) of the destination after the blend."""
    if name in CHANNEL:
        f = CHANNEL[name]
        return tuple(f(s, d) for s, d in zip(src, dst))
    return PIXEL[name](src, dst, row)


def to_bytes(r, g, b):
    """Pixels in memory order b, g, r."""
    out = np.empty(r.size * 3, dtype=np.uint8)
    out[0::3] = b.ravel()
    out[1::3] = g.ravel()
    out[2::3] = r.ravel()
    return out.tobytes()


def exhaustive_inputs():
    s, d = np.meshgrid(np.arange(256, dtype=I64), np.arange(256, dtype=I64), indexing="ij")
    s, d = s.ravel(), d.ravel()
    src = ((s + d) & 255, d, s)           # (r, g, b): b = s, g = d, r = s + d
    dst = ((s + 2 * d) & 255, s, d)       # (r, g, b): b = d, g = s, r = s + 2d
    return src, dst, s + d


def conversion_inputs(first):
    """The sampled domain of the conversions for one value of the first component f:
    every second component v (outer) and, for each, the 18 third components
    (15 j + f) mod 256, j = 0..17 (inner), so every third value occurs across the f."""
    v, j = np.meshgrid(np.arange(256, dtype=I64), np.arange(18, dtype=I64), indexing="ij")
    v, w = v.ravel(), ((15 * j + first) & 255).ravel()
    return np.full(v.shape, first, dtype=I64), v, w


def conversion_hashes():
    hy, hr = hashlib.sha256(), hashlib.sha256()
    for first in range(256):
        f, g, b = conversion_inputs(first)
        out = np.empty(g.size * 3, dtype=np.uint8)
        out[0::3], out[1::3], out[2::3] = rgb_to_ycbcr(f, g, b)
        hy.update(out.tobytes())
        out[0::3], out[1::3], out[2::3] = ycbcr_to_rgb(f, g, b)
        hr.update(out.tobytes())
    return hy.hexdigest(), hr.hexdigest()


SPECIAL = [(0, 0, 0), (255, 255, 255), (128, 128, 128), (255, 0, 0), (0, 255, 0), (0, 0, 255),
           (127, 127, 127), (10, 200, 30), (255, 255, 0), (1, 0, 0)]


class Lcg:
    """A fixed 64-bit linear congruential generator: the samples stay the same whatever
    numpy's own generators do in later versions."""

    def __init__(self, seed):
        self.state = seed

    def integers(self, limit, size):
        out = np.empty(size, dtype=I64)
        flat = out.reshape(-1)
        for i in range(flat.size):
            self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            flat[i] = (self.state >> 33) % limit
        return out


def sampled_pixels(rng):
    lines = []
    picked = OPS[31:] + ["rslNormal"]
    n = 400
    for name in picked:
        v = rng.integers(256, (6, n))
        # Greys, primaries and extremes first: the colour models branch on them.
        for k, (a, b) in enumerate(zip(SPECIAL, SPECIAL[::-1])):
            v[:3, k], v[3:, k] = a, b
        row = rng.integers(1 << 20, n)
        src, dst = (v[0], v[1], v[2]), (v[3], v[4], v[5])
        res = blend(name, src, dst, row)
        for i in range(n):
            vals = [row[i], *(c[i] for c in src), *(c[i] for c in dst), *(c[i] for c in res)]
            lines.append(name + " " + " ".join(str(int(x)) for x in vals))
    return lines


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    raw = "--raw" in sys.argv[2:]
    os.makedirs(folder, exist_ok=True)
    src, dst, row = exhaustive_inputs()
    lines = []
    for i, name in enumerate(OPS):
        data = to_bytes(*blend(name, src, dst, row))
        lines.append(f"{i} {name} {hashlib.sha256(data).hexdigest()}")
        if raw:
            with open(os.path.join(folder, name + ".bin"), "wb") as f:
                f.write(data)
    hy, hr = conversion_hashes()
    lines.append(f"RGBToYCbCr {hy}")
    lines.append(f"YCbCrToRGB {hr}")
    with open(os.path.join(folder, "tables.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "pixels.txt"), "w") as f:
        f.write("\n".join(sampled_pixels(Lcg(20261212))) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
