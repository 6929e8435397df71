// Black-and-white conversion (error diffusion, maximum entropy, local thresholds), removal
// of isolated 1-bit specks, and the soft and inner shadows of the alpha channel. Exact
// tables on small images, an independent from-scratch reference for the local thresholds,
// and the results read back by Pillow (skipped when it is missing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "proc_test_util.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rsbwconvert.h"
#include "rsbwshadow.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace bwshadow_test {

using test::Bytes;
using enum TRSPixelFormat;

const test::TConversionInstalled kConv;

struct TProc {
    TComponent owner;
    TRastrumProc proc{&owner};
    explicit TProc(TRSBitmap& B) {
        proc.SetAttachedRSBitmap(&B);
        proc.SetUndoLocation(TRSLocation::rsMemory);
    }
    TRastrumProc* operator->() { return &proc; }
};

using test::Rgb;

TRSBitmap Uniform(int32_t W, int32_t H, uint8_t Grey) {
    TRSBitmap b(W, H, rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixels_rs24RGB(x, y, Rgb(Grey, Grey, Grey));
    return b;
}

int64_t CountWhite(TRSBitmap& B) {
    int64_t n = 0;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            n += B.GetPixels_rs1g(x, y) ? 1 : 0;
    return n;
}

// A page as a scanner gives it: paper lit unevenly (brighter to the right and down), with
// dark strokes of "text" whose ink is lighter where the paper is, plus grain. Ink marks the
// stroke pixels.
TRSBitmap ScannedPage(int32_t W, int32_t H, std::vector<uint8_t>& Ink) {
    TRSBitmap b(W, H, rs24RGB);
    Ink.assign(static_cast<size_t>(W) * H, 0);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t paper = 120 + 100 * x / W + 30 * y / H;
            // Strokes: 3-pixel bars in lines of "words".
            const bool stroke = (y % 24) >= 6 && (y % 24) < 18 && (x % 9) < 3 && (x / 40) % 4 != 3;
            Ink[static_cast<size_t>(y) * W + x] = stroke ? 1 : 0;
            const int32_t v =
                std::clamp((stroke ? paper - 90 : paper) + static_cast<int32_t>(rng() % 7) - 3, 0, 255);
            b.SetPixels_rs24RGB(
                x, y, Rgb(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)));
        }
    return b;
}

// The local threshold as written out in words: every window summed, sorted or scanned anew.
std::vector<uint8_t> LocalThresholdReference(TRSBitmap& Src, int32_t WinSize, TRSThreshMode Mode,
                                             int32_t Offset) {
    TRSBitmap g;
    g.Assign(&Src);
    g.SetPixelFormat(rs8g);
    const int32_t W = g.Width(), H = g.Height(), half = WinSize / 2;
    std::vector<uint8_t> out(static_cast<size_t>(W) * H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            std::vector<int32_t> win;
            for (int32_t yy = y - half + 1; yy <= y + half; ++yy)
                for (int32_t xx = x - half + 1; xx <= x + half; ++xx)
                    if (xx >= 0 && yy >= 0 && xx < W && yy < H)
                        win.push_back(g.GetPixels_rs8(xx, yy));
            int32_t T = 0;
            const auto n = static_cast<int32_t>(win.size());
            if (Mode == TRSThreshMode::rstMean) {
                int32_t s = 0;
                for (int32_t v : win)
                    s += v;
                T = s / n - Offset;
            } else if (Mode == TRSThreshMode::rstMedian) {
                std::sort(win.begin(), win.end());
                T = win[static_cast<size_t>(n / 2)] - Offset;
            } else {
                int32_t mn = 255, mx = 0;
                for (int32_t v : win) {
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                }
                T = ((mn + mx) >> 1) - Offset;
            }
            out[static_cast<size_t>(y) * W + x] = g.GetPixels_rs8(x, y) >= T ? 1 : 0;
        }
    return out;
}

std::vector<uint8_t> Bits(TRSBitmap& B) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            out.push_back(B.GetPixels_rs1g(x, y) ? 1 : 0);
    return out;
}

// ---- black and white ----

TEST(BWConvert, FloydSteinbergDensityFollowsTheGrey) {
    const struct {
        uint8_t grey;
        double lo, hi; // share of white pixels
    } cases[] = {{128, 0.48, 0.52}, {0, 0, 0}, {255, 1, 1}, {64, 0.23, 0.27}};
    for (const auto& c : cases) {
        TRSBitmap b = Uniform(97, 61, c.grey);
        TProc p(b);
        p->ConvertToBW_FloydSteinberg();
        ASSERT_EQ(b.PixelFormat(), rs1g) << int(c.grey);
        ASSERT_EQ(b.Width(), 97);
        const double white = static_cast<double>(CountWhite(b)) / (97.0 * 61.0);
        RecordProperty("white_share_" + std::to_string(c.grey), std::to_string(white));
        EXPECT_GE(white, c.lo) << int(c.grey);
        EXPECT_LE(white, c.hi) << int(c.grey);
        EXPECT_EQ(p->UndoCount(), 1);
        EXPECT_EQ(p->UndoCaptions(0), "Monochrome");
        p->Undo(false);
        EXPECT_EQ(b.PixelFormat(), rs24RGB) << "undo brings the colour image back";
    }
}

TEST(BWConvert, MaximumEntropyKeepsTheTextOfATwoLevelScan) {
    // Ink at 30 on paper at 220, nothing in between: every split gives the same entropy
    // sum, and the first one must be taken rather than none (which whitened the page).
    std::vector<uint8_t> ink;
    TRSBitmap page = ScannedPage(160, 96, ink);
    for (int32_t y = 0; y < page.Height(); ++y)
        for (int32_t x = 0; x < page.Width(); ++x) {
            const uint8_t v = ink[static_cast<size_t>(y) * 160 + x] ? 30 : 220;
            page.SetPixels_rs24RGB(x, y, Rgb(v, v, v));
        }
    TProc p(page);
    p->ConvertToBWThreshold(kBWThresholdMaxEntropy);
    ASSERT_EQ(page.PixelFormat(), rs1g);
    std::vector<uint8_t> expect(ink.size());
    for (size_t i = 0; i < ink.size(); ++i)
        expect[i] = ink[i] ? 0 : 1;
    EXPECT_EQ(Bits(page), expect);
    // Black on white only: the split lies right above black.
    TRSBitmap two = Uniform(4, 1, 255);
    two.SetPixels_rs24RGB(1, 0, Rgb(0, 0, 0));
    EXPECT_EQ(ResolveBWThreshold(two, kBWThresholdMaxEntropy), 1);
}

TEST(BWConvert, LocalThresholdMatchesTheWindowDefinition) {
    std::vector<uint8_t> ink;
    TRSBitmap page = ScannedPage(83, 47, ink);
    const struct {
        int32_t win;
        TRSThreshMode mode;
        int32_t offset;
    } cases[] = {
        {2, TRSThreshMode::rstMean, 0},        {7, TRSThreshMode::rstMean, 5},
        {16, TRSThreshMode::rstMean, -3},      {3, TRSThreshMode::rstMedian, 0},
        {10, TRSThreshMode::rstMedian, 4},     {5, TRSThreshMode::rstMeanMinMax, 0},
        {12, TRSThreshMode::rstMeanMinMax, 9}, {200, TRSThreshMode::rstMean, 0},
    };
    for (const auto& c : cases) {
        TRSBitmap b;
        b.Assign(&page);
        const std::vector<uint8_t> ref = LocalThresholdReference(page, c.win, c.mode, c.offset);
        TProc p(b);
        p->ConvertToBWLocalThreshold(c.win, c.mode, c.offset);
        ASSERT_EQ(b.PixelFormat(), rs1g) << c.win;
        EXPECT_EQ(Bits(b), ref) << "window " << c.win << " mode " << int(c.mode) << " offset " << c.offset;
        EXPECT_EQ(p->UndoCaptions(0), "Monochrome");
    }
}

TEST(BWConvert, LocalThresholdEdgeCases) {
    // A flat image with the min/max mode and offset 0: T equals the value, all white.
    for (TRSThreshMode m : {TRSThreshMode::rstMean, TRSThreshMode::rstMedian, TRSThreshMode::rstMeanMinMax}) {
        TRSBitmap flat = Uniform(9, 7, 90);
        TProc p(flat);
        p->ConvertToBWLocalThreshold(4, m, 0);
        EXPECT_EQ(CountWhite(flat), 63) << int(m);
    }
    // Windows below 2 pixels are empty: refused, nothing changes, no undo entry.
    for (int32_t win : {1, 0, -5}) {
        TRSBitmap b = Uniform(6, 6, 90);
        const std::vector<uint8_t> before = Bytes(b);
        TProc p(b);
        p->ConvertToBWLocalThreshold(win, TRSThreshMode::rstMean, 0);
        EXPECT_EQ(Bytes(b), before) << win;
        EXPECT_EQ(p->UndoCount(), 0) << win;
    }
    // The text of an unevenly lit scan survives where one global threshold cannot keep it.
    std::vector<uint8_t> ink;
    TRSBitmap page = ScannedPage(160, 96, ink);
    TProc p(page);
    p->ConvertToBWLocalThreshold(15, TRSThreshMode::rstMean, 10);
    int64_t wrong = 0;
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 160; ++x)
            wrong += page.GetPixels_rs1g(x, y) == (ink[static_cast<size_t>(y) * 160 + x] != 0);
    EXPECT_LT(wrong, 160 * 96 / 100) << "more than 1 % of the page misread";
}

// ---- isolated pixels ----

TEST(BWIsolated, SpecksUpToTheCountFlip) {
    // White page; a 2 x 1 and a 2 x 2 black speck, and a diagonal pair.
    auto make = [] {
        TRSBitmap b(20, 10, rs1g);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                b.SetPixels_rs1g(x, y, true);
        b.SetPixels_rs1g(2, 2, false);
        b.SetPixels_rs1g(3, 2, false);
        for (int32_t y = 5; y < 7; ++y)
            for (int32_t x = 5; x < 7; ++x)
                b.SetPixels_rs1g(x, y, false);
        b.SetPixels_rs1g(12, 3, false);
        b.SetPixels_rs1g(13, 4, false);
        return b;
    };
    const struct {
        int32_t count;
        bool diagonals;
        int64_t black; // black pixels left
    } cases[] = {
        {3, false, 4}, // the 2 x 1 and the diagonal pair go, the 2 x 2 stays
        {3, true, 4},  // the diagonal pair is one speck of 2: still removed
        {1, false, 6}, // only the two lone diagonal pixels go
        {1, true, 8},  // joined diagonally, the pair is larger than 1
        {4, false, 0}, // everything goes
    };
    for (const auto& c : cases) {
        TRSBitmap b = make();
        TProc p(b);
        p->RemoveIsolatedPixels(0, c.count, c.diagonals);
        EXPECT_EQ(200 - CountWhite(b), c.black) << c.count << " " << c.diagonals;
        EXPECT_EQ(p->UndoCaptions(0), "Remove Isolated Pixels");
    }
    // White specks on black are found with NoiseColor non-zero.
    TRSBitmap inv(8, 8, rs1g);
    inv.SetPixels_rs1g(4, 4, true);
    TProc pi(inv);
    pi->RemoveIsolatedPixels(1, 1, false);
    EXPECT_EQ(CountWhite(inv), 0);
    // A count of 0 does nothing at all.
    TRSBitmap b = make();
    TProc p(b);
    p->RemoveIsolatedPixels(0, 0, true);
    EXPECT_EQ(p->UndoCount(), 0);
    EXPECT_EQ(200 - CountWhite(b), 8);
}

TRSBitmap BWPage(int32_t W, int32_t H, bool White) {
    TRSBitmap b(W, H, rs1g);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixels_rs1g(x, y, White);
    return b;
}

TEST(BWKFill, SaltAndPepperGoesShapesStay) {
    // OFF (black) page: a lone ON pixel, a lone OFF hole inside an ON block, a one-pixel
    // ON line (its connectivity keeps it), and ON pixels on the outermost row and column.
    TRSBitmap b = BWPage(40, 30, false);
    b.SetPixels_rs1g(5, 5, true);
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 10; x < 20; ++x)
            b.SetPixels_rs1g(x, y, true);
    b.SetPixels_rs1g(14, 14, false);
    for (int32_t x = 24; x < 38; ++x)
        b.SetPixels_rs1g(x, 25, true);
    b.SetPixels_rs1g(0, 7, true);
    b.SetPixels_rs1g(33, 0, true);
    TProc p(b);
    p->RemoveNoise(4, false);
    EXPECT_FALSE(b.GetPixels_rs1g(5, 5)) << "salt removed by the first OFF pass";
    EXPECT_TRUE(b.GetPixels_rs1g(14, 14)) << "pepper filled by the ON pass";
    for (int32_t x = 25; x < 37; ++x)
        EXPECT_TRUE(b.GetPixels_rs1g(x, 25)) << "line kept at " << x;
    EXPECT_TRUE(b.GetPixels_rs1g(0, 7)) << "outermost column untouched";
    EXPECT_TRUE(b.GetPixels_rs1g(33, 0)) << "outermost row untouched";
    EXPECT_TRUE(b.GetPixels_rs1g(15, 15));
    EXPECT_EQ(p->UndoCaptions(0), "Remove Noise");
}

TEST(BWKFill, PassCountInversionAndRefusals) {
    auto make = [] {
        TRSBitmap b = BWPage(20, 20, false);
        b.SetPixels_rs1g(4, 4, true);
        for (int32_t y = 8; y < 16; ++y)
            for (int32_t x = 8; x < 16; ++x)
                b.SetPixels_rs1g(x, y, true);
        b.SetPixels_rs1g(11, 11, false);
        return b;
    };
    // One pass is only the OFF fill: the salt goes, the hole stays.
    TRSBitmap one = make();
    TProc(one)->RemoveNoise(1, false);
    EXPECT_FALSE(one.GetPixels_rs1g(4, 4));
    EXPECT_FALSE(one.GetPixels_rs1g(11, 11));
    // 0 iterations: nothing, no undo entry.
    TRSBitmap none = make();
    const std::vector<uint8_t> before = Bytes(none);
    TProc pn(none);
    pn->RemoveNoise(0, false);
    EXPECT_EQ(Bytes(none), before);
    EXPECT_EQ(pn->UndoCount(), 0);
    // Inverted, the roles swap: the white block's hole is now the salt of its first pass.
    TRSBitmap inv = make();
    TProc(inv)->RemoveNoise(1, true);
    EXPECT_TRUE(inv.GetPixels_rs1g(11, 11));
    EXPECT_TRUE(inv.GetPixels_rs1g(4, 4));
    // rs8g through the worker: below 129 is OFF; window sizes outside 3..6 are refused.
    TRSBitmap g(12, 12, rs8g);
    g.Fill(0.0);
    g.SetPixels_rs8(6, 6, 200);
    EXPECT_FALSE(RemoveNoiseBitmap(g, true, true, false, 2, 3));
    EXPECT_FALSE(RemoveNoiseBitmap(g, true, true, false, 7, 3));
    EXPECT_EQ(g.GetPixels_rs8(6, 6), 200);
    EXPECT_TRUE(RemoveNoiseBitmap(g, true, true, false, 5, 3));
    EXPECT_EQ(g.GetPixels_rs8(6, 6), 0);
}

TEST(BWKFill, LargerWindowsClearLargerSpecks) {
    // A 2 x 2 ON speck needs a 4-pixel window; k = 3 leaves it, k = 4 clears it.
    for (int32_t k : {3, 4, 5}) {
        TRSBitmap b = BWPage(16, 16, false);
        for (int32_t y = 6; y < 8; ++y)
            for (int32_t x = 6; x < 8; ++x)
                b.SetPixels_rs1g(x, y, true);
        ASSERT_TRUE(RemoveNoiseBitmap(b, true, true, false, k, 1));
        EXPECT_EQ(b.GetPixels_rs1g(6, 6), k == 3) << k;
        EXPECT_EQ(b.GetPixels_rs1g(7, 7), k == 3) << k;
    }
}

// ---- shadows ----

TEST(Shadow, MarginTable) {
    const struct {
        int32_t ox, oy;
        double r;
        int32_t m;
    } cases[] = {{5, 5, 3, 25}, {0, 0, 0, 1}, {-7, 2, 1.9, 23}, {0, -3, 0.5, 8}, {0, 0, 0.1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(SoftShadowMargin(c.ox, c.oy, c.r), c.m) << c.ox << "," << c.oy << " r " << c.r;
}

TEST(Shadow, AdaptSizeGrowsByTheMarginAndCastsIntoIt) {
    TRSBitmap b = Uniform(100, 100, 200);
    TProc p(b);
    p->AddSoftShadow(3, 5, 5, true, 0x000000FF /* red */, 100, 0);
    ASSERT_EQ(b.Width(), 125);
    ASSERT_EQ(b.Height(), 125);
    ASSERT_NE(b.AlphaChannelOpt(), nullptr);
    TRSBitmap& a = *b.AlphaChannelOpt();
    // The image sits at (12, 12); its pixels stay opaque and unchanged.
    EXPECT_EQ(a.GetPixels_rs8(12, 12), 255);
    EXPECT_EQ(a.GetPixels_rs8(111, 111), 255);
    EXPECT_EQ(test::Px(b, 50, 50), Rgb(200, 200, 200));
    // Down-right of the image lies the shadow, red, its alpha the blurred coverage.
    EXPECT_EQ(test::Px(b, 114, 114), Rgb(255, 0, 0));
    EXPECT_GT(a.GetPixels_rs8(114, 114), 100);
    // Up-left of the image (the shadow moved away) nothing: transparent.
    EXPECT_EQ(a.GetPixels_rs8(2, 2), 0);
    EXPECT_EQ(p->UndoCaptions(0), "Add Soft Shadow");
    p->Undo(false);
    EXPECT_EQ(b.Width(), 100);
}

TEST(Shadow, OpaqueImageWithoutResizeKeepsItsPixels) {
    auto src = test::MakeImage(40, 30, rs24RGB, 3);
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    p->AddSoftShadow(2, 3, -2, false, 0, 50, 0);
    ASSERT_NE(b.AlphaChannelOpt(), nullptr);
    TRSBitmap plain;
    plain.Assign(&b);
    plain.RemoveAlphaChannel(false, 0);
    EXPECT_EQ(Bytes(plain), Bytes(*src));
    EXPECT_TRUE(b.AlphaChannelOpt()->SyncFull());
}

TEST(Shadow, IntensityAndBackgroundThreshold) {
    // A 60 x 60 transparent image with an opaque 20 x 20 square and a faint (alpha 100)
    // square beside it; no offset.
    auto make = [] {
        TRSBitmap b = Uniform(60, 60, 255);
        TRSBitmap* a = b.AlphaChannel();
        a->Fill(0.0);
        for (int32_t y = 20; y < 40; ++y)
            for (int32_t x = 10; x < 30; ++x)
                a->SetPixels_rs8(x, y, 255);
        for (int32_t y = 20; y < 40; ++y)
            for (int32_t x = 40; x < 50; ++x)
                a->SetPixels_rs8(x, y, 100);
        return b;
    };
    TRSBitmap full = make(), faint = make(), dropped = make();
    TProc(full)->AddSoftShadow(2, 0, 0, false, 0, 100, 0);
    TProc(faint)->AddSoftShadow(2, 0, 0, false, 0, 0, 0);
    TProc(dropped)->AddSoftShadow(2, 0, 0, false, 0, 100, 128);
    // Pure shadow just left of the square: intensity 100 keeps the blurred alpha, 0
    // divides it by 3.
    const int32_t s = full.AlphaChannel()->GetPixels_rs8(8, 30);
    EXPECT_GT(s, 30);
    EXPECT_EQ(test::Px(full, 8, 30), Rgb(0, 0, 0));
    EXPECT_EQ(faint.AlphaChannel()->GetPixels_rs8(8, 30), s / 3);
    // The faint square casts a shadow of its own.
    EXPECT_GT(full.AlphaChannel()->GetPixels_rs8(52, 30), 0);
    // Inside it, the shadow darkens the colour and raises the alpha.
    const TRGB in = test::Px(full, 45, 30);
    EXPECT_GT(in.r, 0);
    EXPECT_LT(in.r, 255);
    EXPECT_GT(full.AlphaChannel()->GetPixels_rs8(45, 30), 100);
    // With the background threshold above its alpha the faint square counts as background:
    // its pixels become pure shadow (shadow colour, blurred alpha below the square's own).
    EXPECT_EQ(test::Px(dropped, 45, 30), Rgb(0, 0, 0));
    const int32_t d = dropped.AlphaChannel()->GetPixels_rs8(45, 30);
    EXPECT_GT(d, 0);
    EXPECT_LE(d, 100);
    // The opaque square is above the threshold and stays itself.
    EXPECT_EQ(test::Px(dropped, 20, 30), Rgb(255, 255, 255));
    EXPECT_EQ(dropped.AlphaChannel()->GetPixels_rs8(20, 30), 255);
}

TEST(Shadow, InnerShadowTintsTheBorderBand) {
    TRSBitmap b = Uniform(50, 40, 200);
    TProc p(b);
    p->AddInnerShadow(2, 0, 0, 0x00FF0000 /* blue */);
    const TRGB edge = test::Px(b, 0, 20), centre = test::Px(b, 25, 20);
    EXPECT_EQ(centre, Rgb(200, 200, 200));
    EXPECT_LT(edge.r, 200);
    EXPECT_GT(edge.b, 200);
    EXPECT_TRUE(b.AlphaChannelOpt() == nullptr || b.AlphaChannelOpt()->SyncFull());
    EXPECT_EQ(p->UndoCaptions(0), "Add Inner Shadow");
    // A step towards a colour one level darker floors to -1 wherever any shadow falls
    // (truncation would leave the pixel alone); the untouched centre keeps its value.
    TRSBitmap d = Uniform(30, 30, 201);
    InnerShadowBitmap(d, 0, 0, nullptr, {}, 0x00C8C8C8, 1.5);
    EXPECT_EQ(test::Px(d, 0, 0), Rgb(200, 200, 200));
    EXPECT_EQ(test::Px(d, 15, 15), Rgb(201, 201, 201));
}

TEST(Shadow, RectShadowStaysInsideItsMargin) {
    for (double radius : {0.0, 1.5}) {
        TRSBitmap b = Uniform(80, 80, 255);
        TRSBitmap* a = b.AlphaChannel();
        a->Fill(0.0);
        for (int32_t y = 30; y <= 40; ++y)
            for (int32_t x = 30; x <= 40; ++x)
                a->SetPixels_rs8(x, y, 255);
        SoftShadowRect(b, 2, 2, 30, 30, 40, 40, 100, 0, radius);
        const int32_t m = SoftShadowMargin(2, 2, radius == 0 ? 2.0 : radius);
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const bool outside = x < 30 - m || y < 30 - m || x > 40 + m || y > 40 + m;
                if (outside) {
                    ASSERT_EQ(a->GetPixels_rs8(x, y), 0) << radius << " at " << x << "," << y;
                }
            }
        EXPECT_GT(a->GetPixels_rs8(42, 42), 0) << radius;
        EXPECT_EQ(test::Px(b, 42, 42), Rgb(0, 0, 0)) << radius;
        EXPECT_EQ(a->GetPixels_rs8(35, 35), 255) << radius;
    }
}

// ---- files read back by Pillow ----

class BWFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        started = std::make_unique<TRSStaticUnitsScope>();
        py = test::FindPython("PIL.Image");
    }
    void Save(TRSBitmap& B, const std::string& File) {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&B);
        io.Params().UpdateBPSAndSPP(B.PixelFormat()); // a 1-bit image is written as 1-bit
        io.SaveToFile(File, 0);
        ASSERT_TRUE(std::ifstream(File).good()) << File;
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
    std::string py;
};

TEST_F(BWFiles, LocalThresholdsOpenAsOneBitPngsAndTheShadowAsRGBA) {
    ASSERT_FALSE(py.empty()) << test::NotInstalled("python3 module PIL.Image", "python3-pil");
    std::vector<uint8_t> ink;
    const TRSBitmap page = ScannedPage(160, 96, ink);
    const char* names[] = {"mean", "median", "minmax"};
    const TRSThreshMode modes[] = {TRSThreshMode::rstMean, TRSThreshMode::rstMedian,
                                   TRSThreshMode::rstMeanMinMax};
    for (int i = 0; i < 3; ++i) {
        TRSBitmap b;
        b.Assign(const_cast<TRSBitmap*>(&page));
        TProc(b)->ConvertToBWLocalThreshold(15, modes[i], 10);
        const std::string file = tmp.File(std::string(names[i]) + ".png");
        Save(b, file);
        std::string out;
        ASSERT_EQ(test::RunToolCapture({py, "-c",
                                        "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                        "print(im.mode, im.size[0], im.size[1], "
                                        "sum(1 for v in im.getdata() if v))",
                                        file},
                                       out),
                  0);
        EXPECT_EQ(out, "1 160 96 " + std::to_string(CountWhite(b)) + "\n") << names[i];
    }
    TRSBitmap s = Uniform(100, 100, 120);
    TProc(s)->AddSoftShadow(3, 5, 5, true, 0, 100, 0);
    const std::string file = tmp.File("shadow.png");
    Save(s, file);
    std::string out;
    ASSERT_EQ(test::RunToolCapture({py, "-c",
                                    "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                    "print(im.mode, im.size[0], im.size[1], im.getpixel((0, 0))[3], "
                                    "im.getpixel((114, 114))[3] > 0)",
                                    file},
                                   out),
              0);
    EXPECT_EQ(out, "RGBA 125 125 0 True\n");
}

} // namespace bwshadow_test
} // namespace rs
