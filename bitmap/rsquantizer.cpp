#include "rsquantizer.h"

#include <algorithm>
#include <atomic>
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
    std::array<uint8_t, 32768> inverse{};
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

    void Build(TRSBitmap& src, std::span<TRGB> colorMap, int32_t nCol) {
        requested = nCol;
        const int32_t w = src.Width(), h = src.Height();
        for (int32_t y = 0; y < h; ++y) {
            const TRGB* p = static_cast<const TRGB*>(src.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                ++cube[Cell(p[x].r >> 3, p[x].g >> 3, p[x].b >> 3)];
        }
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
            for (int32_t r = box.lower[0]; r < box.upper[0]; ++r)
                for (int32_t g = box.lower[1]; g < box.upper[1]; ++g)
                    for (int32_t b = box.lower[2]; b < box.upper[2]; ++b)
                        inverse[Cell(r, g, b)] = static_cast<uint8_t>(j);
        }
    }

    int32_t Index(TRGB cl) const { return inverse[Cell(cl.r >> 3, cl.g >> 3, cl.b >> 3)]; }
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
    std::array<int32_t, 256> netindex{};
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

    // Sorts the network by green and indexes the first neuron of each green value.
    void BuildIndex() {
        int32_t previouscol = 0, startpos = 0;
        for (int32_t i = 0; i < netsize; ++i) {
            int32_t smallpos = i;
            int32_t smallval = network[i][1];
            for (int32_t j = i + 1; j < netsize; ++j)
                if (network[j][1] < smallval) {
                    smallpos = j;
                    smallval = network[j][1];
                }
            if (i != smallpos)
                std::swap(network[i], network[smallpos]);
            if (smallval != previouscol) {
                netindex[previouscol] = (startpos + i) >> 1;
                for (int32_t j = previouscol + 1; j < smallval; ++j)
                    netindex[j] = i;
                previouscol = smallval;
                startpos = i;
            }
        }
        netindex[previouscol] = (startpos + maxnetpos) >> 1;
        for (int32_t j = previouscol + 1; j < 256; ++j)
            netindex[j] = maxnetpos;
    }

    // Results of Search by colour, filled as colours are met. The colour is scrambled by a
    // bijection of the 24-bit values; its low cacheBits bits pick the entry, which holds
    // 1 << 31 | the other bits << 8 | index (0 when empty). The table grows with the image
    // (64 KB to 8 MB). Relaxed atomics: any thread may fill or read an entry, and an entry
    // only ever holds a correct result for its own colour.
    uint32_t cacheBits = 14;
    std::unique_ptr<std::atomic<uint32_t>[]> cache;

    void MakeCache() {
        const int64_t pixels = static_cast<int64_t>(width) * height;
        cacheBits = 14;
        while (cacheBits < 21 && (int64_t(1) << (cacheBits + 2)) < pixels)
            ++cacheBits;
        cache = std::make_unique<std::atomic<uint32_t>[]>(size_t(1) << cacheBits);
    }

    int32_t CachedSearch(TRGB c) const {
        const uint32_t rgb = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
        const uint32_t mixed = (rgb * 0x9E3779B1u) & 0xFFFFFFu; // odd factor: a bijection mod 2^24
        const uint32_t tag = (1u << 31) | ((mixed >> cacheBits) << 8);
        std::atomic<uint32_t>& slot = cache[mixed & ((1u << cacheBits) - 1)];
        const uint32_t e = slot.load(std::memory_order_relaxed);
        if ((e & ~0xFFu) == tag)
            return static_cast<int32_t>(e & 0xFF);
        const int32_t idx = Search(c.b, c.g, c.r);
        slot.store(tag | uint32_t(idx), std::memory_order_relaxed);
        return idx;
    }

    int32_t Search(int32_t b, int32_t g, int32_t r) const {
        int32_t bestd = 1000;
        int32_t best = 0;
        int32_t i = netindex[g];
        int32_t j = i - 1;
        while (i < netsize || j >= 0) {
            if (i < netsize) {
                const auto& p = network[i];
                int32_t dist = p[1] - g;
                if (dist >= bestd)
                    i = netsize;
                else {
                    ++i;
                    dist = std::abs(dist) + std::abs(p[0] - b);
                    if (dist < bestd) {
                        dist += std::abs(p[2] - r);
                        if (dist < bestd) {
                            bestd = dist;
                            best = p[3];
                        }
                    }
                }
            }
            if (j >= 0) {
                const auto& p = network[j];
                int32_t dist = g - p[1];
                if (dist >= bestd)
                    j = -1;
                else {
                    --j;
                    dist = std::abs(dist) + std::abs(p[0] - b);
                    if (dist < bestd) {
                        dist += std::abs(p[2] - r);
                        if (dist < bestd) {
                            bestd = dist;
                            best = p[3];
                        }
                    }
                }
            }
        }
        return best;
    }
};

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
        if (fMethod == kBoxSplit) {
            fBoxes = std::make_unique<TBoxSplit>();
            fBoxes->Build(src, ColorMap, NCol);
        } else {
            fNet = std::make_unique<TNeuralNet>(NCol, src.Width(), src.Height(),
                                                settings->ColorReductionQuality());
            fNet->Learn(src);
            fNet->Unbias(ColorMap);
            fNet->BuildIndex();
            fNet->MakeCache();
        }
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

int32_t TRSQuantizer::BoxCount() const {
    return fBoxes ? fBoxes->made : 0;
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
        return fBoxes ? fBoxes->Index(cl) : fNet->CachedSearch(cl);
    case TPath::None:
        break;
    }
    return 0;
}

void TRSQuantizer::GetRGBIndexes(const TRGB* Row, uint8_t* Indexes, int32_t Count) const {
    switch (fPath) {
    case TPath::Gray:
        for (int32_t i = 0; i < Count; ++i)
            Indexes[i] = static_cast<uint8_t>(Row[i].r * fNCol / 256);
        return;
    case TPath::Reduced:
        if (fBoxes) {
            for (int32_t i = 0; i < Count; ++i)
                Indexes[i] = static_cast<uint8_t>(fBoxes->Index(Row[i]));
            return;
        }
        break;
    default:
        break;
    }
    if (fPath == TPath::Reduced) {
        for (int32_t i = 0; i < Count; ++i)
            Indexes[i] = static_cast<uint8_t>(fNet->CachedSearch(Row[i]));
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

} // namespace rs
