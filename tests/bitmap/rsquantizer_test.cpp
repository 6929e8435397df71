#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "required_tool.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

using namespace rs;

namespace rsquantizer_test {

using enum TRSPixelFormat;

TRGB C(uint8_t r, uint8_t g, uint8_t b) {
    TRGB c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

const TRGB kSentinel = C(1, 2, 3);

// Sets the reduction settings for one test and restores the defaults afterwards.
struct ReductionSettings {
    ReductionSettings(int32_t algorithm, int32_t quality) {
        GetGlobalSettings()->SetColorReductionAlgorithm(algorithm);
        GetGlobalSettings()->SetColorReductionQuality(quality);
    }
    ~ReductionSettings() {
        GetGlobalSettings()->SetColorReductionAlgorithm(-1);
        GetGlobalSettings()->SetColorReductionQuality(-1);
    }
};

// An rs24RGB image whose pixel i (row by row) is colours[i % size].
void Fill24(TRSBitmap& b, int32_t w, int32_t h, const std::vector<TRGB>& colours, bool file = false) {
    if (file)
        b.SetMinFileSize(1);
    ASSERT_TRUE(b.Allocate(w, h, rs24RGB));
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            row[x] = colours[i++ % colours.size()];
    }
}

// n distinct colourful colours.
std::vector<TRGB> Distinct(int n, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    std::set<uint32_t> seen;
    std::vector<TRGB> out;
    while (static_cast<int>(out.size()) < n) {
        const uint32_t v = rng() & 0xFFFFFF;
        const TRGB c = C(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        if (c.r == c.g && c.g == c.b)
            continue;
        if (seen.insert(v).second)
            out.push_back(c);
    }
    return out;
}

// Every pixel of bmp maps into 0..limit-1.
void ExpectIndexesWithin(const TRSQuantizer& q, TRSBitmap& bmp, int32_t limit) {
    std::vector<uint8_t> idx(bmp.Width());
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        const auto* row = static_cast<const TRGB*>(bmp.GetScanLine(y));
        q.GetRGBIndexes(row, idx.data(), bmp.Width());
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            const int32_t i = q.GetRGBIndex(row[x]);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, limit);
            ASSERT_EQ(idx[x], i) << "row and single lookups differ at " << x << "," << y;
        }
    }
}

// Random colours (not of the image) also map into the palette.
void ExpectAnyColourWithin(const TRSQuantizer& q, int32_t limit) {
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = rng();
        const int32_t k = q.GetRGBIndex(C(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)));
        ASSERT_GE(k, 0);
        ASSERT_LT(k, limit);
    }
}

// ---------------------------------------------------------------------------
// Path choice

TEST(QuantizerPath, ExactColoursUpToNCol) {
    for (const bool file : {false, true}) {
        const auto colours = Distinct(16);
        TRSBitmap b;
        Fill24(b, 9, 7, colours, file);
        std::vector<TRGB> map(16, kSentinel);
        TRSQuantizer q(&b, map, 16);
        EXPECT_FALSE(q.Reduced());
        EXPECT_FALSE(q.GrayScale());
        EXPECT_EQ(q.FoundColors(), 16);
        EXPECT_EQ(map, colours) << "palette in order of first appearance";
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(q.GetRGBIndex(colours[i]), i);
        ExpectIndexesWithin(q, b, 16);
        // A colour that is not in the image maps to the nearest entry, never -1.
        const TRGB off = C(uint8_t(colours[5].r ^ 1), colours[5].g, colours[5].b);
        EXPECT_EQ(q.GetRGBIndex(off), 5);
        ExpectAnyColourWithin(q, 16);
    }
}

TEST(QuantizerPath, OneColourMoreTakesAReduction) {
    const auto colours = Distinct(17);
    TRSBitmap b;
    Fill24(b, 17, 3, colours);
    std::vector<TRGB> map(16, kSentinel);
    TRSQuantizer q(&b, map, 16);
    EXPECT_TRUE(q.Reduced());
    EXPECT_EQ(q.Method(), TRSQuantizer::kBoxSplit);
    EXPECT_EQ(q.FoundColors(), 16);
    ExpectIndexesWithin(q, b, 16);
}

TEST(QuantizerPath, OneColourImage) {
    TRSBitmap b;
    Fill24(b, 5, 4, {C(200, 10, 30)});
    std::vector<TRGB> map(256, kSentinel);
    TRSQuantizer q(&b, map, 256);
    EXPECT_EQ(q.FoundColors(), 1);
    EXPECT_EQ(map[0], C(200, 10, 30));
    EXPECT_EQ(map[1], kSentinel);
    EXPECT_EQ(q.GetRGBIndex(C(200, 10, 30)), 0);
    EXPECT_EQ(q.GetRGBIndex(C(0, 255, 0)), 0);
}

TEST(QuantizerPath, GreyImageGivesARamp) {
    std::vector<TRGB> greys;
    for (int v = 0; v < 256; v += 3)
        greys.push_back(C(uint8_t(v), uint8_t(v), uint8_t(v)));
    TRSBitmap b;
    Fill24(b, 20, 10, greys);
    std::vector<TRGB> map(16, kSentinel);
    TRSQuantizer q(&b, map, 16);
    EXPECT_TRUE(q.GrayScale());
    EXPECT_FALSE(q.Reduced());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(map[i], C(uint8_t(16 * i), uint8_t(16 * i), uint8_t(16 * i)));
    EXPECT_EQ(q.GetRGBIndex(C(200, 200, 200)), 12);
    ExpectAnyColourWithin(q, 16);

    std::vector<TRGB> two(2, kSentinel);
    TRSQuantizer q2(&b, two, 2);
    EXPECT_EQ(two[0], C(0, 0, 0));
    EXPECT_EQ(two[1], C(128, 128, 128));
}

struct MethodCase {
    int32_t algorithm, ncol, method;
};

TEST(QuantizerPath, MethodFromTheSetting) {
    const MethodCase cases[] = {
        {-1, 127, TRSQuantizer::kBoxSplit},    {-1, 128, TRSQuantizer::kNeuralNetwork},
        {0, 16, TRSQuantizer::kNeuralNetwork}, {1, 256, TRSQuantizer::kBoxSplit},
        {7, 16, TRSQuantizer::kNeuralNetwork},
    };
    const auto colours = Distinct(300);
    TRSBitmap b;
    Fill24(b, 30, 20, colours);
    for (const auto& c : cases) {
        ReductionSettings s(c.algorithm, -1);
        std::vector<TRGB> map(256, kSentinel);
        TRSQuantizer q(&b, map, c.ncol);
        EXPECT_TRUE(q.Reduced());
        EXPECT_EQ(q.Method(), c.method) << "setting " << c.algorithm << ", " << c.ncol << " colours";
        ExpectIndexesWithin(q, b, c.ncol);
        ExpectAnyColourWithin(q, c.ncol);
    }
}

TEST(QuantizerPath, PaletteSource) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(4, 4, rs8p));
    for (int i = 0; i < b.PaletteLength(); ++i)
        b.SetPalette(i, C(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
    std::vector<TRGB> map(16, kSentinel);
    TRSQuantizer q(&b, map, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(map[i], C(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
    EXPECT_EQ(q.GetRGBIndex(C(9, 246, 4)), 9);
    // Entry 200 exists in the source but not in the 16-colour palette, and (7, 7, 7)
    // nowhere: both get the nearest of the 16 entries instead of an index past them.
    EXPECT_EQ(q.GetRGBIndex(C(200, 55, 100)), 15);
    EXPECT_EQ(q.GetRGBIndex(C(7, 7, 7)), 15);
    ExpectAnyColourWithin(q, 16);
}

TEST(QuantizerPath, GreyPaletteSourceKeepsItsOrder) {
    // A grey palette that is not a ramp: lookups follow the palette, not the ramp formula.
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(2, 2, rs8p));
    for (int i = 0; i < b.PaletteLength(); ++i)
        b.SetPalette(i, C(uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)));
    std::vector<TRGB> map(4, kSentinel);
    TRSQuantizer q(&b, map, 4);
    EXPECT_TRUE(q.GrayScale());
    EXPECT_EQ(map[0], C(255, 255, 255));
    EXPECT_EQ(q.GetRGBIndex(C(255, 255, 255)), 0);
    EXPECT_EQ(q.GetRGBIndex(C(252, 252, 252)), 3);
    EXPECT_EQ(q.GetRGBIndex(C(0, 0, 0)), 3);
}

TEST(QuantizerPath, OtherColourFormatsBuildNothing) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(3, 3, rs32RGB));
    static_cast<TRGBA*>(b.GetScanLine(1))[1] = TRGBA{10, 20, 30, 255};
    std::vector<TRGB> map(8, kSentinel);
    TRSQuantizer q(&b, map, 8);
    EXPECT_FALSE(q.GrayScale());
    EXPECT_EQ(map, std::vector<TRGB>(8, kSentinel));
    EXPECT_EQ(q.GetRGBIndex(C(30, 20, 10)), 0);
}

TEST(QuantizerPath, BadArgumentsRaise) {
    TRSBitmap b;
    Fill24(b, 2, 2, {C(1, 2, 3)});
    std::vector<TRGB> map(256);
    EXPECT_THROW(TRSQuantizer(&b, map, 0), ERSException);
    EXPECT_THROW(TRSQuantizer(&b, map, 257), ERSException);
    EXPECT_THROW(TRSQuantizer(&b, std::span<TRGB>(map.data(), 15), 16), ERSException);
    EXPECT_THROW(TRSQuantizer(nullptr, map, 16), ERSException);
}

// ---------------------------------------------------------------------------
// Box split

TEST(QuantizerBoxSplit, FewerBoxesThanColours) {
    // Five colours in one 5-bit cell: one box, the other entries untouched. The method's
    // own entry is the cell's corner; refined, it is the mean of the five colours.
    const std::vector<TRGB> colours = {C(0, 0, 1), C(1, 0, 2), C(2, 0, 3), C(3, 0, 4), C(4, 0, 5)};
    TRSBitmap b;
    Fill24(b, 5, 5, colours);
    for (const int32_t algorithm : {1, -1}) {
        SCOPED_TRACE(algorithm);
        ReductionSettings s(algorithm, -1);
        std::vector<TRGB> map(4, kSentinel);
        TRSQuantizer q(&b, map, 4);
        ASSERT_EQ(q.Method(), TRSQuantizer::kBoxSplit);
        EXPECT_EQ(q.Refined(), algorithm == -1);
        EXPECT_EQ(q.BoxCount(), 1);
        EXPECT_EQ(q.FoundColors(), 4);
        EXPECT_EQ(map[0], algorithm == -1 ? C(2, 0, 3) : C(0, 0, 0));
        EXPECT_EQ(map[1], kSentinel);
        EXPECT_EQ(map[3], kSentinel);
        EXPECT_EQ(q.GetRGBIndex(C(255, 255, 255)), 0);
    }
}

// Two clusters far apart (dark reds and light blues), more colours than asked.
std::vector<TRGB> TwoClusters() {
    std::vector<TRGB> colours;
    for (int i = 0; i < 20; ++i) {
        colours.push_back(C(uint8_t(100 + i), uint8_t(i), uint8_t(2 * i)));
        colours.push_back(C(uint8_t(i), uint8_t(150 + i), uint8_t(230 + i)));
    }
    return colours;
}

TEST(QuantizerBoxSplit, OwnPaletteOnTheCellGrid) {
    TRSBitmap b;
    Fill24(b, 40, 10, TwoClusters());
    ReductionSettings s(1, -1);
    std::vector<TRGB> map(8, kSentinel);
    TRSQuantizer q(&b, map, 8);
    ASSERT_EQ(q.Method(), TRSQuantizer::kBoxSplit);
    EXPECT_FALSE(q.Refined());
    ASSERT_GE(q.BoxCount(), 2);
    for (int j = 0; j < q.BoxCount(); ++j) {
        EXPECT_EQ(map[j].r % 8, 0);
        EXPECT_EQ(map[j].g % 8, 0);
        EXPECT_EQ(map[j].b % 8, 0);
        EXPECT_LE(map[j].r, 248);
    }
    // Each cluster lands on palette entries near it.
    const TRGB red = map[q.GetRGBIndex(C(110, 10, 20))];
    const TRGB blue = map[q.GetRGBIndex(C(10, 160, 240))];
    EXPECT_NEAR(red.r, 110, 16);
    EXPECT_NEAR(blue.b, 240, 16);
    ExpectIndexesWithin(q, b, q.BoxCount());
}

// ---------------------------------------------------------------------------
// Nearest entries and the refined palette

// The first nearest entry by brute force.
int32_t BruteNearest(const std::vector<TRGB>& pal, int32_t n, TRGB c) {
    int32_t best = 0, bestD = INT32_MAX;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
        if (dr * dr + dg * dg + db * db < bestD) {
            bestD = dr * dr + dg * dg + db * db;
            best = i;
        }
    }
    return best;
}

TEST(QuantizerNearest, EveryColourGetsItsFirstNearestEntry) {
    // Every method and size: the pixels of the image and colours nowhere in it (also in
    // cells no pixel uses) map to the nearest entry, the first of equals.
    const auto colours = Distinct(700, 21);
    TRSBitmap b;
    Fill24(b, 50, 30, colours);
    for (const int32_t algorithm : {-1, 0, 1})
        for (const int32_t ncol : {2, 7, 64, 128, 256}) {
            SCOPED_TRACE(std::to_string(algorithm) + ", " + std::to_string(ncol));
            ReductionSettings s(algorithm, -1);
            std::vector<TRGB> map(256, kSentinel);
            TRSQuantizer q(&b, map, ncol);
            const int32_t made = q.Method() == TRSQuantizer::kBoxSplit ? q.BoxCount() : ncol;
            for (const TRGB& c : colours)
                ASSERT_EQ(q.GetRGBIndex(c), BruteNearest(map, made, c));
            std::mt19937 rng(ncol);
            for (int i = 0; i < 3000; ++i) {
                const uint32_t v = rng();
                const TRGB c = C(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
                ASSERT_EQ(q.GetRGBIndex(c), BruteNearest(map, made, c));
            }
        }
}

// The nearest entry of a fixed palette for every colour of a grid through the whole cube
// (cell edges, corners, levels between): what a search of all entries gives, ties to the
// first. Palettes spread over the cube, bunched in one corner (far colours then meet long
// candidate lists), with repeated entries, and of one entry.
TEST(NearestEntry, AnyColourGetsTheFirstNearestEntryOfThePalette) {
    std::mt19937 rng(5);
    std::vector<TRGB> spread(256), corner(40), repeated, single{C(200, 10, 90)};
    for (TRGB& c : spread)
        c = C(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    for (TRGB& c : corner)
        c = C(uint8_t(rng() % 24), uint8_t(rng() % 24), uint8_t(rng() % 24));
    for (int i = 0; i < 9; ++i)
        repeated.push_back(i % 3 == 0 ? C(128, 128, 128) : C(uint8_t(30 * i), 64, uint8_t(255 - 30 * i)));
    repeated.push_back(C(127, 127, 129)); // as near to some colours as entry 0 and after it
    const std::vector<int32_t> levels = {0,   1,   7,   8,   9,   15,  16,  63,  64,
                                         100, 127, 128, 129, 200, 247, 248, 254, 255};
    for (const auto* pal : {&spread, &corner, &repeated, &single}) {
        const TRSNearestEntry nearest(*pal);
        const auto n = static_cast<int32_t>(pal->size());
        SCOPED_TRACE(std::to_string(n) + " entries");
        for (int32_t r : levels)
            for (int32_t g : levels)
                for (int32_t b : levels) {
                    const TRGB c = C(uint8_t(r), uint8_t(g), uint8_t(b));
                    ASSERT_EQ(nearest.Index(r, g, b), BruteNearest(*pal, n, c)) << r << "," << g << "," << b;
                }
        for (int i = 0; i < 20000; ++i) {
            const uint32_t v = rng();
            const TRGB c = C(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
            ASSERT_EQ(nearest.Index(c.r, c.g, c.b), BruteNearest(*pal, n, c));
        }
    }
    EXPECT_THROW(TRSNearestEntry(std::vector<TRGB>{}), ERSException);
    EXPECT_THROW(TRSNearestEntry(std::vector<TRGB>(257)), ERSException);
}

TEST(QuantizerRefined, EntriesAreTheMeansOfTheirPixels) {
    // After refinement every entry is the rounded mean of the pixels mapped to it, and the
    // extreme colours of the image are kept where a cluster holds only them. (The colours
    // are multiples of 4, one to a cell of the refinement, so its cells are the pixels.)
    std::vector<TRGB> colours;
    for (int i = 0; i < 20; ++i) {
        colours.push_back(C(uint8_t(100 + 4 * i), uint8_t(4 * i), uint8_t(8 * i)));
        colours.push_back(C(uint8_t(4 * i), uint8_t(152 + 4 * i), uint8_t(172 + 4 * i)));
    }
    colours.push_back(C(252, 252, 252));
    colours.push_back(C(0, 0, 0));
    TRSBitmap b;
    Fill24(b, 42, 10, colours);
    std::vector<TRGB> map(8, kSentinel);
    TRSQuantizer q(&b, map, 8);
    ASSERT_TRUE(q.Refined());
    const int32_t made = q.BoxCount();
    std::vector<std::array<double, 4>> sums(made, {0, 0, 0, 0});
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TRGB c = static_cast<const TRGB*>(b.GetScanLine(y))[x];
            auto& s = sums[q.GetRGBIndex(c)];
            s[0] += 1;
            s[1] += c.r;
            s[2] += c.g;
            s[3] += c.b;
        }
    for (int32_t j = 0; j < made; ++j) {
        ASSERT_GT(sums[j][0], 0) << "entry " << j << " serves no pixel";
        EXPECT_NEAR(map[j].r, sums[j][1] / sums[j][0], 0.5);
        EXPECT_NEAR(map[j].g, sums[j][2] / sums[j][0], 0.5);
        EXPECT_NEAR(map[j].b, sums[j][3] / sums[j][0], 0.5);
    }
    EXPECT_EQ(map[q.GetRGBIndex(C(252, 252, 252))], C(252, 252, 252));
    EXPECT_EQ(map[q.GetRGBIndex(C(0, 0, 0))], C(0, 0, 0));
}

// The PSNR over the three channels of b with every pixel its nearest entry of palette.
double NearestPsnr(TRSBitmap& b, const std::vector<TRGB>& palette) {
    const TRSNearestEntry nearest(palette);
    double se = 0;
    for (int32_t y = 0; y < b.Height(); ++y) {
        const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TRGB p = palette[nearest.Index(row[x].r, row[x].g, row[x].b)];
            se += std::pow(p.r - row[x].r, 2) + std::pow(p.g - row[x].g, 2) + std::pow(p.b - row[x].b, 2);
        }
    }
    return 10.0 * std::log10(255.0 * 255.0 * 3.0 * b.Width() * b.Height() / se);
}

// A seed whose entries are bunched in one corner of the image's colours (what the network
// leaves when it learnt the last rows it sampled of a picture whose colours change from top
// to bottom) still ends as good as the palettes made from the image: Lloyd's passes alone
// leave most entries in that corner (29.8 dB at 256 entries, below the box split's own
// palette). Measured: 35.0, 29.4 and 23.6 dB against the box split's 33.8, 28.6 and 22.9.
TEST(QuantizerRefined, BunchedSeedSpreadsOverTheColours) {
    // Two ramps and their mean, with noise of +-4: a sheet through the colour cube.
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(240, 160, rs24RGB));
    std::mt19937 rng(7);
    for (int32_t y = 0; y < 160; ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < 240; ++x) {
            const auto ch = [&](int v) { return uint8_t(std::clamp(v + int(rng() % 9) - 4, 0, 255)); };
            const int r = 255 * x / 239, g = 255 * y / 159;
            row[x] = C(ch(r), ch(g), ch((r + g) / 2));
        }
    }
    for (const int32_t n : {256, 64, 16}) {
        SCOPED_TRACE(std::to_string(n) + " entries");
        std::vector<TRGB> seed(n);
        for (int32_t i = 0; i < n; ++i)
            seed[i] =
                C(uint8_t(230 + i % 5 * 5), uint8_t(230 + i / 5 % 5 * 5), uint8_t(230 + i / 25 % 5 * 5));
        std::vector<TRGB> refined = seed;
        TRSQuantizer::RefinePalette(b, refined);
        std::vector<TRGB> boxes(n), automatic(n);
        {
            ReductionSettings s(1, -1);
            TRSQuantizer q(&b, boxes, n);
            boxes.resize(q.BoxCount());
        }
        TRSQuantizer q(&b, automatic, n);
        const double psnr = NearestPsnr(b, refined);
        EXPECT_GE(psnr, NearestPsnr(b, boxes));
        EXPECT_GE(psnr, NearestPsnr(b, automatic) - 0.3);
    }
    std::vector<TRGB> none;
    EXPECT_THROW(TRSQuantizer::RefinePalette(b, none), ERSException);
    std::vector<TRGB> grey = {C(0, 0, 0), C(9, 9, 9)};
    TRSBitmap g(4, 4, rs8g);
    TRSQuantizer::RefinePalette(g, grey);
    EXPECT_EQ(grey[1], C(9, 9, 9)) << "another format leaves the palette";
}

// A small picture's colours are counted by sorting its pixels, a larger one's in a table of
// every cell: the same picture twice side by side (every count doubled) gives the palette and
// the indexes of the picture once, on the automatic and on the box split choice.
TEST(QuantizerRefined, SmallPicturesCountTheirColoursAsLargeOnes) {
    const int32_t w = 128, h = 128; // the largest picture counted by sorting
    std::mt19937 rng(11);
    std::vector<TRGB> once(size_t(w) * h), twice(size_t(2 * w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto ch = [&](int v) { return uint8_t(std::clamp(v + int(rng() % 13) - 6, 0, 255)); };
            const TRGB c = C(ch(2 * x), ch(2 * y), ch(255 - x - y / 2));
            once[size_t(y) * w + x] = c;
            twice[size_t(y) * 2 * w + x] = twice[size_t(y) * 2 * w + w + x] = c;
        }
    TRSBitmap small, large;
    Fill24(small, w, h, once);
    Fill24(large, 2 * w, h, twice);
    for (const int32_t algorithm : {-1, 1})
        for (const int32_t n : {2, 16, 100}) {
            SCOPED_TRACE(std::to_string(algorithm) + " " + std::to_string(n));
            ReductionSettings s(algorithm, -1);
            std::vector<TRGB> a(256, kSentinel), b(256, kSentinel);
            TRSQuantizer qa(&small, a, n), qb(&large, b, n);
            ASSERT_TRUE(qa.Reduced());
            EXPECT_EQ(qa.Refined(), algorithm == -1);
            EXPECT_EQ(qa.BoxCount(), qb.BoxCount());
            EXPECT_EQ(a, b);
            for (size_t k = 0; k < once.size(); k += 7)
                ASSERT_EQ(qa.GetRGBIndex(once[k]), qb.GetRGBIndex(once[k])) << k;
        }
    // The refinement of a given palette alike.
    std::vector<TRGB> a(16), b;
    for (int32_t i = 0; i < 16; ++i)
        a[i] = C(uint8_t(16 * i), uint8_t(255 - 16 * i), uint8_t(8 * i));
    b = a;
    TRSQuantizer::RefinePalette(small, a);
    TRSQuantizer::RefinePalette(large, b);
    EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------------------
// Neural network

TEST(QuantizerNetwork, TinyImageFillsEveryEntry) {
    ReductionSettings s(0, -1);
    const auto colours = Distinct(9, 11);
    TRSBitmap b;
    Fill24(b, 3, 3, colours);
    for (const int ncol : {2, 4, 8}) {
        std::vector<TRGB> map(ncol + 2, kSentinel);
        TRSQuantizer q(&b, map, ncol);
        ASSERT_EQ(q.Method(), TRSQuantizer::kNeuralNetwork);
        EXPECT_EQ(q.FoundColors(), ncol);
        for (int i = 0; i < ncol; ++i)
            EXPECT_NE(map[i], kSentinel) << "entry " << i << " of " << ncol;
        EXPECT_EQ(map[ncol], kSentinel);
        ExpectIndexesWithin(q, b, ncol);
        ExpectAnyColourWithin(q, ncol);
    }
}

TEST(QuantizerNetwork, QualitySettingsAndStorageAgree) {
    // Every quality (also out of range) trains; memory and file storage give the same palette.
    const auto colours = Distinct(500, 5);
    for (const int quality : {-1, 0, 50, 100, 150, -20}) {
        ReductionSettings s(0, quality);
        std::vector<TRGB> maps[2];
        for (const bool file : {false, true}) {
            TRSBitmap b;
            Fill24(b, 61, 43, colours, file);
            maps[file].assign(64, kSentinel);
            TRSQuantizer q(&b, maps[file], 64);
            ExpectIndexesWithin(q, b, 64);
        }
        EXPECT_EQ(maps[0], maps[1]) << "quality " << quality;
    }
}

// ---------------------------------------------------------------------------
// Photographs

void WritePPM(const std::string& path, int w, int h, const std::vector<TRGB>& px) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (const TRGB& c : px)
        f.put(char(c.r)).put(char(c.g)).put(char(c.b));
}

// Reduces b to ncol colours with the current settings: the PSNR (dB, three channels) of
// the result, which goes to out when given. Every index stays within the entries made.
double ReducedPsnr(TRSBitmap& b, int32_t ncol, std::vector<TRGB>* out = nullptr) {
    std::vector<TRGB> map(256, kSentinel);
    TRSQuantizer q(&b, map, ncol);
    EXPECT_TRUE(q.Reduced());
    const int32_t limit = q.Method() == TRSQuantizer::kBoxSplit ? q.BoxCount() : ncol;
    double se = 0.0;
    std::vector<uint8_t> idx(b.Width());
    for (int32_t y = 0; y < b.Height(); ++y) {
        const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
        q.GetRGBIndexes(row, idx.data(), b.Width());
        for (int32_t x = 0; x < b.Width(); ++x) {
            EXPECT_LT(idx[x], limit);
            const TRGB p = map[idx[x]];
            if (out)
                out->push_back(p);
            se += std::pow(p.r - row[x].r, 2) + std::pow(p.g - row[x].g, 2) + std::pow(p.b - row[x].b, 2);
        }
    }
    const double mse = se / (3.0 * b.Width() * b.Height());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct PhotoCase {
    const char* name;
    int32_t algorithm, ncol;
    double minPsnr;
};

class QuantizerPhoto : public ::testing::TestWithParam<PhotoCase> {};

// Our own PSNR figure agrees with ImageMagick's compare on the same two images.
TEST_P(QuantizerPhoto, PsnrAndIndexes) {
    const PhotoCase pc = GetParam();
    TRSBitmap b;
    ASSERT_TRUE(test::ReadPPM(std::string(RS_TEST_DATA) + "/pnm/testorig.ppm", b));
    ReductionSettings s(pc.algorithm, -1);
    std::vector<TRGB> out;
    const double psnr = ReducedPsnr(b, pc.ncol, &out);
    RecordProperty("psnr", std::to_string(psnr));
    std::printf("[ %s ] %d colours: PSNR %.2f dB\n", pc.name, pc.ncol, psnr);
    EXPECT_GE(psnr, pc.minPsnr);

    char tmpl[] = "/tmp/rsquantizer_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir(tmpl);
    std::vector<TRGB> orig;
    for (int32_t y = 0; y < b.Height(); ++y) {
        const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
        orig.insert(orig.end(), row, row + b.Width());
    }
    WritePPM((dir / "a.ppm").string(), b.Width(), b.Height(), orig);
    WritePPM((dir / "b.ppm").string(), b.Width(), b.Height(), out);
    const std::string err = (dir / "err.txt").string();
    const int rc = test::RunTool(
        {"compare", "-metric", "PSNR", (dir / "a.ppm").string(), (dir / "b.ppm").string(), "null:"},
        "/dev/null", err);
    std::ifstream ef(err);
    std::stringstream text;
    text << ef.rdbuf();
    std::filesystem::remove_all(dir);
    ASSERT_GE(rc, 0) << "ImageMagick's compare not found (scripts/test.sh installs it)";
    double imPsnr = 0.0;
    ASSERT_TRUE(text >> imPsnr) << "unexpected compare output: " << text.str();
    std::printf("[ %s ] compare -metric PSNR: %.2f dB\n", pc.name, imPsnr);
    EXPECT_NEAR(imPsnr, psnr, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Photo, QuantizerPhoto,
                         ::testing::Values(PhotoCase{"network", -1, 256, 35.0},
                                           PhotoCase{"networkOwnPalette", 0, 256, 30.0},
                                           PhotoCase{"boxsplit", 1, 256, 30.0},
                                           PhotoCase{"boxsplit64", -1, 64, 31.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default reduction of photographs against Pillow's and ImageMagick's on the same
// pixels, none of the three dithering (tests/tools/quantize_peers.py): ours is at most
// 1 dB below the better of the two at every palette size.
TEST(QuantizerPeers, WithinOneDecibelOfTheBetterPeer) {
    std::string py;
    ASSERT_TRUE(test::FoundPython("PIL.Image, numpy", py, {"/usr/bin/python3", "python3"}));
    char tmpl[] = "/tmp/rsquantizer_peers_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir(tmpl);
    const std::string data = RS_TEST_DATA;
    const std::vector<std::string> photos = {data + "/jpeg/image-rs/3.jpg", data + "/jpeg/image-rs/cat.jpg",
                                             data + "/jpeg/jpeg-decoder/rgb.jpg", data + "/pnm/testorig.ppm"};
    std::vector<std::string> args = {py, data + "/../tools/quantize_peers.py", dir.string(), "256,64,16,2"};
    args.insert(args.end(), photos.begin(), photos.end());
    std::string table;
    const int rc = test::RunToolCapture(args, table);
    ASSERT_EQ(rc, 0) << "quantize_peers.py failed (is ImageMagick's convert installed?)";

    std::istringstream lines(table);
    std::vector<TRSBitmap> images(photos.size());
    int rows = 0;
    for (size_t n, ncol; lines >> n >> ncol;) {
        double pillow = 0, magick = 0;
        ASSERT_TRUE(lines >> pillow >> magick);
        ASSERT_LT(n, photos.size());
        SCOPED_TRACE(photos[n] + ", " + std::to_string(ncol) + " colours");
        if (images[n].IsEmpty()) {
            ASSERT_TRUE(test::ReadPPM((dir / (std::to_string(n) + ".ppm")).string(), images[n]));
        }
        const double ours = ReducedPsnr(images[n], static_cast<int32_t>(ncol));
        std::printf("%-24s %3zu colours: ours %6.2f dB, Pillow %6.2f dB, ImageMagick %6.2f dB\n",
                    std::filesystem::path(photos[n]).filename().c_str(), ncol, ours, pillow, magick);
        EXPECT_GE(ours, std::max(pillow, magick) - 1.0);
        ++rows;
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(rows, 16);
}

} // namespace rsquantizer_test

namespace rsquantizer_test {

// Lookups from several threads at once give what one thread gives.
TEST(QuantizerThreads, ConcurrentMappingAgrees) {
    TRSBitmap b;
    ASSERT_TRUE(test::ReadPPM(std::string(RS_TEST_DATA) + "/pnm/testorig.ppm", b));
    std::vector<TRGB> map(256);
    TRSQuantizer q(&b, map, 256);
    ASSERT_EQ(q.Method(), TRSQuantizer::kNeuralNetwork);
    const int32_t w = b.Width(), h = b.Height();
    std::vector<const TRGB*> rows(h);
    for (int32_t y = 0; y < h; ++y)
        rows[y] = static_cast<const TRGB*>(b.GetScanLine(y));
    constexpr int kThreads = 4;
    std::vector<std::vector<uint8_t>> results(kThreads, std::vector<uint8_t>(size_t(w) * h));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread walks the rows from a different start.
            for (int32_t k = 0; k < h; ++k) {
                const int32_t y = (k + t * h / kThreads) % h;
                q.GetRGBIndexes(rows[y], results[t].data() + size_t(y) * w, w);
            }
        });
    for (auto& th : threads)
        th.join();
    std::vector<uint8_t> single(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            single[size_t(y) * w + x] = static_cast<uint8_t>(q.GetRGBIndex(rows[y][x]));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], single) << "thread " << t;
}

} // namespace rsquantizer_test

namespace rsquantizer_test {

// ---------------------------------------------------------------------------
// Agreement with a second implementation of both reduction methods
// (tests/tools/quantizer_reference.py): palettes and indexes must be identical.

std::vector<uint8_t> FromHex(const std::string& s) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<TRGB> RGBsFromHex(const std::string& s) {
    const auto b = FromHex(s);
    std::vector<TRGB> out;
    for (size_t i = 0; i + 2 < b.size(); i += 3)
        out.push_back(C(b[i], b[i + 1], b[i + 2]));
    return out;
}

TEST(QuantizerReference, PalettesAndIndexesAgree) {
    char tmpl[] = "/tmp/rsquantizer_ref_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir(tmpl);
    const std::string table = (dir / "table.txt").string();
    const std::string script = std::string(RS_TEST_DATA) + "/../tools/quantizer_reference.py";
    const int rc = test::RunTool({"python3", script, table}, "/dev/null", (dir / "err.txt").string());
    std::ifstream f(table);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        lines.push_back(line);
    std::filesystem::remove_all(dir);
    ASSERT_GE(rc, 0) << test::NotInstalled("python3", "python3");
    ASSERT_EQ(rc, 0) << "reference script failed";

    int cases = 0;
    for (size_t i = 0; i + 4 < lines.size(); i += 5) {
        std::istringstream head(lines[i]);
        std::string tag, name, method;
        int32_t ncol, quality, w, h;
        ASSERT_TRUE(head >> tag >> name >> method >> ncol >> quality >> w >> h) << lines[i];
        SCOPED_TRACE(name);
        const auto pixels = RGBsFromHex(lines[i + 1].substr(7));
        std::istringstream pal(lines[i + 2].substr(8));
        int32_t made;
        std::string palHex;
        pal >> made >> palHex;
        const auto palette = RGBsFromHex(palHex);
        const auto indexes = FromHex(lines[i + 3].substr(8));
        std::istringstream pr(lines[i + 4].substr(7));
        std::string probeHex, probeIdxHex;
        pr >> probeHex >> probeIdxHex;
        const auto probes = RGBsFromHex(probeHex);
        const auto probeIdx = FromHex(probeIdxHex);
        ASSERT_EQ(pixels.size(), size_t(w) * h);

        TRSBitmap b;
        Fill24(b, w, h, pixels);
        // The refined palettes come from the automatic choice, the others from the method named.
        const bool box = method.starts_with("box"), refined = method.ends_with("+refine");
        ReductionSettings s(refined ? -1 : (box ? 1 : 0), quality);
        std::vector<TRGB> map(256, kSentinel);
        TRSQuantizer q(&b, map, ncol);
        ASSERT_TRUE(q.Reduced());
        ASSERT_EQ(q.Method(), box ? TRSQuantizer::kBoxSplit : TRSQuantizer::kNeuralNetwork);
        EXPECT_EQ(q.Refined(), refined);
        if (box) {
            EXPECT_EQ(q.BoxCount(), made);
        }
        if (made < 256) {
            EXPECT_EQ(map[made], kSentinel) << "entries past the palette made stay";
        }
        EXPECT_EQ(std::vector<TRGB>(map.begin(), map.begin() + made), palette);
        for (size_t k = 0; k < pixels.size(); ++k)
            ASSERT_EQ(q.GetRGBIndex(pixels[k]), indexes[k]) << "pixel " << k;
        for (size_t k = 0; k < probes.size(); ++k)
            EXPECT_EQ(q.GetRGBIndex(probes[k]), probeIdx[k]) << "probe " << k;
        ++cases;
    }
    EXPECT_GT(cases, 0) << "empty reference table";
}

} // namespace rsquantizer_test
