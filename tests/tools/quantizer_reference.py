#!/usr/bin/env python3
"""Reference palettes of the colour quantiser's reduction methods.

A second implementation, in plain Python, of the variance box split, the neural colour
network and the refinement of their palettes over the image's colours, written from their
step-by-step description. Every colour maps to its nearest palette entry (smallest sum of
squared differences, the first entry on ties). Usage:

    quantizer_reference.py OUTPUT_FILE

For a few seeded test images it writes blocks of lines:

    case NAME METHOD NCOL QUALITY WIDTH HEIGHT   (METHOD box, net, or box+refine, net+refine)
    pixels HEX          (the image, row by row, bytes r g b)
    palette N HEX       (the N palette entries made, bytes r g b)
    indexes HEX         (the index of every pixel)
    probes HEX HEX      (16 more colours, r g b, and their indexes)
"""
import random
import sys


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def round_half_even(v):
    f = int(v // 1)
    d = v - f
    if d > 0.5 or (d == 0.5 and f % 2 != 0):
        f += 1
    return f


# ---------------------------------------------------------------------------
# Variance box split

class Box:
    def __init__(self):
        self.variance = 0.0
        self.mean = [0.0, 0.0, 0.0]
        self.count = 0
        self.hist = [[0] * 32 for _ in range(3)]
        self.lower = [0, 0, 0]
        self.upper = [32, 32, 32]

    def copy(self):
        b = Box()
        b.variance = self.variance
        b.mean = list(self.mean)
        b.count = self.count
        b.hist = [list(h) for h in self.hist]
        b.lower = list(self.lower)
        b.upper = list(self.upper)
        return b


def box_split(pixels, ncol):
    cube = {}
    for (r, g, b) in pixels:
        key = (r >> 3, g >> 3, b >> 3)
        cube[key] = cube.get(key, 0) + 1
    total = len(pixels)

    def stats(box):
        if box.count == 0:
            box.variance = 0.0
            return
        acc = 0.0
        for c in range(3):
            s1 = 0.0
            s2 = 0.0
            for k in range(box.lower[c], box.upper[c]):
                s1 += k * box.hist[c][k]
                s2 += k * k * box.hist[c][k]
            box.mean[c] = s1 / box.count
            acc += s2 - box.mean[c] * box.mean[c] * box.count
        box.variance = acc / total

    def inside(box, cell):
        return all(box.lower[c] <= cell[c] < box.upper[c] for c in range(3))

    def rebuild(box):
        box.hist = [[0] * 32 for _ in range(3)]
        for cell, n in cube.items():
            if inside(box, cell):
                for c in range(3):
                    box.hist[c][cell[c]] += n

    def shrink(box):
        for c in range(3):
            nz = [k for k in range(32) if box.hist[c][k] != 0]
            box.lower[c] = nz[0]
            box.upper[c] = nz[-1] + 1

    def split_along(box, c):
        lo, hi = box.lower[c], box.upper[c]
        if hi - lo == 1:
            return None
        m = box.mean[c]
        n = box.count
        a = round_half_even((lo + m) / 2)
        b = round_half_even((hi + m) / 2)
        h = box.hist[c]
        left = sum(h[lo:a])
        mm = 0.0
        best = -1.0
        best_k = None
        best_left = None
        for k in range(a, b + 1):
            left += h[k] if k < 32 else 0
            if left == n:
                break
            mm += h[k] * k / n
            score = left / (n - left) * (m - mm) ** 2
            if score > best:
                best, best_k, best_left = score, k, left
        if best_k is None:
            cut, count1 = a + 1, n
        else:
            cut, count1 = best_k + 1, best_left
        first, second = box.copy(), box.copy()
        first.count, first.upper[c] = count1, cut
        second.count, second.lower[c] = n - count1, cut
        if first.count == 0 or second.count == 0:
            return None
        rebuild(first)
        second.hist = [[box.hist[ch][k] - first.hist[ch][k] for k in range(32)] for ch in range(3)]
        shrink(first)
        shrink(second)
        stats(first)
        stats(second)
        return first, second

    def split(boxes, i):
        box = boxes[i]
        if box.variance == 0 or box.count == 0:
            return False
        trials = [split_along(box, c) for c in range(3)]
        nosplit = 17523.6
        score = [t[0].variance + t[1].variance if t else nosplit for t in trials]
        if score[0] < nosplit and score[0] <= score[1] and score[0] <= score[2]:
            c = 0
        elif score[1] < nosplit and score[1] <= score[0] and score[1] <= score[2]:
            c = 1
        elif score[2] < nosplit:
            c = 2
        else:
            return False
        boxes[i] = trials[c][0]
        boxes.append(trials[c][1])
        return True

    first = Box()
    first.count = total
    rebuild(first)
    stats(first)
    boxes = [first]
    while len(boxes) < ncol:
        pick = None
        for i, box in enumerate(boxes):
            if box.variance > 0 and (pick is None or box.variance > boxes[pick].variance):
                pick = i
        if pick is None:
            break
        if not split(boxes, pick):
            boxes[pick].variance = 0.0

    return [tuple(8 * round_half_even(b.mean[c]) for c in range(3)) for b in boxes]


# ---------------------------------------------------------------------------
# Neural colour network

def network(pixels, width, height, n, quality):
    npix = width * height
    if quality == -1:
        fac = 1 if npix < 2000 else min(max(round_half_even((npix - 2000) * 13 / 148000 + 2), 1), 30)
    else:
        fac = int((100 - quality) / 100 * 29) + 1
    net = [[tdiv(i << 12, n)] * 3 for i in range(n)]  # blue, green, red
    freq = [tdiv(65536, n)] * n
    bias = [0] * n

    alphadec = 30 + tdiv(fac - 1, 3)
    length = npix * 3
    samples = tdiv(length, 3 * fac)
    delta = max(tdiv(samples, 100), 1)
    alpha = 1024
    radius = (n >> 3) * 64

    def radius_to_rad(radius):
        return 0 if radius < 128 else radius >> 6

    def radpowers(rad, alpha):
        return [alpha * tdiv((rad * rad - k * k) * 256, rad * rad) for k in range(rad)]

    rad = radius_to_rad(radius)
    radpower = radpowers(rad, alpha)
    if length % 499:
        step = 499
    elif length % 491:
        step = 491
    elif length % 487:
        step = 487
    else:
        step = 503

    def contest(b, g, r):
        bestd = bestbd = None
        bestpos = bestbpos = 0
        for i in range(n):
            d = abs(net[i][0] - b) + abs(net[i][1] - g) + abs(net[i][2] - r)
            if bestd is None or d < bestd:
                bestd, bestpos = d, i
            bd = d - (bias[i] >> 12)  # Python's >> on ints is arithmetic
            if bestbd is None or bd < bestbd:
                bestbd, bestbpos = bd, i
            before = freq[i]
            freq[i] -= before >> 10
            bias[i] += (before >> 10) << 10
        freq[bestpos] += 64
        bias[bestpos] -= 65536
        return bestbpos

    def move(j, target, amount, scale):
        for c in range(3):
            net[j][c] -= tdiv((net[j][c] - target[c]) * amount, scale)

    p = 0
    done = 0
    while done < samples:
        row = (p // width) % height
        col = p % width
        r, g, b = pixels[row * width + col]
        target = (b << 4, g << 4, r << 4)
        j = contest(*target)
        move(j, target, alpha, 1024)
        if rad > 0:
            lo = max(j - rad, -1)
            hi = min(n, j + rad)
            k = 1
            while j + k < hi or j - k > lo:
                if j + k < hi:
                    move(j + k, target, radpower[k], 262144)
                if j - k > lo:
                    move(j - k, target, radpower[k], 262144)
                k += 1
        p += step
        if p >= npix:
            p -= npix
        done += 1
        if done % delta == 0:
            alpha -= tdiv(alpha, alphadec)
            radius -= tdiv(radius, 30)
            rad = radius_to_rad(radius)
            radpower = radpowers(rad, alpha)

    palette = []
    for i in range(n):
        b, g, r = (min((v + 8) >> 4, 255) for v in net[i])
        palette.append((r, g, b))
    return palette


# ---------------------------------------------------------------------------
# Nearest entry and the refinement

def nearest(palette, rgb):
    r, g, b = rgb
    best, best_d = 0, 1 << 30
    for i, (pr, pg, pb) in enumerate(palette):
        d = (pr - r) * (pr - r) + (pg - g) * (pg - g) + (pb - b) * (pb - b)
        if d < best_d:
            best, best_d = i, d
    return best


def refine(pixels, palette):
    """Rounds of Lloyd passes over the colours in 6-bit cells (with their exact sums): every
    entry moves to the mean of the cells nearest to it (a cell stands at its rounded mean);
    an entry no cell chose takes the cell that loses most (count x squared distance to its
    entry, the first cell in cell order on ties), worst first; at most 16 passes a round,
    fewer when a pass changes nothing. Between rounds (at most 8) entries that serve next to
    nothing move: giving up entry j costs what its cells lose now plus their count times the
    squared distance from j to the entry nearest to it; entries in order of that cost (then
    of index) are paired with the entries whose cells lose most (then by index), each entry
    in one pair at most, a pair only while three times the cost is below the other's loss,
    at most a quarter of the entries; the giver takes the worst cell of the other (its
    first cell of greatest loss). A round that moves nothing, or the eighth, ends it."""
    cells = {}
    for (r, g, b) in pixels:
        key = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2)
        c = cells.setdefault(key, [0, 0, 0, 0])
        c[0] += 1
        c[1] += r
        c[2] += g
        c[3] += b
    points = []
    for key in sorted(cells):
        n, r, g, b = cells[key]
        points.append((n, (r, g, b), tuple(round(v / n) for v in (r, g, b))))

    def dist2(a, b):
        return sum((a[c] - b[c]) ** 2 for c in range(3))

    pal = list(palette)
    n_pal = len(pal)
    for rnd in range(8):
        for _ in range(16):
            sums = [[0, 0, 0, 0] for _ in pal]
            owner = []
            for n, s, mean in points:
                j = nearest(pal, mean)
                owner.append(j)
                sums[j][0] += n
                for c in range(3):
                    sums[j][c + 1] += s[c]
            nxt = [tuple(round(t[c + 1] / t[0]) for c in range(3)) if t[0] else pal[j] for j, t in enumerate(sums)]
            empty = [j for j, t in enumerate(sums) if t[0] == 0]
            losses = []
            for k, (n, s, mean) in enumerate(points):
                e = n * dist2(mean, pal[owner[k]])
                if e > 0:
                    losses.append((-e, k))
            losses.sort()
            for j, (_, k) in zip(empty, losses):
                nxt[j] = points[k][2]
            if nxt == pal:
                break
            pal = nxt
        if rnd == 7 or n_pal < 3:
            break
        count = [0] * n_pal
        lost = [0] * n_pal
        worst_loss = [-1] * n_pal
        worst_cell = [None] * n_pal
        for k, (n, s, mean) in enumerate(points):
            j = nearest(pal, mean)
            e = n * dist2(mean, pal[j])
            count[j] += n
            lost[j] += e
            if e > worst_loss[j]:
                worst_loss[j], worst_cell[j] = e, k
        cost = [lost[j] + count[j] * min(dist2(pal[i], pal[j]) for i in range(n_pal) if i != j) for j in range(n_pal)]
        givers = sorted(range(n_pal), key=lambda j: (cost[j], j))
        takers = sorted(range(n_pal), key=lambda j: (-lost[j], j))
        busy = [False] * n_pal
        moved = t = 0
        for giver in givers:
            if moved >= n_pal // 4:
                break
            if busy[giver]:
                continue
            while t < n_pal and (busy[takers[t]] or takers[t] == giver or worst_cell[takers[t]] is None):
                t += 1
            if t == n_pal:
                break
            taker = takers[t]
            if not 3 * cost[giver] < lost[taker]:
                break
            busy[giver] = busy[taker] = True
            pal[giver] = points[worst_cell[taker]][2]
            moved += 1
            t += 1
        if moved == 0:
            break
    return pal


# ---------------------------------------------------------------------------

def image(width, height, seed):
    """Smooth colour ramps with seeded noise, so the colours cluster as in a photograph."""
    rnd = random.Random(seed)
    px = []
    for y in range(height):
        for x in range(width):
            def ch(v):
                return min(max(v + rnd.randrange(-12, 13), 0), 255)
            px.append((ch(x * 255 // width), ch(y * 255 // height), ch(((x + y) * 97) % 256)))
    return px


def hexof(rgbs):
    return "".join("%02x%02x%02x" % c for c in rgbs)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: quantizer_reference.py OUTPUT_FILE")
    cases = [
        ("box16", "box", 16, -1, 40, 30, 1),
        ("box100", "box", 100, -1, 64, 48, 2),
        ("box256", "box", 256, -1, 40, 30, 3),
        ("net256", "net", 256, -1, 40, 30, 4),
        ("net64auto", "net", 64, -1, 64, 48, 5),
        ("net128q50", "net", 128, 50, 64, 48, 6),
        ("net8tiny", "net", 8, -1, 5, 3, 7),
        ("box16refined", "box+refine", 16, -1, 40, 30, 8),
        ("box100refined", "box+refine", 100, -1, 40, 30, 9),
        ("net200refined", "net+refine", 200, -1, 30, 20, 10),
        ("box8tinyrefined", "box+refine", 8, -1, 5, 3, 11),
        ("net256refined", "net+refine", 256, -1, 64, 48, 12),
    ]
    out = []
    for name, method, ncol, quality, w, h, seed in cases:
        px = image(w, h, seed)
        if method.startswith("box"):
            palette = box_split(px, ncol)
        else:
            palette = network(px, w, h, ncol, quality)
        if method.endswith("+refine"):
            palette = refine(px, palette)

        def index(p):
            return nearest(palette, p)

        rnd = random.Random(seed + 100)
        probes = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(16)]
        out.append("case %s %s %d %d %d %d" % (name, method, ncol, quality, w, h))
        out.append("pixels " + hexof(px))
        out.append("palette %d %s" % (len(palette), hexof(palette)))
        out.append("indexes " + "".join("%02x" % index(p) for p in px))
        out.append("probes %s %s" % (hexof(probes), "".join("%02x" % index(p) for p in probes)))
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
