// Colour corrections, white balance and the signal-error comparison: identity settings on a
// real photo carried through saved PNG files, the black-body table, each correction's rule on
// small fixtures, refused arguments (nothing changes, no undo entry), and PSNR against
// ImageMagick's compare.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "proc_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rscolour2.h"
#include "rsstartup.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace colour2_test {

using test::Bytes;
using test::MakeImage;
using test::Px;
using enum TRSPixelFormat;

using test::Rgb;
using test::SetPx;
using test::Solid;

// Runs Op on B through a component with automatic undo; answers the undo entries made.
int32_t RunOn(TRSBitmap& B, const std::function<void(TRastrumProc&)>& Op) {
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRSBitmap(&B);
    Op(proc);
    return proc.UndoCount();
}

class Colour2Photo : public test::TProcPhotoTest {
  protected:
    TRSBitmap Apply(const std::function<void(TRastrumProc&)>& Op, const std::string& Name) {
        TRSBitmap work;
        work.Assign(&photo);
        RunOn(work, Op);
        return RoundTrip(work, Name);
    }
};

TEST_F(Colour2Photo, IdentitySettingsLeaveASavedPhotoAlone) {
    const TRSChannels all{TRSChannel::rscRed, TRSChannel::rscGreen, TRSChannel::rscBlue};
    const struct {
        const char* name;
        std::function<void(TRastrumProc&)> op;
    } cases[] = {
        {"gamma 1", [&](TRastrumProc& p) { p.GammaCorrect(1.0, all); }},
        {"gamma 2.2 on no channel", [](TRastrumProc& p) { p.GammaCorrect(2.2, TRSChannels{}); }},
        {"brightness/contrast/saturation 0",
         [](TRastrumProc& p) { p.AdjustBrightnessContrastSaturation(0, 0, 0); }},
        {"saturation 0", [](TRastrumProc& p) { p.AdjustSaturation(0); }},
        {"white balance 1,1,1", [](TRastrumProc& p) { p.WhiteBalance_Coef(1, 1, 1); }},
        {"tint 0", [](TRastrumProc& p) { p.AdjustTint(0); }},
        {"tint 360", [](TRastrumProc& p) { p.AdjustTint(360); }},
        {"tint 0 with range", [](TRastrumProc& p) { p.AdjustTint(0, Rgb(0, 0, 0), Rgb(10, 10, 10)); }},
        {"contrast3 0", [](TRastrumProc& p) { p.Contrast3(0, 30, true, true, true); }},
        {"intensity change 0", [](TRastrumProc& p) { p.Intensity(10, 200, 0, false, true, true, true); }},
        {"intensity span 1", [](TRastrumProc& p) { p.Intensity(10, 11, 50, false, true, true, true); }},
        {"intensity lo 255", [](TRastrumProc& p) { p.Intensity(255, 255, 50, true, true, true, true); }},
        {"channel order bgr", [](TRastrumProc& p) { p.DisposeChannels("bgr"); }},
    };
    const std::vector<uint8_t> orig = Bytes(photo);
    for (const auto& c : cases) {
        TRSBitmap out = Apply(c.op, "id.png");
        EXPECT_EQ(Bytes(out), orig) << c.name;
    }
}

TEST(Colour2, GammaOneKeeps16BitSamplesAndRefusesNonPositiveGamma) {
    auto wide = MakeImage(37, 11, rs48RGB, 5);
    const auto before = Bytes(*wide);
    const TRSChannels all{TRSChannel::rscRed, TRSChannel::rscGreen, TRSChannel::rscBlue};
    EXPECT_EQ(RunOn(*wide, [&](TRastrumProc& p) { p.GammaCorrect(1.0, all); }), 1);
    EXPECT_EQ(Bytes(*wide), before);
    // Gamma 2 on red only: T[v] = round(sqrt(v / 65535) x 65535), green and blue untouched.
    RunOn(*wide, [](TRastrumProc& p) { p.GammaCorrect(2.0, TRSChannels{TRSChannel::rscRed}); });
    for (int32_t x = 0; x < 37; ++x) {
        const auto* a = reinterpret_cast<const uint16_t*>(before.data() + x * 6);
        const auto* b = static_cast<const uint16_t*>(wide->GetScanLine(0)) + x * 3;
        ASSERT_EQ(b[0], std::nearbyint(std::sqrt(a[0] / 65535.0) * 65535.0)) << x;
        ASSERT_EQ(b[1], a[1]);
        ASSERT_EQ(b[2], a[2]);
    }
    for (double g : {0.0, -1.0, std::nan("")}) {
        auto img = MakeImage(8, 8, rs24RGB, 9);
        const auto orig = Bytes(*img);
        EXPECT_EQ(RunOn(*img, [&](TRastrumProc& p) { p.GammaCorrect(g, all); }), 0) << g;
        EXPECT_EQ(Bytes(*img), orig) << g;
    }
}

TEST(Colour2, TemperatureTableRowsAndCurve) {
    const struct {
        int32_t K;
        TRGB c;
    } rows[] = {{1000, Rgb(255, 56, 0)},
                {1500, Rgb(255, 109, 0)},
                {2000, Rgb(255, 137, 18)},
                {3000, Rgb(255, 180, 107)},
                {4000, Rgb(255, 209, 163)},
                {5000, Rgb(255, 228, 206)},
                {6000, Rgb(255, 243, 239)},
                {6500, Rgb(255, 249, 253)},
                {6600, Rgb(254, 249, 255)},
                {7000, Rgb(245, 243, 255)},
                {8000, Rgb(227, 233, 255)},
                {16000, Rgb(176, 202, 255)},
                {21000, Rgb(167, 196, 255)},
                {30000, Rgb(159, 191, 255)},
                {40000, Rgb(155, 188, 255)},
                // Outside the table: the end rows; within a row of 100 K: that row.
                {0, Rgb(255, 56, 0)},
                {-5, Rgb(255, 56, 0)},
                {999999, Rgb(155, 188, 255)},
                {6599, Rgb(255, 249, 253)}};
    for (const auto& r : rows)
        EXPECT_EQ(ColourTemperatureRow(r.K), r.c) << r.K;
    // The derived rows follow a black body: below 6600 K red is full and green and blue
    // climb; above it blue is full and red and green fall; neighbouring rows stay close.
    TRGB prev = ColourTemperatureRow(1000);
    for (int32_t K = 1100; K <= 40000; K += 100) {
        const TRGB c = ColourTemperatureRow(K);
        if (K < 6600) {
            EXPECT_EQ(c.r, 255) << K;
            EXPECT_GE(c.g, prev.g) << K;
            EXPECT_GE(c.b, prev.b) << K;
        } else if (K > 6600) {
            EXPECT_EQ(c.b, 255) << K;
            EXPECT_LE(c.r, prev.r) << K;
            EXPECT_LE(c.g, prev.g) << K;
        }
        EXPECT_LE(std::abs(c.r - prev.r), 4) << K;
        EXPECT_LE(std::abs(c.g - prev.g), K <= 1500 ? 16 : 8) << K;
        EXPECT_LE(std::abs(c.b - prev.b), 20) << K;
        prev = c;
    }
}

TEST(Colour2, TemperatureScalesTheWorkingRectangle) {
    auto img = MakeImage(16, 9, rs24RGB, 3);
    const auto orig = Bytes(*img);
    RunOn(*img, [](TRastrumProc& p) { p.AdjustTemperature(1000); });
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint8_t* s = orig.data() + (y * 16 + x) * 3;
            ASSERT_EQ(Px(*img, x, y), Rgb(s[2] * 255 / 255, s[1] * 56 / 255, 0)) << x << "," << y;
        }
}

TEST(Colour2, CorrectionRules) {
    // Saturation -100 makes each pixel grey at round(Y).
    {
        auto img = MakeImage(20, 7, rs24RGB, 1);
        const auto orig = Bytes(*img);
        RunOn(*img, [](TRastrumProc& p) { p.AdjustSaturation(-100); });
        for (int32_t i = 0; i < 20 * 7; ++i) {
            const uint8_t* s = orig.data() + i * 3;
            const auto Y = static_cast<uint8_t>(std::nearbyint(0.3 * s[2] + 0.59 * s[1] + 0.11 * s[0]));
            const TRGB c = Px(*img, i % 20, i / 20);
            ASSERT_EQ(c, Rgb(Y, Y, Y)) << i;
        }
    }
    // Contrast3 255 around pivot 100: k = 6.1.
    {
        auto img = Solid(3, 1, Rgb(110, 90, 100));
        RunOn(*img, [](TRastrumProc& p) { p.Contrast3(255, 0, true, true, false); });
        const double k = 1 + 255 / 50.0;
        const auto up = static_cast<uint8_t>((110 - 100) * k + 100);
        EXPECT_EQ(Px(*img, 0, 0), Rgb(up, 39, 100)); // blue not chosen
    }
    // Brightness +100 doubles (j - 1) x 2 + 1 through the pivot-170 contrast table (k = 1).
    {
        auto img = Solid(2, 1, Rgb(10, 100, 200));
        RunOn(*img, [](TRastrumProc& p) { p.AdjustBrightnessContrastSaturation(100, 0, 0); });
        EXPECT_EQ(Px(*img, 0, 0), Rgb(19, 199, 255));
    }
    // Intensity tent 0..100 of height 50 (step 1 per level, 51 steps up to the middle):
    // level 50 -> 101, level 0 -> 1, levels beyond the tent stay.
    {
        auto img = Solid(2, 1, Rgb(50, 0, 200));
        RunOn(*img, [](TRastrumProc& p) { p.Intensity(0, 100, 50, false, true, true, true); });
        EXPECT_EQ(Px(*img, 0, 0), Rgb(101, 1, 200));
    }
    // Limits beyond the byte range are clamped, not used as table positions.
    {
        auto img = Solid(2, 1, Rgb(128, 0, 255));
        RunOn(*img, [](TRastrumProc& p) { p.Intensity(-500, 900, 40, true, true, true, true); });
        const TRGB c = Px(*img, 0, 0);
        EXPECT_GT(c.r, 128);
    }
}

TEST(Colour2, GainOffsetStretchesEachChannelAndKeepsAFlatOne) {
    auto img = Solid(4, 1, Rgb(50, 7, 0));
    SetPx(*img, 1, 0, Rgb(150, 7, 10));
    SetPx(*img, 2, 0, Rgb(100, 7, 5));
    RunOn(*img, [](TRastrumProc& p) { p.AdjustGainOffset(); });
    EXPECT_EQ(Px(*img, 0, 0), Rgb(0, 7, 0));
    EXPECT_EQ(Px(*img, 1, 0), Rgb(255, 7, 255));
    EXPECT_EQ(Px(*img, 2, 0), Rgb(127, 7, 127));
}

TEST(Colour2, ChannelOrder) {
    const struct {
        const char* text;
        bool ok;
        TRGB out; // of (r 10, g 20, b 30)
    } cases[] = {{"RGB", true, Rgb(30, 20, 10)},  {"bgr", true, Rgb(10, 20, 30)},
                 {"0gr", true, Rgb(10, 20, 0)},   {"GGG", true, Rgb(20, 20, 20)},
                 {"rgbx", true, Rgb(30, 20, 10)}, {"RG", false, Rgb(10, 20, 30)},
                 {"", false, Rgb(10, 20, 30)},    {"RGX", false, Rgb(10, 20, 30)}};
    for (const auto& c : cases) {
        auto img = Solid(2, 2, Rgb(10, 20, 30));
        bool ok = false;
        const int32_t undo = RunOn(*img, [&](TRastrumProc& p) { ok = p.DisposeChannels(c.text); });
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(undo, c.ok ? 1 : 0) << c.text;
        EXPECT_EQ(Px(*img, 1, 1), c.out) << c.text;
    }
    // The words of a 48-bit pixel (r, g, b) the same way.
    auto wide = MakeImage(3, 1, rs48RGB, 2);
    std::vector<uint16_t> w(static_cast<const uint16_t*>(wide->GetScanLine(0)),
                            static_cast<const uint16_t*>(wide->GetScanLine(0)) + 9);
    RunOn(*wide, [](TRastrumProc& p) { p.DisposeChannels("RGB"); });
    const auto* o = static_cast<const uint16_t*>(wide->GetScanLine(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o[i * 3], w[i * 3 + 2]);
        EXPECT_EQ(o[i * 3 + 1], w[i * 3 + 1]);
        EXPECT_EQ(o[i * 3 + 2], w[i * 3]);
    }
}

TEST(Colour2, TintTurnsHueAndKeepsTheFixedColours) {
    auto img = Solid(3, 1, Rgb(200, 40, 40));
    SetPx(*img, 1, 0, Rgb(40, 200, 40));
    SetPx(*img, 2, 0, Rgb(90, 90, 90));
    auto copy = std::make_unique<TRSBitmap>();
    copy->Assign(img.get());
    RunOn(*img, [](TRastrumProc& p) { p.AdjustTint(120); });
    // Red turns away from red; grey has no colour difference to turn.
    EXPECT_LT(Px(*img, 0, 0).r, 200);
    EXPECT_EQ(Px(*img, 2, 0), Rgb(90, 90, 90));
    // The position form keeps exactly the colour found there.
    RunOn(*copy, [](TRastrumProc& p) { p.AdjustTint(120, TPoint(1, 0)); });
    EXPECT_EQ(Px(*copy, 1, 0), Rgb(40, 200, 40));
    EXPECT_EQ(Px(*copy, 0, 0), Px(*img, 0, 0));
    // A position outside the image is refused: nothing changes, no undo entry.
    auto again = Solid(3, 1, Rgb(200, 40, 40));
    EXPECT_EQ(RunOn(*again, [](TRastrumProc& p) { p.AdjustTint(120, TPoint(3, 0)); }), 0);
    EXPECT_EQ(Px(*again, 0, 0), Rgb(200, 40, 40));
}

TEST(Colour2, WhiteBalanceForms) {
    // Coefficients above 1 saturate at 255.
    {
        auto img = Solid(2, 2, Rgb(100, 100, 100));
        SetPx(*img, 1, 1, Rgb(200, 60, 61));
        RunOn(*img, [](TRastrumProc& p) { p.WhiteBalance_Coef(1.5, 1.0, 0.5); });
        EXPECT_EQ(Px(*img, 0, 0), Rgb(150, 100, 50));
        EXPECT_EQ(Px(*img, 1, 1), Rgb(255, 60, 30));
    }
    // Grey world on pure red: nothing to balance.
    {
        auto img = Solid(3, 3, Rgb(255, 0, 0));
        RunOn(*img, [](TRastrumProc& p) { p.WhiteBalance_GrayWorld(); });
        EXPECT_EQ(Px(*img, 1, 1), Rgb(255, 0, 0));
    }
    // Grey world on a cast: each channel scaled to the largest mean.
    {
        auto img = Solid(2, 1, Rgb(100, 50, 200));
        SetPx(*img, 1, 0, Rgb(60, 30, 120));
        RunOn(*img, [](TRastrumProc& p) { p.WhiteBalance_GrayWorld(); });
        EXPECT_EQ(Px(*img, 0, 0), Rgb(200, 200, 200));
        EXPECT_EQ(Px(*img, 1, 0), Rgb(120, 120, 120));
    }
    // Auto white without light unsaturated pixels leaves the image; with a warm white it
    // scales the candidates' mean to 255.
    {
        auto dark = MakeImage(9, 9, rs24RGB, 4);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                TRGB c = Px(*dark, x, y);
                SetPx(*dark, x, y, Rgb(c.r / 2, c.g / 2, c.b / 2));
            }
        const auto orig = Bytes(*dark);
        RunOn(*dark, [](TRastrumProc& p) { p.WhiteBalance_AutoWhite(); });
        EXPECT_EQ(Bytes(*dark), orig);
        auto warm = Solid(2, 1, Rgb(230, 225, 215)); // S 0.23, L 0.87, hue 0.11
        SetPx(*warm, 1, 0, Rgb(40, 40, 40));
        RunOn(*warm, [](TRastrumProc& p) { p.WhiteBalance_AutoWhite(); });
        auto scaled = [](int v, int mean) { return static_cast<uint8_t>(v * (255.0 / mean)); };
        EXPECT_EQ(Px(*warm, 0, 0), Rgb(scaled(230, 230), scaled(225, 225), scaled(215, 215)));
        EXPECT_EQ(Px(*warm, 1, 0), Rgb(scaled(40, 230), scaled(40, 225), scaled(40, 215)));
        EXPECT_EQ(Px(*warm, 1, 0), Rgb(44, 45, 47));
    }
    // White at a black pixel multiplies each channel by its maximum; a key outside the image
    // is refused.
    {
        auto img = Solid(2, 1, Rgb(0, 0, 0));
        SetPx(*img, 1, 0, Rgb(2, 1, 3));
        bool ok = false;
        RunOn(*img, [&](TRastrumProc& p) { ok = p.WhiteBalance_WhiteAt(0, 0); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(Px(*img, 1, 0), Rgb(4, 1, 9));
        auto key = Solid(2, 1, Rgb(200, 100, 50));
        SetPx(*key, 1, 0, Rgb(100, 100, 100));
        RunOn(*key, [](TRastrumProc& p) { p.WhiteBalance_WhiteAt(0, 0); });
        EXPECT_EQ(Px(*key, 0, 0), Rgb(200, 100, 100));
        EXPECT_EQ(Px(*key, 1, 0), Rgb(100, 100, 200));
        for (TPoint at : {TPoint(2, 0), TPoint(-1, 0), TPoint(0, 1)}) {
            auto img2 = Solid(2, 1, Rgb(10, 20, 30));
            int32_t undo = RunOn(*img2, [&](TRastrumProc& p) { ok = p.WhiteBalance_WhiteAt(at.X, at.Y); });
            EXPECT_FALSE(ok);
            EXPECT_EQ(undo, 0);
            EXPECT_EQ(Px(*img2, 0, 0), Rgb(10, 20, 30));
        }
    }
}

TEST(Colour2, ShiftChannelRepeatsOrFillsTheEdge) {
    for (int32_t fill : {-1, 0, 77}) {
        auto img = MakeImage(24, 5, rs24RGB, 11);
        const auto orig = Bytes(*img);
        RunOn(*img, [&](TRastrumProc& p) { p.ShiftChannel(10, 0, TRSChannel::rscRed, fill); });
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                const uint8_t* s = orig.data() + (y * 24 + x) * 3;
                const uint8_t* from = orig.data() + (y * 24 + std::max(x - 10, 0)) * 3;
                const TRGB c = Px(*img, x, y);
                const int32_t want = x >= 10 || fill < 0 ? from[2] : fill;
                ASSERT_EQ(c.r, want) << fill << " " << x << "," << y;
                ASSERT_EQ(c.g, s[1]);
                ASSERT_EQ(c.b, s[0]);
            }
    }
    // 48 bits: the green words move down one row.
    auto wide = MakeImage(4, 3, rs48RGB, 12);
    const auto orig = Bytes(*wide);
    RunOn(*wide, [](TRastrumProc& p) { p.ShiftChannel(0, 1, TRSChannel::rscGreen, 0); });
    const auto* o = reinterpret_cast<const uint16_t*>(orig.data());
    const auto* row1 = static_cast<const uint16_t*>(wide->GetScanLine(1));
    const auto* row0 = static_cast<const uint16_t*>(wide->GetScanLine(0));
    EXPECT_EQ(row1[1], o[1]);
    EXPECT_EQ(row1[0], o[4 * 3]);
    EXPECT_EQ(row0[1], 0);
}

TEST(Colour2, GreyMapsColourisingAndRedEyes) {
    // A map of fewer than 256 colours is refused.
    std::vector<TRGB> map(256);
    for (int i = 0; i < 256; ++i)
        map[i] = Rgb(255 - i, i, 7);
    auto img = Solid(3, 2, Rgb(100, 100, 100));
    bool ok = true;
    EXPECT_EQ(RunOn(*img, [&](TRastrumProc& p) { ok = p.MapGrayToColor(map.data(), 255); }), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Px(*img, 0, 0), Rgb(100, 100, 100));
    RunOn(*img, [&](TRastrumProc& p) { ok = p.MapGrayToColor(map.data(), 256); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Px(*img, 2, 1), Rgb(155, 100, 7));
    // Colorise of a palette image changes the palette only.
    auto pal = MakeImage(8, 4, rs8p, 13);
    const auto idx = Bytes(*pal);
    RunOn(*pal, [](TRastrumProc& p) { p.Colorize(120, 99, 1.0); });
    EXPECT_EQ(Bytes(*pal), idx);
    for (int32_t i = 0; i < pal->GetPaletteLength(); ++i) {
        const TRGB c = pal->GetPalette(i);
        EXPECT_TRUE(c.r == 0 && c.b == 0) << i; // pure green hue at full saturation
    }
    // Red eyes: greys stay, a strong red loses most of its red.
    auto eye = Solid(2, 1, Rgb(120, 120, 120));
    SetPx(*eye, 1, 0, Rgb(200, 30, 30));
    RunOn(*eye, [](TRastrumProc& p) { p.RemoveRedEyes(); });
    EXPECT_EQ(Px(*eye, 0, 0), Rgb(120, 120, 120));
    EXPECT_LT(Px(*eye, 1, 0).r, 60);
}

TEST(Colour2, HistogramStretchesAndRadialStretch) {
    // Equalising a flat V maps every pixel to V 255.
    auto flat = Solid(4, 4, Rgb(60, 30, 90));
    RunOn(*flat, [](TRastrumProc& p) { p.Contrast2(1.0); });
    EXPECT_EQ(std::max({Px(*flat, 1, 1).r, Px(*flat, 1, 1).g, Px(*flat, 1, 1).b}), 255);
    // A negative exponent neither crashes nor leaves non-byte values.
    auto img = MakeImage(16, 16, rs24RGB, 14);
    RunOn(*img, [](TRastrumProc& p) { p.AdjustLumSatHistogram(-1, -2); });
    // Radial identity; D = 2 blacks the border and keeps the centre.
    auto r = MakeImage(21, 15, rs24RGB, 15);
    const auto orig = Bytes(*r);
    RunOn(*r, [](TRastrumProc& p) { p.RadialStretch(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1); });
    EXPECT_EQ(Bytes(*r), orig);
    auto centre = Px(*r, 10, 7);
    RunOn(*r, [](TRastrumProc& p) { p.RadialStretch(0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2); });
    EXPECT_EQ(Px(*r, 0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(Px(*r, 10, 7), centre);
    // The alpha channel moves with the samples: transparent where nothing came from.
    auto ra = MakeImage(21, 15, rs24RGB, 16);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 21; ++x)
            static_cast<uint8_t*>(ra->AlphaChannel()->GetScanLine(y))[x] = static_cast<uint8_t>(100 + x);
    RunOn(*ra, [](TRastrumProc& p) { p.RadialStretch(0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2); });
    ASSERT_TRUE(ra->HasAlphaChannel());
    EXPECT_EQ(static_cast<const uint8_t*>(ra->AlphaChannel()->GetScanLine(0))[0], 0);
    EXPECT_EQ(static_cast<const uint8_t*>(ra->AlphaChannel()->GetScanLine(7))[10], 110);
    EXPECT_EQ(static_cast<const uint8_t*>(ra->AlphaChannel()->GetScanLine(7))[11], 112);
}

TEST(Colour2, GreyAndHistogramComparisonsAndDominantColour) {
    auto a = MakeImage(19, 13, rs24RGB, 16);
    auto same = std::make_unique<TRSBitmap>();
    same->Assign(a.get());
    TRSBitmap diff;
    diff.Allocate(1, 1, rs8g);
    auto proc = TRastrumProc::CreateFromBitmap(a.get());
    EXPECT_EQ(proc->CompareWith(*same, &diff), 1.0);
    ASSERT_EQ(diff.Width(), 19);
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 19; ++x)
            ASSERT_EQ(static_cast<const uint8_t*>(diff.GetScanLine(y))[x], 0);
    auto black = Solid(19, 13, Rgb(0, 0, 0)), white = Solid(10, 10, Rgb(255, 255, 255));
    auto pb = TRastrumProc::CreateFromBitmap(black.get());
    EXPECT_NEAR(pb->CompareWith(*white, nullptr), 0.0, 1e-12);
    for (TRSCmpMode m : {TRSCmpMode::rscmpRMSE, TRSCmpMode::rscmpHamming})
        for (bool grey : {false, true})
            EXPECT_EQ(proc->CompareHistogramWith(*same, m, grey), 1.0);
    // Two flat histograms of equal counts: no division by zero.
    auto b2 = Solid(16, 16, Rgb(0, 0, 0));
    for (int32_t i = 0; i < 256; ++i)
        SetPx(*b2, i % 16, i / 16, Rgb(i, i, i));
    auto c2 = std::make_unique<TRSBitmap>();
    c2->Assign(b2.get());
    auto p2 = TRastrumProc::CreateFromBitmap(b2.get());
    EXPECT_EQ(p2->CompareHistogramWith(*c2, TRSCmpMode::rscmpRMSE, true), 1.0);
    // Dominant colour: the majority of a 24-bit image; 1 bit half and half gives white 50 %.
    auto dom = Solid(4, 4, Rgb(1, 2, 3));
    for (int32_t x = 0; x < 4; ++x)
        SetPx(*dom, x, 0, Rgb(9, 9, 9));
    TRGB c;
    auto pd = TRastrumProc::CreateFromBitmap(dom.get());
    EXPECT_DOUBLE_EQ(pd->GetDominantColor(c), 75.0);
    EXPECT_EQ(c, Rgb(1, 2, 3));
    TRSBitmap bw;
    bw.Allocate(4, 2, rs1g);
    for (int32_t x = 0; x < 4; ++x) {
        bw.SetPixels(x, 0, Rgb(0, 0, 0));
        bw.SetPixels(x, 1, Rgb(255, 255, 255));
    }
    auto pw = TRastrumProc::CreateFromBitmap(&bw);
    EXPECT_DOUBLE_EQ(pw->GetDominantColor(c), 50.0);
    EXPECT_EQ(c, Rgb(255, 255, 255));
    auto g8 = MakeImage(3, 3, rs8g, 1);
    auto pg = TRastrumProc::CreateFromBitmap(g8.get());
    EXPECT_EQ(pg->GetDominantColor(c), -1.0);
}

TEST(Colour2, DensityProfilesScaleTheDensestRowAndColumn) {
    // 24 bits: grey sums; the white row is the densest.
    auto img = Solid(6, 4, Rgb(0, 0, 0));
    for (int32_t x = 0; x < 6; ++x)
        SetPx(*img, x, 2, Rgb(255, 255, 255));
    SetPx(*img, 4, 0, Rgb(255, 255, 255));
    std::vector<int32_t> v, h;
    auto p = TRastrumProc::CreateFromBitmap(img.get());
    ASSERT_TRUE(p->CalcDensityHistogram(v, h, 100, 1000));
    EXPECT_EQ(v, (std::vector<int32_t>{16, 0, 100, 0}));
    EXPECT_EQ(h, (std::vector<int32_t>{500, 500, 500, 500, 1000, 500}));
    // 1 bit: white pixels counted, whatever their place in the byte.
    TRSBitmap bw;
    bw.Allocate(11, 3, rs1g);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 11; ++x)
            bw.SetPixels(x, y, (x == 9 || (y == 1 && x < 3)) ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
    auto pb = TRastrumProc::CreateFromBitmap(&bw);
    ASSERT_TRUE(pb->CalcDensityHistogram(v, h, 4, 3));
    EXPECT_EQ(v, (std::vector<int32_t>{1, 4, 1}));
    EXPECT_EQ(h, (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0, 0, 3, 0}));
    // Other formats: nothing measured.
    auto g8 = MakeImage(3, 3, rs8g, 1);
    auto pg = TRastrumProc::CreateFromBitmap(g8.get());
    EXPECT_FALSE(pg->CalcDensityHistogram(v, h, 100, 100));
    EXPECT_TRUE(v.empty());
}

struct TEq {
    double v[10];
    bool ok = false;
};
TEq Equality(TRSBitmap& A, TRSBitmap& B) {
    TEq e;
    for (double& d : e.v)
        d = -7;
    auto proc = TRastrumProc::CreateFromBitmap(&A);
    e.ok = proc->ComputeImageEquality(B, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5], e.v[6], e.v[7],
                                      e.v[8], e.v[9]);
    return e;
}

TEST(Colour2, EqualityOfIdenticalDarkerAndMismatchedImages) {
    auto a = MakeImage(31, 17, rs24RGB, 8);
    auto same = std::make_unique<TRSBitmap>();
    same->Assign(a.get());
    TEq e = Equality(*a, *same);
    EXPECT_TRUE(e.ok);
    for (double d : e.v)
        EXPECT_EQ(d, 0);
    // A second image darker everywhere differs (the largest absolute difference counts).
    auto dark = std::make_unique<TRSBitmap>();
    dark->Assign(a.get());
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 31; ++x) {
            const TRGB c = Px(*a, x, y);
            SetPx(*dark, x, y, Rgb(c.r / 2, c.g / 2, c.b / 2));
        }
    e = Equality(*a, *dark);
    EXPECT_FALSE(e.ok);
    EXPECT_GE(e.v[6], 1); // pae_min
    EXPECT_LE(e.v[7], 128);
    EXPECT_GT(e.v[9], 0); // mae_max
    // Brighter by 3 everywhere: MSE 9, RMSE 3, PAE 3, MAE 3 on each channel.
    auto flat = Solid(5, 5, Rgb(10, 20, 30)), bright = Solid(5, 5, Rgb(13, 23, 33));
    e = Equality(*flat, *bright);
    EXPECT_FALSE(e.ok);
    const double psnr = 20 * std::log10(255.0 / 3);
    const double want[10] = {psnr, psnr, 9, 9, 3, 3, 3, 3, 3, 3};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(e.v[i], want[i], 1e-9) << i;
    // Other sizes or formats: false, outputs untouched.
    auto small = MakeImage(30, 17, rs24RGB, 8);
    auto grey = MakeImage(31, 17, rs8g, 8);
    for (TRSBitmap* other : {small.get(), grey.get()}) {
        e = Equality(*a, *other);
        EXPECT_FALSE(e.ok);
        for (double d : e.v)
            EXPECT_EQ(d, -7);
    }
}

TEST_F(Colour2Photo, PsnrOfTwoJpegQualitiesMatchesImageMagick) {
    RS_REQUIRE_TOOLS("/usr/bin/convert", "/usr/bin/compare");
    const std::string convert = test::FindTool("/usr/bin/convert");
    const std::string compare = test::FindTool("/usr/bin/compare");
    const std::string src = tmp.File("orig.png");
    // Both qualities decoded by one tool into PNGs, so only the comparison differs.
    for (const char* q : {"90", "40"}) {
        ASSERT_EQ(test::RunTool({convert, src, "-quality", q, tmp.File(std::string("q") + q + ".jpg")}), 0);
        ASSERT_EQ(test::RunTool({convert, tmp.File(std::string("q") + q + ".jpg"), "-type", "TrueColor",
                                 tmp.File(std::string("q") + q + ".png")}),
                  0);
    }
    TRSBitmap a, b;
    ASSERT_TRUE(Load(tmp.File("q90.png"), a));
    ASSERT_TRUE(Load(tmp.File("q40.png"), b));
    ASSERT_EQ(a.PixelFormat(), rs24RGB);
    ASSERT_EQ(b.PixelFormat(), rs24RGB);
    auto im = [&](const char* channel) {
        std::string out;
        test::RunToolCapture({"/bin/sh", "-c",
                              compare + " -channel " + channel + " -metric PSNR " + tmp.File("q90.png") +
                                  " " + tmp.File("q40.png") + " null: 2>&1"},
                             out);
        return std::atof(out.c_str());
    };
    TRSImageErrors err;
    ASSERT_TRUE(ImageErrors(a, b, err));
    // Per channel (b, g, r) and over all channels (the mean square error of the three).
    EXPECT_NEAR(err.PSNR[2], im("Red"), 0.01);
    EXPECT_NEAR(err.PSNR[1], im("Green"), 0.01);
    EXPECT_NEAR(err.PSNR[0], im("Blue"), 0.01);
    const double all = 10 * std::log10(255.0 * 255.0 / ((err.MSE[0] + err.MSE[1] + err.MSE[2]) / 3));
    EXPECT_NEAR(all, im("All"), 0.01);
    TEq e = Equality(a, b);
    EXPECT_FALSE(e.ok);
    EXPECT_NEAR(e.v[0], std::min({im("Red"), im("Green"), im("Blue")}), 0.01);
    EXPECT_NEAR(e.v[1], std::max({im("Red"), im("Green"), im("Blue")}), 0.01);
}

} // namespace colour2_test
} // namespace rs
