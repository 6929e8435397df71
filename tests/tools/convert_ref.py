#!/usr/bin/env python3
"""Reference results of the bitmap's pixel-format conversion.

A second implementation, with numpy, of the conversion rules between the eleven pixel
formats, written from their description. Usage:

    convert_ref.py FOLDER

FOLDER holds "meta.txt" (width, height and the three grey weights in per cent) and, for
each source format NAME, "src_NAME.raw": the rows of the image one after the other, each
row only its used bytes (no padding), multi-byte values little-endian; "src_rs8p.pal"
holds the 256 palette entries of the rs8p source as b, g, r bytes.

For every source S and target D that have a defined result, the script writes
"out_S_D.raw" in the same raw form. 1-bit targets are written three times, one per
dither method: "out_S_rs1g_ordered.raw", "..._threshold.raw", "..._dither.raw". Palette
targets from colour images (the quantiser's work) are not written; palette targets from
grey images are written as indexes, with their palette in "out_S_rs8p.pal".
"""
import os
import sys

try:
    import numpy as np
except ImportError:  # the test skips on this exit code
    sys.exit(77)

FORMATS = ["rs1g", "rs8p", "rs8g", "rs16g", "rs24RGB", "rs32f", "rsCMYK", "rs48RGB", "rsCIELab", "rs32RGB"]

BAYER = np.array([
    [0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26],
    [12, 44, 4, 36, 14, 46, 6, 38], [60, 28, 52, 20, 62, 30, 54, 22],
    [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
    [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21]], dtype=np.int64)

L = np.longdouble


# ---------------------------------------------------------------------------
# Raw rows <-> arrays.  An image is a dict: fmt, and arrays by format.

def row_bytes(fmt, w):
    return {"rs1g": (w + 7) // 8, "rs8p": w, "rs8g": w, "rs16g": 2 * w, "rs24RGB": 3 * w, "rs32f": 4 * w,
            "rsCMYK": 4 * w, "rs48RGB": 6 * w, "rsCIELab": 3 * w, "rs32RGB": 4 * w}[fmt]


def decode(fmt, raw, w, h):
    b = np.frombuffer(raw, dtype=np.uint8).reshape(h, row_bytes(fmt, w))
    if fmt == "rs1g":
        return np.unpackbits(b, axis=1)[:, :w].astype(np.int64)
    if fmt in ("rs8p", "rs8g"):
        return b.astype(np.int64)
    if fmt == "rs16g":
        return b.copy().view("<u2").astype(np.int64)
    if fmt == "rs32f":
        return b.copy().view("<f4")
    if fmt == "rs48RGB":
        return b.copy().view("<u2").reshape(h, w, 3).astype(np.int64)  # r, g, b words
    n = 4 if fmt in ("rsCMYK", "rs32RGB") else 3
    return b.reshape(h, w, n).astype(np.int64)


def encode(fmt, a):
    if fmt == "rs1g":
        return np.packbits(a.astype(np.uint8), axis=1).tobytes()
    if fmt in ("rs8p", "rs8g", "rs24RGB", "rsCMYK", "rs32RGB"):
        return a.astype(np.uint8).tobytes()
    if fmt == "rsCIELab":
        return (a & 0xFF).astype(np.uint8).tobytes()
    if fmt in ("rs16g", "rs48RGB"):
        return a.astype("<u2").tobytes()
    if fmt == "rs32f":
        return a.astype("<f4").tobytes()
    raise ValueError(fmt)


# ---------------------------------------------------------------------------
# Colour formulas

class Ctx:
    def __init__(self, weights, palette):
        self.wr, self.wg, self.wb = weights
        self.palette = palette  # (256, 3) r, g, b


def grey8(c, r, g, b):
    return ((r * c.wr + g * c.wg + b * c.wb) // 100) & 0xFF


def grey16_8(r, g, b):
    return (r * 257 * 212 + g * 257 * 713 + b * 257 * 75) // 1000


def grey16_16(r, g, b):
    return (r * 212 + g * 713 + b * 75) // 1000


def greyF_8(r, g, b):
    return ((r.astype(np.float64) * 0.2126 + g * 0.7152 + b * 0.0722) / 255.0).astype(np.float32)


def float_to(v, scale):
    """v limited to 0..1 (NaN as 0), then Trunc (v * scale)."""
    d = v.astype(np.float64)
    d = np.where(np.isnan(d), 0.0, d)
    d = np.clip(d, 0.0, 1.0)
    return np.floor(d * scale).astype(np.int64)


def rgb_to_cmyk(r, g, b):
    k = np.maximum(np.maximum(r, g), b)
    safe = np.where(k > 0, k, 1)
    c = np.where(k > 0, r * 255 // safe, 255)
    m = np.where(k > 0, g * 255 // safe, 255)
    y = np.where(k > 0, b * 255 // safe, 255)
    return np.stack([c, m, y, k], axis=-1)


def cmyk_to_rgb(a):
    c, m, y, k = a[..., 0], a[..., 1], a[..., 2], a[..., 3]
    return c * k // 255, m * k // 255, y * k // 255


def lab_f(t):
    return np.where(t > L("0.008856"), np.power(np.maximum(t, L(0)), L(1) / L(3)), L("7.787") * t + L(16) / L(116))


def rgb_to_lab(r, g, b):
    def lin(v):
        c = v.astype(L) / L(255)
        return np.where(c > L("0.04045"), np.power((c + L("0.055")) / L("1.055"), L("2.4")), c / L("12.92"))
    rl, gl, bl = lin(r), lin(g), lin(b)
    X = (L("0.412453") * rl + L("0.35758") * gl + L("0.180423") * bl) / L("0.95047")
    Y = L("0.212671") * rl + L("0.71516") * gl + L("0.072169") * bl
    Z = (L("0.019334") * rl + L("0.119193") * gl + L("0.950227") * bl) / L("1.08883")
    big = Y > L("0.008856")
    fy = np.where(big, np.power(Y, L(1) / L(3)), L("7.787") * Y + L(16) / L(116))
    Ls = np.where(big, L(116) * fy - L(16), L("903.3") * Y)
    fx, fz = lab_f(X), lab_f(Z)
    lo = lambda v: np.trunc(v).astype(np.int64) & 0xFF
    sb = lambda v: ((v + 128) & 0xFF) - 128
    return np.stack([lo(Ls * L("2.55")), sb(lo((fx - fy) * L(500))), sb(lo((fy - fz) * L(200)))], axis=-1)


def lab_to_rgb(a):
    l, aa, bb = a[..., 0].astype(L), a[..., 1].astype(np.int8).astype(L), a[..., 2].astype(np.int8).astype(L)
    fy = (l * L("0.39215686275") + L(16)) / L(116)
    fx = fy + aa / L(500)
    fz = fy - bb / L(200)

    def t(f):
        p = f * f * f
        return np.where(p > L("0.008856"), p, (f - L("0.13793103448")) / L("7.787"))
    Y, X, Z = t(fy), t(fx) * L("0.95047"), t(fz) * L("1.08883")
    R = L("3.2406") * X - L("1.5372") * Y - L("0.4986") * Z
    G = L("-0.9689") * X + L("1.8758") * Y + L("0.0415") * Z
    B = L("0.0557") * X - L("0.204") * Y + L("1.057") * Z

    def gamma(c):
        c = np.where(c > L("0.0031308"), L("1.055") * np.power(np.maximum(c, L(0)), L("0.41666666667")) - L("0.055"),
                     L("12.92") * c)
        return np.clip(np.rint(c * L(255)), 0, 255).astype(np.int64)  # rint: halves to even
    return gamma(R), gamma(G), gamma(B)


# ---------------------------------------------------------------------------
# Source format -> r, g, b (the rs24RGB view) and the grey levels of black-and-white decisions

def to_rgb(fmt, a, c):
    if fmt == "rs1g":
        v = a * 255
        return v, v, v
    if fmt == "rs8p":
        p = c.palette[a]
        return p[..., 0], p[..., 1], p[..., 2]
    if fmt == "rs8g":
        return a, a, a
    if fmt == "rs16g":
        v = a >> 8
        return v, v, v
    if fmt == "rs24RGB":
        return a[..., 2], a[..., 1], a[..., 0]
    if fmt == "rs32f":
        v = float_to(a, 255)
        return v, v, v
    if fmt == "rsCMYK":
        return cmyk_to_rgb(a)
    if fmt == "rs48RGB":
        return a[..., 0] >> 8, a[..., 1] >> 8, a[..., 2] >> 8
    if fmt == "rsCIELab":
        return lab_to_rgb(a)
    if fmt == "rs32RGB":
        return a[..., 2], a[..., 1], a[..., 0]
    raise ValueError(fmt)


def bw_grey(fmt, a, c):
    if fmt == "rs16g":
        return a >> 8
    if fmt == "rs1g":
        return a * 255
    r, g, b = to_rgb(fmt, a, c)
    return grey8(c, r, g, b)


def from_rgb(fmt, r, g, b, c):
    """The rs24RGB -> fmt rule (1-bit: ordered dither)."""
    if fmt == "rs1g":
        return ordered(lv8(grey8(c, r, g, b)))
    if fmt == "rs8g":
        return grey8(c, r, g, b)
    if fmt == "rs16g":
        return grey16_8(r, g, b)
    if fmt == "rs24RGB":
        return np.stack([b, g, r], axis=-1)
    if fmt == "rs32f":
        return greyF_8(r, g, b)
    if fmt == "rsCMYK":
        return rgb_to_cmyk(r, g, b)
    if fmt == "rs48RGB":
        return np.stack([r * 257, g * 257, b * 257], axis=-1)
    if fmt == "rsCIELab":
        return rgb_to_lab(r, g, b)
    if fmt == "rs32RGB":
        return np.stack([b, g, r, np.full_like(r, 255)], axis=-1)
    raise ValueError(fmt)


def lv8(g):
    """Dither level of an 8-bit grey: g shr 2, full white 64."""
    return np.where(g == 255, 64, g >> 2)


def ordered(level):
    h, w = level.shape
    m = BAYER[np.arange(w)[None, :] % 8, np.arange(h)[:, None] % 8]
    return (m < level).astype(np.int64)


def grey3(v):
    return v, v, v


def direct(src, dst, a, c):
    """Rules of their own; None where the pair goes through rs24RGB."""
    if src == "rs1g":
        v8 = a * 255
        return {"rs8g": v8, "rs16g": a * 65535, "rs32f": a.astype(np.float32),
                "rs48RGB": np.stack([a * 65535] * 3, axis=-1),
                "rs32RGB": np.stack([v8, v8, v8, np.full_like(a, 255)], axis=-1)}.get(dst)
    if src == "rs8p":
        r, g, b = to_rgb(src, a, c)
        return {"rs8g": grey8(c, r, g, b), "rs16g": grey16_8(r, g, b), "rs32f": greyF_8(r, g, b),
                "rs48RGB": np.stack([r * 257, g * 257, b * 257], axis=-1),
                "rs1g": ordered(lv8(grey8(c, r, g, b)))}.get(dst)
    if src == "rs8g":
        return {"rs16g": a * 257, "rs32f": (a / 255.0).astype(np.float32),
                "rs48RGB": np.stack([a * 257] * 3, axis=-1), "rs1g": ordered(lv8(a))}.get(dst)
    if src == "rs16g":
        return {"rs8g": a >> 8, "rs32f": (a / 65535.0).astype(np.float32),
                "rs48RGB": np.stack([a] * 3, axis=-1), "rs1g": ordered(np.where(a == 65535, 64, a >> 10))}.get(dst)
    if src == "rs32f":
        return {"rs8g": float_to(a, 255), "rs16g": float_to(a, 65535),
                "rs48RGB": np.stack([float_to(a, 65535)] * 3, axis=-1),
                "rs1g": ordered(lv8(float_to(a, 255)))}.get(dst)
    if src == "rs48RGB":
        R, G, B = a[..., 0], a[..., 1], a[..., 2]
        r, g, b = R >> 8, G >> 8, B >> 8
        return {"rs8g": grey8(c, r, g, b), "rs16g": grey16_16(R, G, B), "rs32f": greyF_8(r, g, b),
                "rs1g": ordered(lv8(grey8(c, r, g, b)))}.get(dst)
    return None


def threshold(src, a, c):
    if src == "rs1g":
        return a
    r, g, b = to_rgb(src, a, c)
    n = r.size
    avg = (int(r.sum()) // n, int(g.sum()) // n, int(b.sum()) // n)
    t = ((avg[0] * c.wr + avg[1] * c.wg + avg[2] * c.wb) // 100) & 0xFF
    return (bw_grey(src, a, c) >= t).astype(np.int64)


def diffuse(src, a, c):
    if src == "rs1g":
        return a
    grey = bw_grey(src, a, c)
    h, w = grey.shape
    out = np.zeros((h, w), dtype=np.int64)
    err = [0.0] * w
    nxt = [0.0] * w
    for y in range(h):
        d = -1 if y & 1 else 1
        xs = range(w) if d > 0 else range(w - 1, -1, -1)
        for x in xs:
            g = float(grey[y, x]) + err[x]
            f = 0.0 if np.floor(g + 0.5) < 128 else 255.0
            out[y, x] = 1 if f else 0
            e = g - f
            nxt[x] += 5 * e / 16
            if 0 <= x + d < w:
                err[x + d] += 7 * e / 16
                nxt[x + d] += e / 16
            if 0 <= x - d < w:
                nxt[x - d] += 3 * e / 16
        err, nxt = nxt, [0.0] * w
    return out


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "meta.txt")) as f:
        w, h, wr, wg, wb = (int(v) for v in f.read().split())
    pal = np.frombuffer(open(os.path.join(folder, "src_rs8p.pal"), "rb").read(), dtype=np.uint8)
    pal = pal.reshape(256, 3)[:, ::-1].astype(np.int64)  # stored b, g, r -> r, g, b
    c = Ctx((wr, wg, wb), pal)
    for src in FORMATS:
        a = decode(src, open(os.path.join(folder, "src_%s.raw" % src), "rb").read(), w, h)

        def put(name, fmt, arr):
            with open(os.path.join(folder, "out_%s_%s.raw" % (src, name)), "wb") as f:
                f.write(encode(fmt, arr))

        for dst in FORMATS:
            if dst == src:
                continue
            if dst == "rs1g":
                put("rs1g_ordered", dst, ordered(lv8(bw_grey(src, a, c))) if src != "rs1g" else a)
                if src in ("rs8p", "rs8g", "rs16g", "rs32f", "rs48RGB"):
                    put("rs1g_ordered", dst, direct(src, dst, a, c))
                put("rs1g_threshold", dst, threshold(src, a, c))
                put("rs1g_dither", dst, diffuse(src, a, c))
                continue
            if dst == "rs8p":
                if src == "rs1g":
                    put(dst, dst, a)
                    grey_pal = np.zeros((256, 3), dtype=np.uint8)
                    grey_pal[1] = 255
                elif src in ("rs8g", "rs16g", "rs32f"):
                    put(dst, dst, a if src == "rs8g" else a >> 8 if src == "rs16g" else float_to(a, 255))
                    grey_pal = np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, axis=1)
                else:
                    continue
                with open(os.path.join(folder, "out_%s_rs8p.pal" % src), "wb") as f:
                    f.write(grey_pal.tobytes())
                continue
            res = direct(src, dst, a, c)
            if res is None:
                r, g, b = to_rgb(src, a, c)
                res = from_rgb(dst, r, g, b, c)
            put(dst, dst, res)


if __name__ == "__main__":
    main()
