#include "rsquantizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

constexpr uint32_t Key(TRGB c) {
    return 0x1000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}

constexpr uint32_t HashSlot(uint32_t key, uint32_t size) {
    return ((key * 2654435761u) >> 16) & (size - 1);
}

// Index of the entry of list nearest to cl (sum of squared differences, first on ties).
int32_t Nearest(const std::vector<TRGB>& list, TRGB cl) {
    int32_t best = 0;
    int32_t bestD = INT32_MAX;
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t dr = list[i].r - cl.r, dg = list[i].g - cl.g, db = list[i].b - cl.b;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

} // namespace

// ---------------------------------------------------------------------------
// The image's colours in 64 x 64 x 64 cells (6 bits a channel), with the exact colour sums
// of each cell: the points the palette refinement works on. Only the cells that hold a pixel
// are kept, in the order of their keys (r << 12 | g << 6 | b, 6 bits each).
struct TRSQuantizer::TColourCells {
    static constexpr int32_t kShift = 2; // 6 bits a channel
    static constexpr uint32_t kCells = uint32_t(1) << 18;
    // A picture of at most this many pixels is counted by sorting its pixels: the table of
    // every cell (8 MB to allocate and clear) would cost far more than the picture.
    static constexpr uint64_t kSortedUpTo = 16384;
    struct TCell {
        uint64_t n = 0, r = 0, g = 0, b = 0;
    };
    std::vector<uint32_t> keys;
    std::vector<TCell> cells;

    static uint32_t Key(TRGB c) {
        return (uint32_t(c.r >> 2) << 12) | (uint32_t(c.g >> 2) << 6) | (c.b >> 2);
    }

    void Count(TRSBitmap& src) {
        const int32_t w = src.Width(), h = src.Height();
        const uint64_t pixels = static_cast<uint64_t>(std::max(w, 0)) * static_cast<uint64_t>(std::max(h, 0));
        keys.clear();
        cells.clear();
        if (pixels <= kSortedUpTo) {
            // Each pixel as its cell's key above its colour, sorted: the runs of one key are
            // the cells.
            std::vector<uint64_t> px;
            px.reserve(static_cast<size_t>(pixels));
            for (int32_t y = 0; y < h; ++y) {
                const TRGB* p = static_cast<const TRGB*>(src.GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    px.push_back((uint64_t(Key(p[x])) << 24) | (uint64_t(p[x].r) << 16) |
                                 (uint64_t(p[x].g) << 8) | p[x].b);
            }
            std::sort(px.begin(), px.end());
            for (const uint64_t v : px) {
                const uint32_t key = static_cast<uint32_t>(v >> 24);
                if (keys.empty() || keys.back() != key) {
                    keys.push_back(key);
                    cells.emplace_back();
                }
                TCell& c = cells.back();
                ++c.n;
                c.r += (v >> 16) & 0xff;
                c.g += (v >> 8) & 0xff;
                c.b += v & 0xff;
            }
            return;
        }
        std::vector<TCell> all(kCells);
        for (int32_t y = 0; y < h; ++y) {
            const TRGB* p = static_cast<const TRGB*>(src.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                TCell& c = all[Key(p[x])];
                ++c.n;
                c.r += p[x].r;
                c.g += p[x].g;
                c.b += p[x].b;
            }
        }
        for (uint32_t k = 0; k < kCells; ++k)
            if (all[k].n != 0) {
                keys.push_back(k);
                cells.push_back(all[k]);
            }
    }
};

// ---------------------------------------------------------------------------
// Variance box split over a 32 x 32 x 32 histogram of 5-bit channel cells.

struct TRSQuantizer::TBoxSplit {
    static constexpr int kBins = 32;
    static constexpr double kNoSplit = 17523.6; // score of a channel that cannot be split

    // Channels are numbered 0 = R, 1 = G, 2 = B.
    struct Box {
        double variance = 0.0;
        double mean[3] = {0.0, 0.0, 0.0}; // in bins 0..31
        uint64_t count = 0;
        uint64_t hist[3][kBins] = {};             // marginal histograms of the box's pixels
        int32_t lower[3] = {0, 0, 0};             // inclusive bin
        int32_t upper[3] = {kBins, kBins, kBins}; // exclusive bin
    };

    static constexpr uint32_t Cell(int32_t r5, int32_t g5, int32_t b5) {
        return (uint32_t(r5) << 10) | (uint32_t(g5) << 5) | uint32_t(b5);
    }

    std::vector<uint64_t> cube = std::vector<uint64_t>(32768, 0);
    std::array<Box, 256> boxes;
    uint64_t total = 0;
    int32_t requested = 0;
    int32_t made = 0;

    void Stats(Box& box) const {
        if (box.count == 0) {
            box.variance = 0.0;
            return;
        }
        double acc = 0.0;
        const double n = static_cast<double>(box.count);
        for (int c = 0; c < 3; ++c) {
            double s1 = 0.0, s2 = 0.0;
            for (int32_t k = box.lower[c]; k < box.upper[c]; ++k) {
                const double h = static_cast<double>(box.hist[c][k]);
                s1 += k * h;
                s2 += double(k) * k * h;
            }
            box.mean[c] = s1 / n;
            acc += s2 - box.mean[c] * box.mean[c] * n;
        }
        box.variance = acc / static_cast<double>(total);
    }

    // The marginal histograms of box from the cube cells inside its bounds.
    void Marginals(Box& box) const {
        std::memset(box.hist, 0, sizeof(box.hist));
        for (int32_t r = box.lower[0]; r < box.upper[0]; ++r)
            for (int32_t g = box.lower[1]; g < box.upper[1]; ++g) {
                const uint64_t* row = &cube[Cell(r, g, 0)];
                for (int32_t b = box.lower[2]; b < box.upper[2]; ++b) {
                    const uint64_t v = row[b];
                    box.hist[0][r] += v;
                    box.hist[1][g] += v;
                    box.hist[2][b] += v;
                }
            }
    }

    static void Shrink(Box& box) {
        for (int c = 0; c < 3; ++c) {
            int32_t lo = 0, hi = kBins - 1;
            while (lo < kBins && box.hist[c][lo] == 0)
                ++lo;
            while (hi >= 0 && box.hist[c][hi] == 0)
                --hi;
            if (lo <= hi) {
                box.lower[c] = lo;
                box.upper[c] = hi + 1;
            }
        }
    }

    bool SplitAlong(const Box& parent, int c, Box& first, Box& second) const {
        const int32_t lower = parent.lower[c], upper = parent.upper[c];
        if (upper - lower <= 1)
            return false;
        const double m = parent.mean[c];
        const uint64_t n = parent.count;
        const int32_t a = static_cast<int32_t>(Round((lower + m) / 2.0));
        const int32_t b = static_cast<int32_t>(Round((upper + m) / 2.0));
        uint64_t L = 0;
        for (int32_t k = lower; k < a; ++k)
            L += parent.hist[c][k];
        double M = 0.0, best = -1.0;
        int32_t bestK = -1;
        uint64_t bestL = n;
        for (int32_t k = a; k <= b && k < upper; ++k) {
            L += parent.hist[c][k];
            if (L == n)
                break;
            M += static_cast<double>(parent.hist[c][k]) * k / static_cast<double>(n);
            const double score = static_cast<double>(L) / static_cast<double>(n - L) * (m - M) * (m - M);
            if (score > best) {
                best = score;
                bestK = k;
                bestL = L;
            }
        }
        const int32_t cut = (bestK >= 0 ? bestK : a) + 1;
        first = parent;
        second = parent;
        first.count = bestL;
        first.upper[c] = cut;
        second.count = n - bestL;
        second.lower[c] = cut;
        if (first.count == 0 || second.count == 0)
            return false;
        Marginals(first);
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < kBins; ++k)
                second.hist[ch][k] = parent.hist[ch][k] - first.hist[ch][k];
        Shrink(first);
        Shrink(second);
        Stats(first);
        Stats(second);
        return true;
    }

    // Splits box i into itself and box j; false when it cannot be split.
    bool Split(int32_t i, int32_t j) {
        const Box& box = boxes[i];
        if (box.variance == 0.0 || box.count == 0)
            return false;
        Box first[3], second[3];
        double score[3];
        for (int c = 0; c < 3; ++c)
            score[c] =
                SplitAlong(box, c, first[c], second[c]) ? first[c].variance + second[c].variance : kNoSplit;
        int c;
        if (score[0] < kNoSplit && score[0] <= score[1] && score[0] <= score[2])
            c = 0;
        else if (score[1] < kNoSplit && score[1] <= score[0] && score[1] <= score[2])
            c = 1;
        else if (score[2] < kNoSplit)
            c = 2;
        else
            return false;
        boxes[i] = first[c];
        boxes[j] = second[c];
        return true;
    }

    // Counts the pixels of src into the cube.
    void Count(TRSBitmap& src) {
        const int32_t w = src.Width(), h = src.Height();
        for (int32_t y = 0; y < h; ++y) {
            const TRGB* p = static_cast<const TRGB*>(src.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                ++cube[Cell(p[x].r >> 3, p[x].g >> 3, p[x].b >> 3)];
        }
    }

    // The cube from the finer cells of the refinement (each 5-bit cell holds eight of them).
    void CountFrom(const TColourCells& cells) {
        for (size_t i = 0; i < cells.keys.size(); ++i) {
            const uint32_t k = cells.keys[i];
            cube[Cell(int32_t(k >> 13), int32_t((k >> 7) & 31), int32_t((k >> 1) & 31))] += cells.cells[i].n;
        }
    }

    // Splits the counted cube into at most nCol boxes and writes their colours.
    void Build(int32_t w, int32_t h, std::span<TRGB> colorMap, int32_t nCol) {
        requested = nCol;
        total = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        Box& first = boxes[0];
        first.count = total;
        Marginals(first);
        Stats(first);

        made = 1;
        while (made < nCol) {
            int32_t pick = -1;
            double largest = 0.0;
            for (int32_t i = 0; i < made; ++i)
                if (boxes[i].variance > largest) {
                    largest = boxes[i].variance;
                    pick = i;
                }
            if (pick < 0)
                break;
            if (Split(pick, made))
                ++made;
            else
                boxes[pick].variance = 0.0;
        }

        for (int32_t j = 0; j < made; ++j) {
            const Box& box = boxes[j];
            TRGB& e = colorMap[j];
            e.r = static_cast<uint8_t>(8 * Round(box.mean[0]));
            e.g = static_cast<uint8_t>(8 * Round(box.mean[1]));
            e.b = static_cast<uint8_t>(8 * Round(box.mean[2]));
        }
    }
};

// ---------------------------------------------------------------------------
// Neural colour network: a one-dimensional self-organising map of n neurons trained on a
// sample of the pixels. Colours are held in 1/16 steps during learning.

struct TRSQuantizer::TNeuralNet {
    static constexpr int32_t kNetBiasShift = 4; // colour values x 16
    static constexpr int32_t kInitAlpha = 1024; // alpha in 1/1024
    static constexpr int32_t kRadiusBiasShift = 6;
    static constexpr int32_t kRadiusDec = 30;
    static constexpr int32_t kAlphaRadBias = 262144; // 1 << 18
    static constexpr int32_t kBeta = 64;             // frequency gain of the winner
    static constexpr int64_t kBetaGamma = 65536;     // bias loss of the winner

    int32_t netsize = 0;
    int32_t maxnetpos = 0;
    int32_t initrad = 0;
    int32_t initradius = 0;
    int32_t alphadec = 0;
    int64_t lengthcount = 0;
    int32_t samplefac = 1;
    std::vector<std::array<int32_t, 4>> network; // blue, green, red, palette index
    // The bias only sinks for a neuron that keeps winning: 64 bits keep a long training
    // on a large image from overflowing.
    std::vector<int64_t> bias;
    std::vector<int32_t> freq;
    std::vector<int32_t> radpower;
    int32_t width = 0, height = 0;

    TNeuralNet(int32_t n, int32_t w, int32_t h, int32_t quality) : netsize(n), width(w), height(h) {
        maxnetpos = n - 1;
        initrad = n >> 3;
        initradius = initrad * 64;
        const int64_t pixels = static_cast<int64_t>(w) * h;
        lengthcount = pixels * 3;
        if (quality == -1) {
            if (pixels < 2000)
                samplefac = 1;
            else
                samplefac = static_cast<int32_t>(std::clamp<int64_t>(
                    Round(static_cast<double>(pixels - 2000) * 13.0 / 148000.0 + 2.0), 1, 30));
        } else {
            samplefac = static_cast<int32_t>(Trunc((100.0 - quality) / 100.0 * 29.0)) + 1;
            samplefac = std::clamp(samplefac, 1, 30); // qualities outside 0..100
        }
        network.resize(n);
        bias.assign(n, 0);
        freq.assign(n, 0);
        radpower.assign(std::max(initrad, 1), 0);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = (i << (kNetBiasShift + 8)) / n;
            network[i] = {v, v, v, 0};
            freq[i] = 65536 / n;
        }
    }

    int32_t Contest(int32_t b, int32_t g, int32_t r) {
        int64_t bestd = INT64_MAX, bestbiasd = INT64_MAX;
        int32_t bestpos = 0, bestbiaspos = 0;
        for (int32_t i = 0; i < netsize; ++i) {
            const auto& nv = network[i];
            const int64_t dist = std::abs(nv[0] - b) + std::abs(nv[1] - g) + std::abs(nv[2] - r);
            if (dist < bestd) {
                bestd = dist;
                bestpos = i;
            }
            const int64_t biasdist = dist - (bias[i] >> 12);
            if (biasdist < bestbiasd) {
                bestbiasd = biasdist;
                bestbiaspos = i;
            }
            const int32_t betafreq = freq[i] >> 10;
            freq[i] -= betafreq;
            bias[i] += static_cast<int64_t>(betafreq) << 10;
        }
        freq[bestpos] += kBeta;
        bias[bestpos] -= kBetaGamma;
        return bestbiaspos;
    }

    void AlterSingle(int32_t alpha, int32_t i, int32_t b, int32_t g, int32_t r) {
        auto& nv = network[i];
        nv[0] -= static_cast<int32_t>(static_cast<int64_t>(nv[0] - b) * alpha / kInitAlpha);
        nv[1] -= static_cast<int32_t>(static_cast<int64_t>(nv[1] - g) * alpha / kInitAlpha);
        nv[2] -= static_cast<int32_t>(static_cast<int64_t>(nv[2] - r) * alpha / kInitAlpha);
    }

    void AlterNeighbours(int32_t rad, int32_t i, int32_t b, int32_t g, int32_t r) {
        const int32_t lo = std::max(i - rad, -1);
        const int32_t hi = std::min(netsize, i + rad);
        const auto move = [&](int32_t j, int64_t a) {
            auto& nv = network[j];
            nv[0] -= static_cast<int32_t>((nv[0] - b) * a / kAlphaRadBias);
            nv[1] -= static_cast<int32_t>((nv[1] - g) * a / kAlphaRadBias);
            nv[2] -= static_cast<int32_t>((nv[2] - r) * a / kAlphaRadBias);
        };
        for (int32_t k = 1; i + k < hi || i - k > lo; ++k) {
            const int64_t a = radpower[k];
            if (i + k < hi)
                move(i + k, a);
            if (i - k > lo)
                move(i - k, a);
        }
    }

    void SetRadPower(int32_t rad, int32_t alpha) {
        for (int32_t k = 0; k < rad; ++k)
            radpower[k] = alpha * (((rad * rad - k * k) * 256) / (rad * rad));
    }

    void Learn(TRSBitmap& src) {
        alphadec = 30 + (samplefac - 1) / 3;
        const int64_t pixels = static_cast<int64_t>(width) * height;
        const int64_t samplepixels = lengthcount / (3 * samplefac);
        int64_t delta = samplepixels / 100;
        if (delta == 0)
            delta = 1;
        int32_t alpha = kInitAlpha;
        int32_t radius = initradius;
        int32_t rad = radius < 128 ? 0 : radius >> kRadiusBiasShift;
        SetRadPower(rad, alpha);

        int64_t step;
        if (lengthcount % 499 != 0)
            step = 499;
        else if (lengthcount % 491 != 0)
            step = 491;
        else if (lengthcount % 487 != 0)
            step = 487;
        else
            step = 503;

        int64_t p = 0;
        int32_t cachedRow = -1;
        const TRGB* row = nullptr;
        for (int64_t i = 0; i < samplepixels;) {
            const int32_t y = static_cast<int32_t>((p / width) % height);
            if (y != cachedRow) {
                row = static_cast<const TRGB*>(src.GetScanLine(y));
                cachedRow = y;
            }
            const TRGB& px = row[p % width];
            const int32_t b = px.b << kNetBiasShift, g = px.g << kNetBiasShift, r = px.r << kNetBiasShift;
            const int32_t j = Contest(b, g, r);
            AlterSingle(alpha, j, b, g, r);
            if (rad > 0)
                AlterNeighbours(rad, j, b, g, r);
            p += step;
            if (p >= pixels)
                p -= pixels;
            ++i;
            if (i % delta == 0) {
                alpha -= alpha / alphadec;
                radius -= radius / kRadiusDec;
                rad = radius < 128 ? 0 : radius >> kRadiusBiasShift;
                SetRadPower(rad, alpha);
            }
        }
    }

    // Back to byte colours; writes the palette in neuron order.
    void Unbias(std::span<TRGB> colorMap) {
        for (int32_t i = 0; i < netsize; ++i) {
            auto& nv = network[i];
            for (int k = 0; k < 3; ++k)
                nv[k] = std::clamp((nv[k] + 8) >> kNetBiasShift, 0, 255);
            nv[3] = i;
            TRGB& e = colorMap[i];
            e.b = static_cast<uint8_t>(nv[0]);
            e.g = static_cast<uint8_t>(nv[1]);
            e.r = static_cast<uint8_t>(nv[2]);
        }
    }
};

// ---------------------------------------------------------------------------
// Nearest palette entry. The colour cube is cut into cells of 2^shift levels a side (we use
// 8: 32 x 32 x 32 cells, cheap to build and small enough to stay in cache). For each cell the image uses we
// keep the entries that can be nearest to a colour of the cell: those whose least distance to the cell is at
// most the smallest greatest distance of any entry to it. The nearest entry of every colour in the cell is
// among them, and so is every entry that ties with it, so comparing them in palette order finds the first
// nearest. A colour of a cell the image does not use compares every entry.

struct TRSQuantizer::TNearestMap {
    int32_t shift = 3;
    int32_t side = 32; // cells along a channel
    // Candidates of cell c: cand[first[c] .. first[c + 1]); an empty range means every
    // entry. Each candidate and each entry of all is packed as r | g << 8 | b << 16 |
    // index << 24.
    std::vector<uint32_t> first;
    std::vector<uint32_t> cand;
    std::vector<uint32_t> all;

    static uint32_t Pack(int32_t r, int32_t g, int32_t b, size_t i) {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(i) << 24);
    }

    // The first nearest of the packed entries [p, end) to (r, g, b): the smallest squared
    // distance times 256 plus the index is the smallest key, and ties go to the lower index.
    static int32_t Nearest(const uint32_t* p, const uint32_t* end, int32_t r, int32_t g, int32_t b) {
        uint32_t best = UINT32_MAX;
        for (; p < end; ++p) {
            const uint32_t v = *p;
            const int32_t dr = int32_t(v & 255) - r, dg = int32_t((v >> 8) & 255) - g,
                          db = int32_t((v >> 16) & 255) - b;
            const uint32_t key = (uint32_t(dr * dr + dg * dg + db * db) << 8) | (v >> 24);
            best = std::min(best, key);
        }
        return static_cast<int32_t>(best & 255);
    }

    explicit TNearestMap(int32_t Shift) : shift(Shift), side(256 >> Shift) {}

    uint32_t Cells() const { return uint32_t(side) * uint32_t(side) * uint32_t(side); }
    uint32_t Cell(int32_t r, int32_t g, int32_t b) const {
        const int32_t bits = 8 - shift;
        return (uint32_t(r >> shift) << (2 * bits)) | (uint32_t(g >> shift) << bits) | uint32_t(b >> shift);
    }

    // used: Cells() flags, non-zero for the cells whose colours will be looked up.
    void Build(std::span<const TRGB> palette, const std::vector<uint8_t>& used) {
        Build(palette, UsedCells(used));
    }

    // The cells flagged in used, in ascending order.
    static std::vector<uint32_t> UsedCells(const std::vector<uint8_t>& used) {
        std::vector<uint32_t> list;
        for (uint32_t c = 0; c < used.size(); ++c)
            if (used[c])
                list.push_back(c);
        return list;
    }

    // usedCells: the cells whose colours will be looked up, in ascending order (a build
    // costs the cells used, not all of them: a small picture's are few).
    void Build(std::span<const TRGB> palette, std::span<const uint32_t> usedCells) {
        const auto count = static_cast<int32_t>(palette.size());
        std::array<int32_t, 256> pr{}, pg{}, pb{};
        all.clear();
        for (int32_t i = 0; i < count; ++i) {
            pr[i] = palette[i].r;
            pg[i] = palette[i].g;
            pb[i] = palette[i].b;
            all.push_back(Pack(pr[i], pg[i], pb[i], size_t(i)));
        }
        // Per channel and cell coordinate k (levels k << shift and the rest of the cell),
        // each entry's least and greatest squared distance along that channel.
        const size_t n = static_cast<size_t>(count), sides = static_cast<size_t>(side);
        std::vector<int32_t> lo(3 * sides * n), hi(3 * sides * n);
        const std::array<const int32_t*, 3> value = {pr.data(), pg.data(), pb.data()};
        for (size_t ch = 0; ch < 3; ++ch)
            for (size_t k = 0; k < sides; ++k) {
                const int32_t a = static_cast<int32_t>(k) << shift, b = a + (1 << shift) - 1;
                int32_t* l = &lo[(ch * sides + k) * n];
                int32_t* h = &hi[(ch * sides + k) * n];
                for (size_t i = 0; i < n; ++i) {
                    const int32_t v = value[ch][i];
                    const int32_t d = v < a ? a - v : (v > b ? v - b : 0);
                    const int32_t e = std::max(v - a, b - v);
                    l[i] = d * d;
                    h[i] = e * e;
                }
            }
        const uint32_t cells = Cells();
        first.resize(size_t(cells) + 1);
        cand.clear();
        std::vector<int32_t> least(n);
        const uint32_t bits = static_cast<uint32_t>(8 - shift), mask = (1u << bits) - 1;
        // The cells up to a used one get empty ranges.
        uint32_t filled = 0;
        for (const uint32_t c : usedCells) {
            std::fill(first.begin() + filled, first.begin() + c + 1, static_cast<uint32_t>(cand.size()));
            filled = c + 1;
            const size_t r = c >> (2 * bits), g = (c >> bits) & mask, b = c & mask;
            const int32_t* lr = &lo[r * n];
            const int32_t* lg = &lo[(sides + g) * n];
            const int32_t* lb = &lo[(2 * sides + b) * n];
            const int32_t* hr = &hi[r * n];
            const int32_t* hg = &hi[(sides + g) * n];
            const int32_t* hb = &hi[(2 * sides + b) * n];
            int32_t bound = INT32_MAX;
            for (size_t i = 0; i < n; ++i) {
                least[i] = lr[i] + lg[i] + lb[i];
                bound = std::min(bound, hr[i] + hg[i] + hb[i]);
            }
            for (size_t i = 0; i < n; ++i)
                if (least[i] <= bound)
                    cand.push_back(all[i]);
        }
        std::fill(first.begin() + filled, first.end(), static_cast<uint32_t>(cand.size()));
    }

    int32_t Index(int32_t r, int32_t g, int32_t b) const {
        const uint32_t c = Cell(r, g, b);
        const uint32_t s = first[c], e = first[c + 1];
        if (s == e)
            return Nearest(all.data(), all.data() + all.size(), r, g, b);
        return Nearest(cand.data() + s, cand.data() + e, r, g, b);
    }
};

namespace {

// Cells of the nearest-entry lookup: 8 levels a side.
constexpr int32_t kLookupShift = 3;

uint8_t MeanLevel(double sum, double n) {
    return static_cast<uint8_t>(std::clamp<int64_t>(Round(sum / n), 0, 255));
}

int64_t Dist2(TRGB a, TRGB b) {
    const int64_t dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

} // namespace

// Lloyd's refinement of a palette over the image's colour cells: each entry moves to the
// mean of the pixels nearest to it, until the palette stops changing or kMaxPasses passes
// are made. An entry that no pixel chose takes the cell that is worst served, so that no
// entry is wasted.
//
// Lloyd's passes only move entries a little at a time: a seed whose entries are bunched in
// one part of the image's colours (the network trained on a picture whose colours change
// from top to bottom learns the last rows it samples) keeps most of them there. So whenever
// the passes settle, entries that serve next to nothing are moved: an entry whose pixels
// would cost less with the entry nearest to it than the worst-served group of pixels costs
// now moves to the worst-served cell of that group, which the passes then split in two.
// Each round moves at most a quarter of the entries; the refinement ends after a round
// that moves none, or after kMaxRounds rounds, with the passes settled again.
void TRSQuantizer::Refine(const TColourCells& Cells, std::span<TRGB> Palette) {
    static constexpr int kMaxPasses = 16;
    static constexpr int kMaxRounds = 8;
    struct TPoint {
        TRGB mean;
        double n, r, g, b;
    };
    std::vector<TPoint> pts;
    pts.reserve(Cells.cells.size());
    TNearestMap map(kLookupShift);
    std::vector<uint8_t> used(map.Cells(), 0);
    for (const auto& c : Cells.cells) {
        TPoint p;
        p.n = static_cast<double>(c.n);
        p.r = static_cast<double>(c.r);
        p.g = static_cast<double>(c.g);
        p.b = static_cast<double>(c.b);
        p.mean.r = MeanLevel(p.r, p.n);
        p.mean.g = MeanLevel(p.g, p.n);
        p.mean.b = MeanLevel(p.b, p.n);
        pts.push_back(p);
        used[map.Cell(p.mean.r, p.mean.g, p.mean.b)] = 1;
    }
    const size_t n = Palette.size();
    std::vector<TRGB> pal(Palette.begin(), Palette.end()), next(n);
    struct TSum {
        double n = 0, r = 0, g = 0, b = 0;
    };
    std::vector<TSum> sums(n);
    std::vector<uint8_t> owner(pts.size());
    // What each point loses to its entry (count x squared distance).
    const auto loss = [&](size_t k) {
        return pts[k].n * static_cast<double>(Dist2(pts[k].mean, pal[owner[k]]));
    };
    const std::vector<uint32_t> usedCells = TNearestMap::UsedCells(used);
    for (int round = 0; round < kMaxRounds; ++round) {
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            map.Build(pal, usedCells);
            std::fill(sums.begin(), sums.end(), TSum{});
            for (size_t k = 0; k < pts.size(); ++k) {
                const TPoint& p = pts[k];
                const auto j = static_cast<uint8_t>(map.Index(p.mean.r, p.mean.g, p.mean.b));
                owner[k] = j;
                TSum& s = sums[j];
                s.n += p.n;
                s.r += p.r;
                s.g += p.g;
                s.b += p.b;
            }
            std::vector<size_t> empty;
            for (size_t j = 0; j < n; ++j) {
                if (sums[j].n == 0) {
                    next[j] = pal[j];
                    empty.push_back(j);
                    continue;
                }
                next[j].r = MeanLevel(sums[j].r, sums[j].n);
                next[j].g = MeanLevel(sums[j].g, sums[j].n);
                next[j].b = MeanLevel(sums[j].b, sums[j].n);
            }
            if (!empty.empty()) {
                // The cells that lose the most to their entry, worst first.
                std::vector<std::pair<double, size_t>> worst;
                worst.reserve(pts.size());
                for (size_t k = 0; k < pts.size(); ++k) {
                    const double e = loss(k);
                    if (e > 0)
                        worst.emplace_back(e, k);
                }
                const size_t take = std::min(empty.size(), worst.size());
                std::partial_sort(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(take),
                                  worst.end(), [](const auto& a, const auto& b) {
                                      return a.first > b.first || (a.first == b.first && a.second < b.second);
                                  });
                for (size_t i = 0; i < take; ++i)
                    next[empty[i]] = pts[worst[i].second].mean;
            }
            if (next == pal)
                break;
            pal.swap(next);
        }
        if (round + 1 == kMaxRounds || n < 3)
            break;
        // The owners of the settled palette.
        map.Build(pal, usedCells);
        std::vector<double> cost(n, 0.0), count(n, 0.0), lost(n, 0.0);
        std::vector<size_t> worstCell(n, SIZE_MAX);
        std::vector<double> worstLoss(n, -1.0);
        for (size_t k = 0; k < pts.size(); ++k) {
            owner[k] = static_cast<uint8_t>(map.Index(pts[k].mean.r, pts[k].mean.g, pts[k].mean.b));
            const size_t j = owner[k];
            const double e = loss(k);
            count[j] += pts[k].n;
            lost[j] += e;
            if (e > worstLoss[j]) {
                worstLoss[j] = e;
                worstCell[j] = k;
            }
        }
        // Giving up entry j: its pixels go (about) to the entry nearest to it.
        for (size_t j = 0; j < n; ++j) {
            int64_t nearest = INT64_MAX;
            for (size_t i = 0; i < n; ++i)
                if (i != j)
                    nearest = std::min(nearest, Dist2(pal[i], pal[j]));
            cost[j] = lost[j] + count[j] * static_cast<double>(nearest);
        }
        // Splitting the pixels of entry j in two saves about a third of what they lose.
        std::vector<size_t> givers(n), takers(n);
        for (size_t j = 0; j < n; ++j)
            givers[j] = takers[j] = j;
        std::sort(givers.begin(), givers.end(),
                  [&](size_t a, size_t b) { return cost[a] < cost[b] || (cost[a] == cost[b] && a < b); });
        std::sort(takers.begin(), takers.end(),
                  [&](size_t a, size_t b) { return lost[a] > lost[b] || (lost[a] == lost[b] && a < b); });
        std::vector<uint8_t> busy(n, 0);
        size_t moved = 0, t = 0;
        for (size_t g = 0; g < n && moved < n / 4; ++g) {
            const size_t giver = givers[g];
            if (busy[giver])
                continue;
            while (t < n && (busy[takers[t]] || takers[t] == giver || worstCell[takers[t]] == SIZE_MAX))
                ++t;
            if (t == n)
                break;
            const size_t taker = takers[t];
            if (!(3.0 * cost[giver] < lost[taker]))
                break;
            busy[giver] = busy[taker] = 1;
            pal[giver] = pts[worstCell[taker]].mean;
            ++moved;
            ++t;
        }
        if (moved == 0)
            break;
    }
    std::copy(pal.begin(), pal.end(), Palette.begin());
}

// ---------------------------------------------------------------------------

TRSQuantizer::TRSQuantizer(TRSBitmap* SrcBitmap, std::span<TRGB> ColorMap, int32_t NCol) {
    if (!SrcBitmap)
        throw ERSException(SNoSourceBitmap());
    if (NCol < 1 || NCol > 256 || ColorMap.size() < static_cast<size_t>(NCol))
        throw ERSException(SInvalidPaletteColorCount());
    TRSBitmap& src = *SrcBitmap;
    fNCol = NCol;
    fFoundColors = NCol;
    fGrayScale = src.IsGrayScale(0);
    const TRSPixelFormat pf = src.PixelFormat();

    if (!fGrayScale && pf == TRSPixelFormat::rs24RGB) {
        bool fits = false;
        BuildExact(src, ColorMap, fits);
        if (fits)
            return;
        const auto* settings = GetGlobalSettings();
        const int32_t algorithm = settings->ColorReductionAlgorithm();
        if (algorithm == -1)
            fMethod = NCol < 128 ? kBoxSplit : kNeuralNetwork;
        else
            fMethod = algorithm == kBoxSplit ? kBoxSplit : kNeuralNetwork;
        // With the automatic choice the method's palette is refined over the image's colours.
        fRefined = algorithm == -1;
        std::unique_ptr<TColourCells> cells;
        if (fRefined) {
            cells = std::make_unique<TColourCells>();
            cells->Count(src);
        }
        int32_t made = NCol;
        if (fMethod == kBoxSplit) {
            auto boxes = std::make_unique<TBoxSplit>();
            if (cells)
                boxes->CountFrom(*cells);
            else
                boxes->Count(src);
            boxes->Build(src.Width(), src.Height(), ColorMap, NCol);
            made = boxes->made;
        } else {
            auto net = std::make_unique<TNeuralNet>(NCol, src.Width(), src.Height(),
                                                    settings->ColorReductionQuality());
            net->Learn(src);
            net->Unbias(ColorMap);
        }
        fBoxCount = fMethod == kBoxSplit ? made : 0;
        const std::span<TRGB> palette = ColorMap.first(static_cast<size_t>(made));
        if (fRefined)
            Refine(*cells, palette);
        // The lookup serves the cells that hold a pixel.
        fMap = std::make_unique<TNearestMap>(kLookupShift);
        std::vector<uint8_t> used(fMap->Cells(), 0);
        if (cells) {
            for (const uint32_t k : cells->keys)
                used[fMap->Cell(int32_t(k >> 12) << 2, int32_t((k >> 6) & 63) << 2, int32_t(k & 63) << 2)] =
                    1;
            cells.reset();
        } else {
            MarkUsedCells(src, *fMap, used);
        }
        fMap->Build(palette, used);
        fPath = TPath::Reduced;
    } else if (pf == TRSPixelFormat::rs8p) {
        BuildPalette(src, ColorMap);
        fPath = TPath::Palette;
    } else if (fGrayScale) {
        for (int32_t i = 0; i < NCol; ++i) {
            const uint8_t v = static_cast<uint8_t>(Trunc(256.0 / NCol * i));
            ColorMap[i] = TRGB{v, v, v};
        }
        fPath = TPath::Gray;
    } else {
        fPath = TPath::None;
    }
}

TRSQuantizer::~TRSQuantizer() = default;

void TRSQuantizer::RefinePalette(TRSBitmap& Src, std::span<TRGB> Palette) {
    if (Palette.empty() || Palette.size() > 256)
        throw ERSException(SInvalidPaletteColorCount());
    if (Src.PixelFormat() != TRSPixelFormat::rs24RGB || Src.IsEmpty())
        return;
    auto cells = std::make_unique<TColourCells>();
    cells->Count(Src);
    Refine(*cells, Palette);
}

// Flags the cells of map that hold a pixel of src.
void TRSQuantizer::MarkUsedCells(TRSBitmap& src, const TNearestMap& map, std::vector<uint8_t>& used) {
    const int32_t w = src.Width(), h = src.Height();
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* p = static_cast<const TRGB*>(src.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            used[map.Cell(p[x].r, p[x].g, p[x].b)] = 1;
    }
}

void TRSQuantizer::InsertHash(uint32_t key, uint8_t index) {
    uint32_t s = HashSlot(key, kHashSize);
    while (fHashKey[s] != 0)
        s = (s + 1) & (kHashSize - 1);
    fHashKey[s] = key;
    fHashIndex[s] = index;
}

// Index of cl in fSQ through the hash table, or -1.
int32_t TRSQuantizer::LookupList(TRGB cl) const {
    const uint32_t key = Key(cl);
    for (uint32_t s = HashSlot(key, kHashSize);; s = (s + 1) & (kHashSize - 1)) {
        if (fHashKey[s] == key)
            return fHashIndex[s];
        if (fHashKey[s] == 0)
            return -1;
    }
}

void TRSQuantizer::BuildExact(TRSBitmap& src, std::span<TRGB> colorMap, bool& fits) {
    fSQ.reserve(fNCol);
    const int32_t w = src.Width(), h = src.Height();
    uint32_t lastKey = 0;
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* p = static_cast<const TRGB*>(src.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t key = Key(p[x]);
            if (key == lastKey)
                continue;
            lastKey = key;
            if (LookupList(p[x]) >= 0)
                continue;
            if (static_cast<int32_t>(fSQ.size()) == fNCol) {
                // One colour too many: a reduction is needed.
                fSQ.clear();
                fSQ.shrink_to_fit();
                fHashKey.fill(0);
                fits = false;
                return;
            }
            InsertHash(key, static_cast<uint8_t>(fSQ.size()));
            fSQ.push_back(p[x]);
        }
    }
    std::copy(fSQ.begin(), fSQ.end(), colorMap.begin());
    fFoundColors = static_cast<int32_t>(fSQ.size());
    fPath = TPath::Exact;
    fits = true;
}

void TRSQuantizer::BuildPalette(TRSBitmap& src, std::span<TRGB> colorMap) {
    // Only entries that exist in the source and fit the requested palette.
    const int32_t n = std::min(fNCol, src.PaletteLength());
    fSQ.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        const TRGB c = src.GetPalette(i);
        colorMap[i] = c;
        fSQ.push_back(c);
        if (LookupList(c) < 0) // duplicates: the first entry wins
            InsertHash(Key(c), static_cast<uint8_t>(i));
    }
}

int32_t TRSQuantizer::GetRGBIndex(TRGB cl) const {
    switch (fPath) {
    case TPath::Exact:
    case TPath::Palette: {
        const int32_t i = LookupList(cl);
        return i >= 0 ? i : Nearest(fSQ, cl);
    }
    case TPath::Gray:
        return cl.r * fNCol / 256;
    case TPath::Reduced:
        return fMap->Index(cl.r, cl.g, cl.b);
    case TPath::None:
        break;
    }
    return 0;
}

void TRSQuantizer::GetRGBIndexes(const TRGB* Row, uint8_t* Indexes, int32_t Count) const {
    if (fPath == TPath::Gray) {
        for (int32_t i = 0; i < Count; ++i)
            Indexes[i] = static_cast<uint8_t>(Row[i].r * fNCol / 256);
        return;
    }
    // Runs of one colour are common: look each run up once.
    int32_t last = -1;
    TRGB lastColor{};
    for (int32_t i = 0; i < Count; ++i) {
        if (last < 0 || !(Row[i] == lastColor)) {
            lastColor = Row[i];
            last = GetRGBIndex(lastColor);
        }
        Indexes[i] = static_cast<uint8_t>(last);
    }
}

TRSNearestEntry::TRSNearestEntry(std::span<const TRGB> Palette) {
    if (Palette.empty() || Palette.size() > 256)
        throw ERSException(SInvalidPaletteColorCount());
    fMap = std::make_unique<TRSQuantizer::TNearestMap>(kLookupShift);
    // Every cell may be asked.
    fMap->Build(Palette, std::vector<uint8_t>(fMap->Cells(), 1));
}

TRSNearestEntry::~TRSNearestEntry() = default;

int32_t TRSNearestEntry::Index(int32_t R, int32_t G, int32_t B) const {
    return fMap->Index(R, G, B);
}

} // namespace rs
