// Colour adjustments, channel images and measurements: identity and limit tables on a real
// photo carried through saved PNG files, the palette negative, and the measurements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "proc_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsadjust.h"
#include "rscodecs_register.h"
#include "rsconvertcolor.h"
#include "rspixelrows.h"
#include "rsrotate.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace adjust_test {

using test::Bytes;
using test::MakeImage;
using test::Px;
using enum TRSPixelFormat;

using test::Rgb;

// The photo, read from its JPEG and carried once through a PNG file (what the checks compare).
class AdjustPhoto : public test::TProcPhotoTest {
  protected:
    // Op applied through the component, the result saved and read back.
    TRSBitmap Apply(const std::function<void(TRastrumProc&)>& Op, const std::string& Name) {
        TRSBitmap work;
        work.Assign(&photo);
        {
            TComponent owner;
            TRastrumProc proc(&owner); // AutoUndo on: the frame records its entry
            proc.SetAttachedRSBitmap(&work);
            Op(proc);
        }
        return RoundTrip(work, Name);
    }
};

TEST_F(AdjustPhoto, IdentitySettingsLeaveThePhotoAlone) {
    const TRGB black = Rgb(0, 0, 0), white = Rgb(255, 255, 255);
    const struct {
        const char* name;
        std::function<void(TRastrumProc&)> op;
    } cases[] = {
        {"contrast 0", [](TRastrumProc& p) { p.Contrast(0); }},
        {"levels identity", [](TRastrumProc& p) { p.AdjustLevels(0, 128, 255, 0, 255); }},
        {"levels shadow = highlight", [](TRastrumProc& p) { p.AdjustLevels(50, 128, 50, 0, 255); }},
        {"threshold full range",
         [&](TRastrumProc& p) { p.Threshold(black, white, Rgb(9, 8, 7), Rgb(1, 2, 3)); }},
        {"equalise defaults", [&](TRastrumProc& p) { p.HistEqualize(black, white); }},
        {"intensity 0", [](TRastrumProc& p) { p.IntensityRGBAll(0, 0, 0); }},
        {"cast empty range",
         [](TRastrumProc& p) { p.CastColorRange(Rgb(1, 1, 1), Rgb(0, 0, 0), Rgb(9, 9, 9)); }},
        {"negative twice",
         [](TRastrumProc& p) {
             p.Negative();
             p.Negative();
         }},
    };
    const std::vector<uint8_t> orig = Bytes(photo);
    for (const auto& c : cases) {
        TRSBitmap out = Apply(c.op, "id.png");
        EXPECT_EQ(Bytes(out), orig) << c.name;
    }
}

TEST_F(AdjustPhoto, LimitSettings) {
    int32_t mr, mg, mb;
    ASSERT_TRUE(AverageRGB(photo, mr, mg, mb));
    // Contrast -100: k = 0, every channel at the image's mean.
    TRSBitmap flat = Apply([](TRastrumProc& p) { p.Contrast(-100); }, "flat.png");
    // Sepia 0 is the grey (R + G + B) div 3; sepia 200 has red 255 everywhere.
    TRSBitmap grey = Apply([](TRastrumProc& p) { p.ConvertToSepia(0); }, "grey.png");
    TRSBitmap red = Apply([](TRastrumProc& p) { p.ConvertToSepia(200); }, "red.png");
    // Threshold2 (0, 255): level 0 becomes 1, every other level stays.
    TRSBitmap th2 = Apply([](TRastrumProc& p) { p.Threshold2(0, 255, true, true, true); }, "th2.png");
    TRSBitmap neg = Apply([](TRastrumProc& p) { p.Negative(TRSChannels{TRSChannel::rscRed}); }, "neg.png");
    // HSL saturation +50 keeps greys grey without a hue shift.
    TRSBitmap hsl = Apply([](TRastrumProc& p) { p.HSLvar(0, 50, 0); }, "hsl.png");
    for (int32_t y = 0; y < photo.Height(); ++y)
        for (int32_t x = 0; x < photo.Width(); ++x) {
            const TRGB s = Px(photo, x, y);
            ASSERT_EQ(Px(flat, x, y), Rgb(mr, mg, mb));
            const uint8_t g = static_cast<uint8_t>((s.r + s.g + s.b) / 3);
            ASSERT_EQ(Px(grey, x, y), Rgb(g, g, g));
            ASSERT_EQ(Px(red, x, y).r, 255);
            ASSERT_EQ(Px(red, x, y).b, g);
            auto t2 = [](uint8_t v) { return static_cast<uint8_t>(v == 0 ? 1 : v); };
            ASSERT_EQ(Px(th2, x, y), Rgb(t2(s.r), t2(s.g), t2(s.b)));
            ASSERT_EQ(Px(neg, x, y), Rgb(255 - s.r, s.g, s.b));
            if (s.r == s.g && s.g == s.b) {
                const TRGB h = Px(hsl, x, y);
                ASSERT_TRUE(h.r == h.g && h.g == h.b) << x << "," << y;
            }
        }
}

TEST_F(AdjustPhoto, NegativeMatchesImageMagick) {
    RS_REQUIRE_TOOLS("/usr/bin/convert");
    const std::string convert = test::FindTool("/usr/bin/convert");
    TRSBitmap neg = Apply([](TRastrumProc& p) { p.Negative(); }, "neg.png");
    ASSERT_EQ(test::RunTool({convert, tmp.File("orig.png"), "-negate", tmp.File("im.ppm")}), 0);
    TRSBitmap im;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&im);
    ASSERT_TRUE(io.LoadFromFile(tmp.File("im.ppm"), 0));
    EXPECT_EQ(Bytes(neg), Bytes(im));
}

TEST_F(AdjustPhoto, AutoEqualiseSpreadsTheLevels) {
    TRSBitmap eq = Apply([](TRastrumProc& p) { p.HistAutoEqualize(); }, "eq.png");
    auto spread = [](TRSBitmap& B) {
        TRSHistogram h;
        CalcHistogram(B, 0, 0, h, TRSHistogramContent{TRSHistogramItem::rshcGray}, nullptr, B.Height(),
                      B.Width());
        int lo = 255, hi = 0;
        for (int i = 0; i < 256; ++i)
            if (h[i].Gray > 0) {
                lo = std::min(lo, i);
                hi = std::max(hi, i);
            }
        return hi - lo;
    };
    EXPECT_GT(spread(eq), spread(photo));
    // A uniform image has nothing to spread: every level range holds its one level.
    auto flat = MakeImage(20, 10, rs24RGB, 1);
    flat->Fill(static_cast<double>(TColor(0x406080)));
    const auto before = Bytes(*flat);
    HistAutoEqualizeBitmap(*flat, 0, 0, 20, 10);
    EXPECT_EQ(Bytes(*flat), before);
}

// ---------------------------------------------------------------------------

TEST(AdjustTables, LevelsAndEqualiseTables) {
    EXPECT_TRUE(LevelsTables(0, 128, 255, 0, 255).IsIdentity());
    EXPECT_TRUE(HistEqualizeTables(Rgb(0, 0, 0), Rgb(255, 255, 255)).IsIdentity());
    // Hi 0 is raised to 1 and then equals Lo 1: nothing.
    EXPECT_TRUE(HistEqualizeTables(Rgb(1, 1, 1), Rgb(0, 0, 0)).IsIdentity());
    const TRSChannelTables out = LevelsTables(0, 128, 255, 50, 200);
    EXPECT_EQ(out.R[0], 50);
    EXPECT_EQ(out.R[255], 200);
    EXPECT_EQ(out.G, out.R);
    // A dark mid-tone brightens, a light one darkens.
    EXPECT_GT(LevelsTables(0, 60, 255, 0, 255).R[128], 128);
    EXPECT_LT(LevelsTables(0, 200, 255, 0, 255).R[128], 128);
    const TRSChannelTables c = ContrastTables(-100, 10, 20, 30);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(c.R[i] == 10 && c.G[i] == 20 && c.B[i] == 30);
}

TEST(AdjustPalette, NegativeOfAPaletteImage) {
    TComponent owner;
    // Without a selection: the palette is inverted, the indices stay.
    auto img = MakeImage(16, 8, rs8p, 3);
    for (int i = 0; i < 256; ++i)
        img->SetPalette(i, Rgb(i, 255 - i, i / 2));
    const auto idx = Bytes(*img);
    std::vector<TRGB> colours;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            colours.push_back(img->GetPixels(x, y));
    {
        TRastrumProc proc(&owner);
        proc.SetAttachedRSBitmap(img.get());
        proc.Negative();
        EXPECT_EQ(proc.UndoCount(), 1);
    }
    EXPECT_EQ(img->PixelFormat(), rs8p);
    EXPECT_EQ(Bytes(*img), idx);
    for (int32_t y = 0, k = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x, ++k) {
            const TRGB c = colours[k];
            ASSERT_EQ(img->GetPixels(x, y), Rgb(255 - c.r, 255 - c.g, 255 - c.b));
        }

    // With a selection only the selected pixels turn: the image becomes 24-bit.
    test::TTestView view(16, 8);
    view.LayerBitmap(0)->Assign(img.get());
    view.Mask().SetRectangle(2, 2, 5, 5, 1);
    view.Select(true);
    TRastrumProc proc(&owner);
    proc.SetAttachedRastrum(&view);
    proc.Negative();
    TRSBitmap& b = *view.LayerBitmap(0);
    ASSERT_EQ(b.PixelFormat(), rs24RGB);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const TRGB was = img->GetPixels(x, y);
            const bool in = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            ASSERT_EQ(Px(b, x, y), in ? Rgb(255 - was.r, 255 - was.g, 255 - was.b) : was) << x << "," << y;
        }
}

TEST(AdjustWorkers, FourthByteAndSelectionBox) {
    auto img = MakeImage(9, 5, rs32RGB, 5);
    const auto before = Bytes(*img);
    NegativeBitmap(*img, 0, 0, 9, 5, TRSChannels{TRSChannel::rscRed}, nullptr, {});
    const auto after = Bytes(*img);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i], i % 4 == 2 ? 255 - before[i] : before[i]) << i;
    // Workers only touch the rectangle; the sepia worker refuses rs32RGB.
    auto rgb = MakeImage(9, 5, rs24RGB, 6);
    auto copy = MakeImage(9, 5, rs24RGB, 6);
    IntensityRGBAllBitmap(*rgb, 2, 1, 4, 3, 255, 255, 255);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x)
            ASSERT_EQ(Px(*rgb, x, y),
                      (x >= 2 && x < 4 && y >= 1 && y < 3) ? Rgb(255, 255, 255) : Px(*copy, x, y));
    const auto b32 = Bytes(*img);
    SepiaBitmap(*img, 0, 0, 9, 5, 40);
    EXPECT_EQ(Bytes(*img), b32);
}

TEST(AdjustWorkers, MatchAndCastRanges) {
    auto img = MakeImage(10, 6, rs24RGB, 7);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRSBitmap(img.get());
    EXPECT_EQ(proc.MatchHSVRange(0, 359, 0, 99, 0, 99, false, {}, false, {}), 60);
    EXPECT_EQ(proc.MatchHSVRange(200, 100, 0, 99, 0, 99, false, {}, false, {}), 0); // no wrap
    // Tolerance 0 replaces exactly the old colour.
    img->SetPixels(7, 4, Px(*img, 3, 2));
    const TRGB old = Px(*img, 3, 2);
    TRSBitmap before;
    before.Assign(img.get());
    proc.CastColorRange(old, Rgb(1, 2, 3), 0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const TRGB was = Px(before, x, y);
            ASSERT_EQ(Px(*img, x, y), was == old ? Rgb(1, 2, 3) : was) << x << "," << y;
        }
    EXPECT_EQ(Px(*img, 7, 4), Rgb(1, 2, 3));
}

// The workers give the same bytes whether one band or several did the rows.
TEST(AdjustWorkers, OneBandEqualsManyBands) {
    const struct {
        const char* name;
        std::function<void(TRSBitmap&)> op;
    } cases[] = {
        {"levels", [](TRSBitmap& B) { AdjustLevelsBitmap(B, 3, 1, 597, 299, 10, 90, 240, 5, 250); }},
        {"auto equalise", [](TRSBitmap& B) { HistAutoEqualizeBitmap(B, 0, 0, 600, 300); }},
        {"HSL", [](TRSBitmap& B) { HSLvarBitmap(B, 0, 0, 600, 300, 30, -20, 10); }},
        {"match HSV",
         [](TRSBitmap& B) {
             MatchHSVRangeBitmap(B, 0, 0, 600, 300, 30, 200, 10, 90, 0, 99, true, Rgb(1, 2, 3), false, {});
         }},
    };
    auto* s = GetGlobalSettings();
    const int32_t oldThreads = s->ImageProcMaxThreads();
    for (const auto& c : cases) {
        std::vector<uint8_t> out[2];
        for (int k = 0; k < 2; ++k) {
            s->SetImageProcMaxThreads(k == 0 ? 1 : 8);
            auto img = MakeImage(600, 300, rs24RGB, 13);
            c.op(*img);
            out[k] = Bytes(*img);
        }
        EXPECT_EQ(out[0], out[1]) << c.name;
    }
    s->SetImageProcMaxThreads(oldThreads);
}

// Auto-equalisation against a plain reading of its rule: level ranges from the grey
// histogram, then each pixel from the tables or its 3 x 3 average of the unchanged source.
TEST(AdjustWorkers, AutoEqualiseFollowsItsRule) {
    auto img = MakeImage(300, 200, rs24RGB, 17);
    // Smooth the noise a little so that every branch of the rule is taken.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            const TRGB c = Px(*img, x, y);
            img->SetPixels(x, y, Rgb(c.r / 4 + x / 3, c.g / 4 + y / 2, c.b / 4 + 60));
        }
    TRSBitmap src;
    src.Assign(img.get());
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    auto grey = [&](int r, int g, int b) { return std::min((r * w.r + g * w.g + b * w.b) / 100, 255); };
    std::vector<double> hist(256, 0);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            const TRGB c = Px(src, x, y);
            hist[grey(c.r, c.g, c.b)] += 1;
        }
    const double t = 300.0 * 200.0 / 256.0;
    int low[256], high[256], i = 0;
    double a = 0;
    for (int L = 0; L < 256; ++L) {
        low[L] = std::min(i, 255);
        a += hist[L];
        while (a > t) {
            a -= t;
            ++i;
        }
        high[L] = std::min(i, 255);
    }
    ASSERT_TRUE(HistAutoEqualizeBitmap(*img, 7, 3, 290, 199));
    int branches[3] = {0, 0, 0};
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            const TRGB c = Px(src, x, y);
            TRGB want = c;
            if (x >= 7 && x < 290 && y >= 3 && y < 199) {
                const int g = grey(c.r, c.g, c.b);
                int s[3] = {0, 0, 0};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const TRGB n = Px(src, std::clamp(x + dx, 0, 299), std::clamp(y + dy, 0, 199));
                        s[0] += n.r;
                        s[1] += n.g;
                        s[2] += n.b;
                    }
                const TRGB avg = Rgb(s[0] / 9, s[1] / 9, s[2] / 9);
                const int ga = grey(avg.r, avg.g, avg.b);
                if (low[g] == high[g] || ga < low[g]) {
                    want = Rgb(low[c.r], low[c.g], low[c.b]);
                    ++branches[0];
                } else if (ga > high[g]) {
                    want = Rgb(high[c.r], high[c.g], high[c.b]);
                    ++branches[1];
                } else {
                    want = avg;
                    ++branches[2];
                }
            }
            ASSERT_EQ(Px(*img, x, y), want) << x << "," << y;
        }
    EXPECT_GT(branches[0], 0);
    EXPECT_GT(branches[1], 0);
    EXPECT_GT(branches[2], 0);
}

// ---------------------------------------------------------------------------
// Channels

TEST(Channels, SplitAndMerge) {
    auto img = MakeImage(12, 7, rs24RGB, 11);
    const auto orig = Bytes(*img);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRSBitmap(img.get());
    auto red = proc.GetRGBChannel(TRSChannel::rscRed);
    auto red2 = proc.GetRGBChannel(2);
    auto blue = proc.GetRGBChannel(0);
    auto hue = proc.GetHSVChannel(0), hue7 = proc.GetHSVChannel(7);
    ASSERT_TRUE(red && red2 && blue && hue && hue7);
    EXPECT_EQ(Bytes(*red), Bytes(*red2));
    EXPECT_EQ(Bytes(*hue), Bytes(*hue7));
    EXPECT_EQ(Px(*blue, 4, 3), Rgb(Px(*img, 4, 3).b, Px(*img, 4, 3).b, Px(*img, 4, 3).b));
    // CMYK channels hold the stored byte itself (a pure colour's ink is 255, not wrapped).
    auto k = proc.GetCMYKChannels(3);
    auto c = proc.GetCMYKChannels(0);
    ASSERT_TRUE(k && c);
    for (int32_t x = 0; x < 12; ++x) {
        const TRGB s = Px(*img, x, 0);
        const uint32_t cmyk = RGBToCMYK((int32_t(s.r) << 16) | (int32_t(s.g) << 8) | s.b);
        ASSERT_EQ(Px(*k, x, 0).r, (cmyk >> 24) & 0xFF);
        ASSERT_EQ(Px(*c, x, 0).r, cmyk & 0xFF);
    }

    TRSBitmap r, g, b;
    ASSERT_TRUE(proc.GetRGBChannelAll(r, g, b));
    proc.Negative();
    proc.SetFromRGBChannels(r, g, b);
    EXPECT_EQ(Bytes(*img), orig);
    EXPECT_EQ(proc.UndoCaptions(0), "Adjust RGB");

    // Refused merges change nothing and leave no undo entry.
    const int32_t undo = proc.UndoCount();
    TRSBitmap small;
    small.Allocate(12, 6, rs24RGB);
    EXPECT_THROW(
        {
            try {
                proc.SetFromRGBChannels(r, g, small);
            } catch (const ERSException& e) {
                EXPECT_STREQ(e.what(), "Bitmaps are not same size");
                throw;
            }
        },
        ERSException);
    TRSBitmap grey8;
    grey8.Allocate(12, 7, rs8g);
    EXPECT_THROW(proc.SetFromRGBChannels(r, grey8, b), ERSException);
    EXPECT_EQ(Bytes(*img), orig);
    EXPECT_EQ(proc.UndoCount(), undo);
}

TEST(Channels, AveragesAndDeviation) {
    test::TTestView view(10, 10);
    TRSBitmap& b = *view.LayerBitmap(0);
    b.Fill(static_cast<double>(TColor(0x000000)));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 5; x < 10; ++x)
            b.SetPixels(x, y, Rgb(200, 100, 50));
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    EXPECT_EQ(proc.CalcAverageRGB(0), Rgb(100, 50, 25));
    // The selection: only its pixels count, exact and sampled.
    view.Mask().SetRectangle(4, 0, 9, 9, 1);
    view.Select(true);
    const TRGB exact = proc.CalcAverageRGB(0);
    EXPECT_EQ(exact, Rgb(200 * 5 / 6, 100 * 5 / 6, 50 * 5 / 6));
    const TRGB sampled = proc.CalcAverageRGB(25);
    EXPECT_GT(sampled.r, 100);
    view.Deselect();
    EXPECT_NEAR(proc.CalcStdDev(), (100.0 + 50.0 + 25.0) / 3.0, 1e-9);

    // A one-pixel-wide rectangle answers its top pixel; a grey area has no hue spread.
    int32_t spread = -1;
    EXPECT_EQ(AverageRGBSampled(b, nullptr, 7, 2, 8, 9, false, 100, spread), Rgb(200, 100, 50));
    EXPECT_EQ(spread, -1);
    AverageRGBSampled(b, nullptr, 0, 0, 5, 10, false, 100, spread);
    EXPECT_EQ(spread, 0);
}

// ---------------------------------------------------------------------------
// Analysis

TEST(Analysis, MeanColour) {
    const struct {
        TRSPixelFormat f;
        int32_t w;
        std::function<void(TRSBitmap&)> fill;
        int32_t r, g, b;
    } cases[] = {
        {rs24RGB, 2, [](TRSBitmap& B) { B.SetPixels(1, 0, Rgb(255, 255, 255)); }, 127, 127, 127},
        {rs32RGB, 3, [](TRSBitmap& B) { B.Fill(static_cast<double>(TColor(0x0000FF))); }, 255, 0, 0},
        // Wide 16-bit rows: 70,000 x 65535 does not fit 32 bits.
        {rs16g, 70000,
         [](TRSBitmap& B) {
             auto* p = static_cast<uint16_t*>(B.GetScanLine(0));
             for (int32_t x = 0; x < B.Width(); ++x)
                 p[x] = 65535;
         },
         65535, 65535, 65535},
    };
    for (const auto& c : cases) {
        TRSBitmap B;
        ASSERT_TRUE(B.Allocate(c.w, 1, c.f));
        B.Fill(0.0);
        c.fill(B);
        int32_t r, g, b;
        EXPECT_TRUE(AverageRGB(B, r, g, b));
        EXPECT_EQ(r, c.r) << int(c.f);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

TEST(Analysis, Histograms) {
    auto img = MakeImage(40, 30, rs24RGB, 9);
    TRSHistogram h;
    CalcHistogram(*img, 0, 0, h, TRSHistogramContent{TRSHistogramItem::rshcHue}, nullptr, 30, 40);
    EXPECT_EQ(h.size(), 360u);
    CalcHistogram(*img, 0, 0, h, TRSHistogramContent{TRSHistogramItem::rshcRed, TRSHistogramItem::rshcHue},
                  nullptr, 30, 40);
    ASSERT_EQ(h.size(), 256u);
    uint64_t reds = 0, hues = 0;
    for (const auto& e : h) {
        reds += e.R;
        hues += e.Hue;
        EXPECT_EQ(e.G, 0u);
    }
    EXPECT_EQ(reds, 1200u);
    EXPECT_EQ(hues, 1200u);
    // The same counts whether one band or several did the work (a 1-row image and a wide one).
    auto wide = MakeImage(600, 200, rs24RGB, 10);
    CalcHistogram(*wide, 0, 0, h, TRSHistogramContent{TRSHistogramItem::rshcGray}, nullptr, 200, 600);
    std::vector<uint32_t> serial(256, 0);
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 600; ++x)
            ++serial[w.Grey(Px(*wide, x, y))];
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(h[i].Gray, serial[i]) << i;
    // Grey counts of part rectangles whose widths are not multiples of four, and with
    // weights adding up to more than 100 (bright pixels count as 255), against plain counts.
    {
        TRSRastrumGlobalSettings* gs = GetGlobalSettings();
        const int32_t wr = gs->RedToGrayCoef(), wg = gs->GreenToGrayCoef(), wb = gs->BlueToGrayCoef();
        struct TCase {
            int32_t x1, y1, x2, y2, r, g, b;
        } cases[] = {{0, 0, 600, 200, 21, 71, 8},
                     {3, 5, 602 - 5, 200, 21, 71, 8},
                     {1, 0, 8, 3, 30, 59, 11},
                     {0, 0, 599, 7, 50, 59, 11},
                     {2, 1, 5, 2, 60, 71, 8}};
        for (const TCase& c : cases) {
            gs->SetRedToGrayCoef(c.r);
            gs->SetGreenToGrayCoef(c.g);
            gs->SetBlueToGrayCoef(c.b);
            CalcHistogram(*wide, c.x1, c.y1, h, TRSHistogramContent{TRSHistogramItem::rshcGray}, nullptr,
                          c.y2, c.x2);
            std::vector<uint32_t> plain(256, 0);
            for (int32_t y = c.y1; y < c.y2; ++y)
                for (int32_t x = c.x1; x < c.x2; ++x) {
                    const TRGB p = Px(*wide, x, y);
                    ++plain[std::min((p.r * c.r + p.g * c.g + p.b * c.b) / 100, 255)];
                }
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(h[i].Gray, plain[i]) << "level " << i << ", case " << c.x1 << "," << c.y1 << " .. "
                                               << c.x2 << "," << c.y2 << " weights " << c.r;
        }
        gs->SetRedToGrayCoef(wr);
        gs->SetGreenToGrayCoef(wg);
        gs->SetBlueToGrayCoef(wb);
    }

    // Through the component with a selection: only the selected pixels count.
    test::TTestView view(40, 30);
    view.LayerBitmap(0)->Assign(img.get());
    view.Mask().SetRectangle(0, 0, 9, 9, 1);
    view.Select(true);
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    const TRSHistogram hs = proc.GetHistogram(TRSHistogramContent{TRSHistogramItem::rshcBlue});
    uint64_t n = 0;
    for (const auto& e : hs)
        n += e.B;
    EXPECT_EQ(n, 100u);
    std::vector<THistogramItem> buf(256);
    EXPECT_TRUE(proc.GetHistogram(buf.data(), TRSHistogramContent{TRSHistogramItem::rshcBlue}));
    EXPECT_EQ(buf[7].B, hs[7].B);
}

TEST(Analysis, TransparencyAndEquality) {
    auto img = MakeImage(10, 4, rs24RGB, 12);
    TRastrumProc proc;
    proc.SetAttachedRSBitmap(img.get());
    EXPECT_EQ(proc.CalcImageTransparency(0), 0.0);
    TRSBitmap* a = img->AlphaChannel();
    a->Fill(255.0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            static_cast<uint8_t*>(a->GetScanLine(y))[x] = 0;
    img->HasAlphaChannel(true);
    EXPECT_DOUBLE_EQ(proc.CalcImageTransparency(0), 50.0);

    TRSBitmap copy;
    copy.Assign(img.get());
    EXPECT_TRUE(BitmapsEqual(*img, copy));
    static_cast<uint8_t*>(copy.AlphaChannel()->GetScanLine(3))[9] = 7;
    EXPECT_FALSE(BitmapsEqual(*img, copy));
    copy.RemoveAlphaChannel(false, 0);
    EXPECT_FALSE(BitmapsEqual(*img, copy));
    // Padding after the last pixel is not part of the image.
    auto p1 = MakeImage(5, 3, rs1g, 4);
    TRSBitmap p2;
    p2.Assign(p1.get());
    static_cast<uint8_t*>(p2.GetScanLine(1))[0] ^= 0x01; // bit of column 7: beyond width 5
    EXPECT_TRUE(BitmapsEqual(*p1, p2));
    static_cast<uint8_t*>(p2.GetScanLine(1))[0] ^= 0x80;
    EXPECT_FALSE(BitmapsEqual(*p1, p2));
}

// A white rs1g page with one-pixel black lines at Slope (rise per column), long enough that
// a tenth of a degree moves their ends by more than half a pixel.
std::unique_ptr<TRSBitmap> Page(double Slope) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(800, 300, rs1g);
    for (int32_t y = 0; y < 300; ++y)
        std::memset(b->GetScanLine(y), 0xFF, static_cast<size_t>(b->RowLen()));
    for (int32_t line = 40; line < 280; line += 30)
        for (int32_t x = 50; x < 750; ++x) {
            const int32_t y = line + static_cast<int32_t>(std::lround((x - 400) * Slope));
            if (y >= 0 && y < 300)
                static_cast<uint8_t*>(b->GetScanLine(y))[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    return b;
}

TEST(Analysis, SkewOfAPage) {
    auto flat = Page(0);
    auto proc = TRastrumProc::CreateFromBitmap(flat.get());
    EXPECT_DOUBLE_EQ(proc->SkewDetection(0, 20, 0.1, false), 0.0);
    auto turned = Page(std::tan(2.0 * 3.14159265358979 / 180.0));
    auto proc2 = TRastrumProc::CreateFromBitmap(turned.get());
    EXPECT_NEAR(std::fabs(proc2->SkewDetection(0, 20, 0.1, false)), 2.0, 0.25);
    EXPECT_NEAR(std::fabs(proc2->SkewDetection(400, 20, 0.5, false)), 2.0, 0.6);
    const struct {
        int32_t range;
        double precision;
    } refused[] = {{20, 0.05}, {20, 1.5}, {200, 0.1}, {-1, 0.1}};
    for (const auto& r : refused)
        EXPECT_EQ(proc2->SkewDetection(0, r.range, r.precision, false), 0.0) << r.range << " " << r.precision;
}

} // namespace adjust_test
} // namespace rs
