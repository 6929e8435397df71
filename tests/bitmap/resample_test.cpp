// The resampling engine: target size, dispatcher, nearest-neighbour stretch, the kernel
// resampler (against a plain reference of its arithmetic and against ImageMagick) and the
// one-channel forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bitmap_test_util.h"
#include "required_tool.h"
#include "rsdibsection.h"
#include "rsresample.h"
#include "rsresample_p.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace resample_test {

using PF = TRSPixelFormat;
using RF = TResampleFilter;

// Settings the tests change, restored afterwards.
class SettingsScope {
  public:
    // The old values are read when the guard is created, so it must be declared before a test's
    // first Set call. The destructor also runs when a failed ASSERT returns early, so later tests
    // in the process still find the old settings.
    SettingsScope()
        : fThreads(GetGlobalSettings()->ImageProcMaxThreads()),
          fMinSize(GetGlobalSettings()->ImageProcThreadsMinSize()),
          fDefault(GetGlobalSettings()->DefaultResampleFilter()) {}
    ~SettingsScope() {
        GetGlobalSettings()->SetImageProcMaxThreads(fThreads);
        GetGlobalSettings()->SetImageProcThreadsMinSize(fMinSize);
        GetGlobalSettings()->SetDefaultResampleFilter(fDefault);
    }

  private:
    int32_t fThreads;
    int64_t fMinSize;
    TResampleFilter fDefault;
};

// TRGB is initialised in the order blue, green, red, so the arguments are turned round here:
// RGB(1, 2, 3) gives b = 3, g = 2, r = 1.
TRGB RGB(uint8_t r, uint8_t g, uint8_t b) {
    return TRGB{b, g, r};
}

// The generator is seeded anew on each call, so a seed starts the same mt19937 sequence every time
// and a failing case can be repeated.
void FillRandomBytes(TRSBitmap& b, uint32_t seed) {
    std::mt19937 rng(seed);
    test::FillRandom(b, rng);
}

// A smooth picture with some edges: what a photo has, in a few lines.
void FillPattern(TRSBitmap& b) {
    for (int32_t y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < b.Width(); ++x) {
            // The product of sine and cosine stays within -1 .. 1, so v stays within 0 .. 255 and
            // the cast to a byte below cannot go out of range.
            const double v = 127.5 + 127.5 * std::sin(x * 0.07) * std::cos(y * 0.05);
            // Green is a ramp that reaches 255 in the last column (width 60: 59 * 255 / 59); max()
            // keeps a one-pixel width from dividing by zero. Blue is a board of 7 x 5 blocks,
            // which supplies the hard edges.
            row[x] = RGB(uint8_t(v), uint8_t((x * 255) / std::max(1, b.Width() - 1)),
                         ((x / 7 + y / 5) & 1) ? 220 : 30);
        }
    }
}

// ---- ResampleTargetSize -----------------------------------------------------------------------

struct TargetCase {
    // w and h are the requested sides, ew and eh the sides expected after settling.
    int32_t w, h;
    bool aspect;
    int32_t ew, eh;
};

// A side of -1 follows the other in proportion: {-1, 300} gives 300 * 400 / 200 = 600. A side of 0
// takes the source's, and other negative values lose their sign. With aspect set the result fits
// inside the requested box: 1000 x 1000 becomes 1000 x 500. {1, -1} would give 200 / 400 = 0 and
// is raised to 1. In the last case 2147483647 * 200 does not fit in 32 bits, so the product needs
// a wider type.
TEST(ResampleTargetSize, SettlesRequestedSizes) {
    // Source 400 x 200.
    const TargetCase cases[] = {
        {-1, 300, false, 600, 300},
        {0, 0, false, 400, 200},
        {-50, -1, false, 50, 25},
        {-1, -1, false, -1, -1},
        {200, 200, true, 200, 100},
        {1000, 1000, true, 1000, 500},
        {300, -1, false, 300, 150},
        {-30, -40, false, 30, 40},
        {1, -1, false, 1, 1},
        {-1, 1, false, 2, 1},
        {0, 50, false, 400, 50},
        {200, 200, false, 200, 200},
        {-1, 0, false, 400, 200}, // proportional to the unchanged height
        {0, -1, false, 400, 200},
        {50, 0, true, 50, 200}, // aspect ignored with a side < 1
        {2147483647, -1, false, 2147483647, 1073741823},
    };
    for (const auto& c : cases) {
        // ResampleTargetSize changes both arguments in place; working on copies keeps the request
        // itself for the failure message.
        int32_t w = c.w, h = c.h;
        ResampleTargetSize(w, h, 400, 200, c.aspect);
        EXPECT_EQ(w, c.ew) << c.w << " x " << c.h << (c.aspect ? " aspect" : "");
        EXPECT_EQ(h, c.eh) << c.w << " x " << c.h << (c.aspect ? " aspect" : "");
    }
}

TEST(ResampleTargetSize, NeverBelowOneAndEmptySourceSafe) {
    int32_t w = -1, h = 1;
    ResampleTargetSize(w, h, 1, 1000, false); // 1 * 1 / 1000 = 0 -> 1
    EXPECT_EQ(w, 1);
    // The width is to follow a height of 5, but the source has no sides to take a proportion from:
    // the width settles at the lower limit of 1 and the given height stays.
    w = -1, h = 5;
    ResampleTargetSize(w, h, 0, 0, false); // no division by zero
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 5);
}

// ---- contributor tables ------------------------------------------------------------------------

TEST(ResampleContrib, ListsSumToOneAndEndsMapOntoEnds) {
    struct Size {
        int32_t src, dst;
    };
    const Size sizes[] = {{2, 3},    {10, 3}, {3, 10},   {227, 76}, {149, 298},
                          {1000, 1}, {1, 7},  {5000, 3}, {64, 64}};
    // Kernel filters are numbered from 1 while ResampleFilterTable starts at 0, hence f - 1 here
    // and in ReferenceKernel.
    for (int f = 1; f <= 8; ++f) {
        for (const auto& s : sizes) {
            TContribTable t;
            BuildContribTable(s.src, s.dst, ResampleFilterTable[f - 1].Kernel,
                              ResampleFilterTable[f - 1].Support, t);
            // Taps is the common row length of Weights: weight k of target i lies at i * Taps + k.
            // Targets with fewer real contributors carry zero weights in the remaining places.
            ASSERT_EQ(t.Taps % 4, 0);
            ASSERT_EQ(int32_t(t.Start.size()), s.dst);
            for (int32_t i = 0; i < s.dst; ++i) {
                int32_t sum = 0;
                for (int32_t k = 0; k < t.Taps; ++k)
                    sum += t.Weights[size_t(i) * t.Taps + k];
                // The sum must be exact, not just close. A uniform area of value v then adds up to
                // v << kWeightBits and shifts back to v; one unit less would truncate to v - 1.
                ASSERT_EQ(sum, 1 << kWeightBits)
                    << "filter " << f << " " << s.src << "->" << s.dst << " i " << i;
                // Start counts within the source line after padding, not within the source itself.
                // Together with the next check this means that reading a full run of Taps samples
                // stays inside the PadLen samples of the padded line, zero weights included.
                ASSERT_GE(t.Start[i], 0);
                ASSERT_LE(t.Start[i] + t.Taps, t.PadLen);
            }
        }
    }
    // Enlarging with the triangle: the first and last targets are exactly the end samples.
    TContribTable t;
    BuildContribTable(4, 10, TriangleFilter, 1.0, t);
    // Looks for the one tap with a weight and turns its place in the padded line back into a
    // source index by taking off PadLeft.
    auto single = [&](int32_t i, int32_t src) {
        int32_t nonzero = 0, at = -1;
        for (int32_t k = 0; k < t.Taps; ++k)
            if (t.Weights[size_t(i) * t.Taps + k]) {
                ++nonzero;
                at = t.Start[i] + k - t.PadLeft;
            }
        EXPECT_EQ(nonzero, 1);
        EXPECT_EQ(at, src);
    };
    // Ten targets over four samples lie (4 - 1) / (10 - 1) = 1/3 apart, so target 0 falls on
    // sample 0 and target 9 on sample 3. The triangle is zero at distance 1, which leaves the
    // neighbouring samples no weight.
    single(0, 0);
    single(9, 3);
}

// The two ends differ. On the left the reflection is about sample 0 without repeating it (-1 gives
// 1); on the right the last sample is repeated (5 gives 4, 6 gives 3). -9 becomes 9 and then 0. An
// index still outside after that ends at 0: 12 in 5 gives 9 - 12 = -3, hence 0.
TEST(ResampleContrib, MirrorIndex) {
    const int32_t cases[][3] = {{-1, 5, 1}, {-3, 5, 3}, {5, 5, 4},  {6, 5, 3},
                                {-9, 5, 0}, {12, 5, 0}, {-1, 1, 0}, {3, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MirrorIndex(c[0], c[1]), c[2]) << c[0] << " in " << c[1];
}

// ---- the kernel resampler against a plain reference -------------------------------------------

// The kernel resampler's arithmetic written out plainly: same weights, one pixel at a time.
std::vector<uint8_t> ReferenceKernel(TRSBitmap& Src, int32_t DstW, int32_t DstH, int32_t Channels, int f) {
    // Both tables come from BuildContribTable, as the arithmetic under test is how weights are
    // applied. The weights themselves are checked in the ResampleContrib tests.
    TContribTable h, v;
    BuildContribTable(Src.Width(), DstW, ResampleFilterTable[f - 1].Kernel,
                      ResampleFilterTable[f - 1].Support, h);
    BuildContribTable(Src.Height(), DstH, ResampleFilterTable[f - 1].Kernel,
                      ResampleFilterTable[f - 1].Support, v);
    const int32_t sw = Src.Width(), sh = Src.Height();
    // The horizontal pass runs first, so the intermediate image has the target's width but the
    // source's height. Its samples keep kInterBits of fraction; rounding to bytes here would
    // change the final result.
    std::vector<int32_t> inter(size_t(DstW) * sh * Channels);
    for (int32_t y = 0; y < sh; ++y) {
        const auto* row = static_cast<const uint8_t*>(Src.GetScanLine(y));
        for (int32_t i = 0; i < DstW; ++i)
            for (int32_t c = 0; c < Channels; ++c) {
                int32_t a = 0;
                for (int32_t k = 0; k < h.Taps; ++k) {
                    // Taking off PadLeft gives a source index that may lie before the first or
                    // after the last pixel; mirroring brings it back into the row.
                    const int32_t x = MirrorIndex(h.Start[i] + k - h.PadLeft, sw);
                    a += h.Weights[size_t(i) * h.Taps + k] * row[x * Channels + c];
                }
                // The shift leaves kInterBits of fraction. Overshoot is cut off here already,
                // before the vertical pass, so a negative lobe of one row cannot cancel brightness
                // in another. Moving the clamp to the end would give different bytes at sharp
                // edges.
                inter[(size_t(y) * DstW + i) * Channels + c] =
                    std::clamp(a >> (kWeightBits - kInterBits), 0, 255 << kInterBits);
            }
    }
    std::vector<uint8_t> out(size_t(DstW) * DstH * Channels);
    for (int32_t j = 0; j < DstH; ++j)
        for (int32_t i = 0; i < DstW * Channels; ++i) {
            int32_t a = 0;
            for (int32_t k = 0; k < v.Taps; ++k) {
                // Same mapping as in the horizontal pass, now over rows. The channels need no
                // separate loop, because i runs over single samples and each column of samples is
                // summed alike.
                const int32_t y = MirrorIndex(v.Start[j] + k - v.PadLeft, sh);
                a += v.Weights[size_t(j) * v.Taps + k] * inter[size_t(y) * DstW * Channels + i];
            }
            // This removes the weight scale and the intermediate fraction in one shift. It
            // truncates instead of rounding: 127.5 becomes 127.
            out[size_t(j) * DstW * Channels + i] = ClampByte(a >> (kWeightBits + kInterBits));
        }
    return out;
}

struct KernelSizeCase {
    int32_t sw, sh, dw, dh;
};

// Runs with the vector loops (when the processor has them) and with the plain loops.
class KernelReference : public ::testing::TestWithParam<std::tuple<int, bool>> {
  protected:
    // The processor is asked before the switch is set, as the plain variant turns the vector loops
    // off and the question would then have no meaning.
    void SetUp() override {
        if (std::get<1>(GetParam()) && !KernelSimdEnabled())
            GTEST_SKIP() << "no vector loops on this processor";
        SetKernelSimdEnabled(std::get<1>(GetParam()));
    }
    // The switch outlives the fixture, so it is turned on again for the tests that follow.
    // GoogleTest calls TearDown after a skipped SetUp too.
    void TearDown() override { SetKernelSimdEnabled(true); }
};

// The sizes mix reducing and enlarging, also in opposite directions for width and height (64 x 48
// to 21 x 100). A source of 2 x 2 is smaller than the reach of the wider kernels and so depends on
// mirroring.
TEST_P(KernelReference, EqualsPlainArithmetic) {
    const int f = std::get<0>(GetParam());
    const KernelSizeCase sizes[] = {
        {37, 23, 13, 9}, {19, 11, 41, 29}, {64, 48, 21, 100}, {5, 300, 77, 3}, {2, 2, 35, 17}};
    for (const auto& s : sizes) {
        for (PF pf : {PF::rs24RGB, PF::rs8g}) {
            TRSBitmap src(s.sw, s.sh, pf), dst(s.dw, s.dh, pf);
            FillRandomBytes(src, uint32_t(f * 100 + s.sw));
            ResampleFiltered(&src, &dst, nullptr, nullptr, nullptr, nullptr, RF(f));
            const auto want = ReferenceKernel(src, s.dw, s.dh, pf == PF::rs24RGB ? 3 : 1, f);
            // The reference holds its rows without padding, so the comparison takes only the used
            // bytes of each target row. Equality is exact: a deviation of one level already fails.
            ASSERT_EQ(test::UsedRowBytes(dst), want) << "filter " << f << " " << s.sw << "x" << s.sh << " -> "
                                                     << s.dw << "x" << s.dh << " " << test::FormatName(pf);
        }
    }
}

// Range excludes its end, so this gives filters 1 to 8, each once with false and once with true.
INSTANTIATE_TEST_SUITE_P(Filters, KernelReference,
                         ::testing::Combine(::testing::Range(1, 9), ::testing::Bool()));

// ---- behaviour of the dispatcher --------------------------------------------------------------

TEST(ResampleBitmap, EqualSizesCopyExactlyWhateverTheFilter) {
    // Random bytes have no smooth areas, so a kernel that was applied after all would show up as
    // changed values.
    TRSBitmap src(31, 17, PF::rs24RGB);
    FillRandomBytes(src, 7);
    const auto want = test::UsedRowBytes(src);
    for (int f = 0; f < TResampleFilterCount; ++f) {
        TRSBitmap dst(31, 17, PF::rs24RGB);
        ResampleBitmap(src, dst, RF(f));
        EXPECT_EQ(test::UsedRowBytes(dst), want) << "filter " << f;
    }
}

// Three targets over two samples lie (2 - 1) / (3 - 1) = 0.5 apart. The middle one weighs both
// pixels equally: 255 / 2 = 127.5, truncated to 127.
TEST(ResampleBitmap, TwoPixelsEnlargedWithTriangleMapEndsOntoEnds) {
    TRSBitmap src(2, 1, PF::rs24RGB), dst(3, 1, PF::rs24RGB);
    src.SetPixels_rs24RGB(0, 0, RGB(0, 0, 0));
    src.SetPixels_rs24RGB(1, 0, RGB(255, 255, 255));
    ResampleBitmap(src, dst, RF::rfTriangle);
    EXPECT_EQ(dst.GetPixels_rs24RGB(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(dst.GetPixels_rs24RGB(1, 0), RGB(127, 127, 127));
    EXPECT_EQ(dst.GetPixels_rs24RGB(2, 0), RGB(255, 255, 255));
}

// With a single source sample each contributor mirrors to index 0, and since the weights sum to
// exactly one the colour must come back unchanged, not merely close.
TEST(ResampleBitmap, SinglePixelSourceGivesUniformImageForEveryFilter) {
    for (int f = 1; f < TResampleFilterCount; ++f) {
        TRSBitmap src(1, 1, PF::rs24RGB), dst(10, 10, PF::rs24RGB);
        src.SetPixels_rs24RGB(0, 0, RGB(12, 200, 77));
        ResampleBitmap(src, dst, RF(f));
        ASSERT_EQ(dst.PixelFormat(), PF::rs24RGB) << "filter " << f;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), RGB(12, 200, 77))
                    << "filter " << f << " at " << x << "," << y;
    }
}

TEST(ResampleBitmap, BilinearOnPaletteImageFallsBackToTheDefaultFilter) {
    SettingsScope keep;
    TRSBitmap src(40, 30, PF::rs8p);
    // Red rises while green falls with the index, so each entry is a distinct colour. Filtering
    // the indices instead of the colours would not match the expected image.
    for (int i = 0; i < 256; ++i)
        src.SetPalette(i, RGB(uint8_t(i), uint8_t(255 - i), 9));
    FillRandomBytes(src, 3);
    // Two defaults are tried so that the result is seen to follow the setting and not one fixed
    // substitute.
    for (RF def : {RF::rfFastLinear, RF::rfLanczos3}) {
        GetGlobalSettings()->SetDefaultResampleFilter(def);
        TRSBitmap dst(17, 13, PF::rs8p);
        ResampleBitmap(src, dst, RF::rfBilinear);
        // The target was created as rs8p; interpolated colours need not be in a palette, and the
        // dispatcher gives the bitmap a new format.
        ASSERT_EQ(dst.PixelFormat(), PF::rs24RGB);
        // The same as resampling an rs24RGB copy with the default filter.
        TRSBitmap rgb(40, 30, PF::rs24RGB), want(17, 13, PF::rs24RGB);
        CopyAndConvertFormat(rgb, src);
        ResampleBitmap(rgb, want, def);
        EXPECT_EQ(test::UsedRowBytes(dst), test::UsedRowBytes(want)) << "default " << int(def);
    }
}

TEST(ResampleBitmap, OtherFormatsGoThroughAnRGBCopyAndTheSourceStays) {
    InstallPixelFormatConversion();
    for (PF pf : {PF::rs8p, PF::rs32f, PF::rsCMYK, PF::rs48RGB, PF::rsCIELab, PF::rs32RGB}) {
        TRSBitmap src(29, 17, pf);
        FillRandomBytes(src, 41);
        // Random bytes read as floats may be NaN or huge numbers, so they are replaced by steps of
        // 0.1: x = 1, y = 2 gives 9 % 11 / 10 = 0.9.
        if (pf == PF::rs32f) // values 0 .. 1
            for (int32_t y = 0; y < 17; ++y)
                for (int32_t x = 0; x < 29; ++x)
                    src.SetPixels_rs32f(x, y, float((x * 7 + y) % 11) / 10.0f);
        // Taken after the float values are in place, as this is the state the source must still
        // have once the dispatcher has made its converted copy.
        const auto before = test::UsedRowBytes(src);
        TRSBitmap dst(11, 40, pf);
        ResampleBitmap(src, dst, RF::rfLanczos3);
        EXPECT_EQ(src.PixelFormat(), pf) << test::FormatName(pf);
        EXPECT_EQ(test::UsedRowBytes(src), before) << test::FormatName(pf);
        ASSERT_EQ(dst.PixelFormat(), PF::rs24RGB) << test::FormatName(pf);
        TRSBitmap rgb(29, 17, PF::rs24RGB), want(11, 40, PF::rs24RGB);
        CopyAndConvertFormat(rgb, src);
        ResampleBitmap(rgb, want, RF::rfLanczos3);
        EXPECT_EQ(test::UsedRowBytes(dst), test::UsedRowBytes(want)) << test::FormatName(pf);
    }
}

TEST(ResampleBitmap, AlphaChannelFollowsTheFilter) {
    TRSBitmap src(60, 40, PF::rs24RGB);
    FillPattern(src);
    TRSBitmap* a = src.AlphaChannel();
    FillRandomBytes(*a, 11);
    // The mark is cleared here so that the check at the end of the loop can tell whether the
    // destination's alpha channel takes it over from the source.
    a->SetFull(false);
    for (RF f : {RF::rfLanczos3, RF::rfNone, RF::rfMitchell}) {
        TRSBitmap dst(23, 71, PF::rs24RGB);
        ResampleBitmap(src, dst, f);
        ASSERT_NE(dst.AlphaChannelOpt(), nullptr);
        TRSBitmap want(23, 71, PF::rs8g);
        // The expected alpha is worked out as a separate grey image. Without a filter the colours
        // are stretched by nearest neighbour, and alpha has to use the same method or it would no
        // longer line up with them.
        if (f == RF::rfNone)
            StretchNearest(a, &want);
        else
            ResampleGrayBitmap(*a, want, f);
        EXPECT_EQ(test::UsedRowBytes(*dst.AlphaChannelOpt()), test::UsedRowBytes(want)) << int(f);
        EXPECT_FALSE(dst.AlphaChannelOpt()->Full());
    }
    // A source without alpha leaves none behind in the destination.
    TRSBitmap plain(60, 40, PF::rs24RGB), dst(20, 20, PF::rs24RGB);
    // Gives the destination an alpha channel beforehand, so the null check below proves a removal
    // and not just that none was created.
    dst.AlphaChannel();
    ResampleBitmap(plain, dst, RF::rfTriangle);
    EXPECT_EQ(dst.AlphaChannelOpt(), nullptr);
}

TEST(ResampleBitmap, BandsDoNotChangeTheResult) {
    SettingsScope keep;
    TRSBitmap src(400, 300, PF::rs24RGB); // 120,000 pixels: above the threading threshold
    FillRandomBytes(src, 5);
    struct Case {
        RF f;
        int32_t w, h;
    };
    for (const Case& c :
         {Case{RF::rfLanczos3, 133, 100}, Case{RF::rfLanczos3, 800, 601}, Case{RF::rfBell, 257, 33}}) {
        std::vector<std::vector<uint8_t>> results;
        // One thread supplies the result the others are compared with. The 100 rows of the first
        // case divide evenly by neither 3 nor 7, which brings in bands of unequal height.
        for (int32_t threads : {1, 2, 3, 7}) {
            GetGlobalSettings()->SetImageProcMaxThreads(threads);
            TRSBitmap dst(c.w, c.h, PF::rs24RGB);
            ResampleBitmap(src, dst, c.f);
            results.push_back(test::UsedRowBytes(dst));
        }
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i], results[0]) << int(c.f) << " " << c.w << "x" << c.h << " band set " << i;
    }
}

TEST(ResampleBitmap, ProgressOnlyOnTheCallingThreadAndRising) {
    SettingsScope keep;
    GetGlobalSettings()->SetImageProcMaxThreads(4);
    TRSBitmap src(400, 300, PF::rs24RGB), dst(150, 700, PF::rs24RGB);
    FillPattern(src);
    const auto me = std::this_thread::get_id();
    std::vector<int32_t> seen;
    bool otherThread = false;
    TObject sender;
    TObject* gotSender = nullptr;
    ResampleBitmap(src, dst, RF::rfLanczos3, &sender, [&](TObject* s, int32_t p) {
        // The thread id is compared inside the callback and only recorded; the verdict is given
        // after ResampleBitmap has returned.
        if (std::this_thread::get_id() != me)
            otherThread = true;
        gotSender = s;
        seen.push_back(p);
    });
    EXPECT_FALSE(otherThread);
    // Must be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(gotSender, &sender);
    // Strictly rising, so reporting the same percentage twice in a row fails as well. Reaching 100
    // is not required.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_GE(seen.front(), 0);
    EXPECT_LE(seen.back(), 100);
}

TEST(ResampleBitmap, ExtremeReductionKeepsTheLevel) {
    // Thousands of contributors of tiny weight each: their sum still is the whole.
    for (RF f : {RF::rfLanczos3, RF::rfTriangle, RF::rfMitchell, RF::rfNearest}) {
        TRSBitmap src(3000, 20, PF::rs24RGB), dst(2, 2, PF::rs24RGB);
        // Fill takes the colour as one number with red in the lowest byte: 90 + 140 * 256 + 200 *
        // 65536.
        src.Fill(double(RGB(90, 140, 200).r | (140 << 8) | (200 << 16)));
        // Each target column stands for 3000 / 2 = 1500 source columns. A kernel of support 3 then
        // reaches 4500 columns to each side, beyond both ends of the row, so mirroring and the
        // correction of rounded weights both matter here.
        ResampleBitmap(src, dst, f);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                EXPECT_EQ(dst.GetPixels_rs24RGB(x, y), RGB(90, 140, 200)) << int(f);
    }
}

TEST(ResampleBitmap, StrongReductionCentresTargetsOnTheirOwnArea) {
    // Left half black, right half white, reduced to two columns. Each target pixel is
    // centred on its own half (the kernel reaching into the other half a little); centred
    // on the end samples instead, the triangle would give 64 and 191, the B-spline more.
    const int32_t darkest[] = {0, 31, 23, 42, 51, 11, 28, 0, 31};
    // darkest is indexed by filter number, and its entry 0 only fills the place. For the triangle:
    // the left target is centred near column 250 and reaches 500 columns each way. The part past
    // column 500 holds 1/8 of the weight, and 255 / 8 = 31.9 truncates to 31.
    for (int f = 1; f <= 8; ++f) {
        TRSBitmap src(1000, 8, PF::rs24RGB), dst(2, 1, PF::rs24RGB);
        // Only the right half is written; the left half relies on a new bitmap starting out black.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 500; x < 1000; ++x)
                src.SetPixels_rs24RGB(x, y, RGB(255, 255, 255));
        ResampleBitmap(src, dst, RF(f));
        const int left = dst.GetPixels_rs24RGB(0, 0).r, right = dst.GetPixels_rs24RGB(1, 0).r;
        EXPECT_NEAR(left, darkest[f], 1) << "filter " << f;
        // Both values are truncated, so their sum can fall one short of 255.
        EXPECT_NEAR(left + right, 255, 1) << "filter " << f; // symmetric
    }
}

TEST(ResampleBitmap, OvershootClampsToTheRangeNeverWraps) {
    // A black-white step: Lanczos rings below 0 and above 255 next to it. Negative sums
    // must give 0 (not 255) and large sums 255 (not 0).
    TRSBitmap src(12, 3, PF::rs24RGB), dst(40, 3, PF::rs24RGB);
    for (int32_t x = 6; x < 12; ++x)
        for (int32_t y = 0; y < 3; ++y)
            src.SetPixels_rs24RGB(x, y, RGB(255, 255, 255));
    ResampleBitmap(src, dst, RF::rfLanczos3);
    bool sawZero = false, sawFull = false;
    for (int32_t x = 0; x < 40; ++x) {
        const int v = dst.GetPixels_rs24RGB(x, 1).r;
        // Forty targets share twelve samples, so target 11 lies near sample 3 and target 28 near
        // sample 8, well away from the step between samples 5 and 6. The margin of 16 levels
        // leaves room for the ringing, while a wrapped value would be far outside it.
        if (x < 12) {
            EXPECT_LE(v, 16) << "dark side at " << x; // never wrapped to a bright value
        }
        if (x >= 28) {
            EXPECT_GE(v, 239) << "bright side at " << x; // never wrapped to a dark value
        }
        sawZero |= v == 0;
        sawFull |= v == 255;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawFull);
}

TEST(ResampleBitmap, FileStorageGivesTheSameResult) {
    TRSBitmap mem(90, 70, PF::rs24RGB), file;
    FillRandomBytes(mem, 9);
    test::MakeBitmap(file, 90, 70, PF::rs24RGB, true);
    // Copied row by row, as the two storages need not share a row length; 270 is 90 pixels of 3
    // bytes.
    for (int32_t y = 0; y < 70; ++y)
        std::memcpy(file.GetScanLine(y), mem.GetScanLine(y), 270);
    for (RF f : {RF::rfLanczos3, RF::rfNone, RF::rfHermite}) {
        TRSBitmap a(41, 133, PF::rs24RGB), b;
        test::MakeBitmap(b, 41, 133, PF::rs24RGB, true);
        ResampleBitmap(mem, a, f);
        ResampleBitmap(file, b, f);
        EXPECT_EQ(test::UsedRowBytes(a), test::UsedRowBytes(b)) << int(f);
        // Reading through the resampler must leave the source's access as it was, for reading and
        // writing.
        EXPECT_EQ(file.Access(), (TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite}));
    }
}

TEST(ResampleFiltered, DibSectionsResampleLikeBitmaps) {
    SettingsScope keep;
    GetGlobalSettings()->SetImageProcMaxThreads(3);
    TRSBitmap src(300, 260, PF::rs24RGB), want(170, 410, PF::rs24RGB);
    FillRandomBytes(src, 31);
    ResampleFiltered(&src, &want, nullptr, nullptr, nullptr, nullptr, RF::rfMitchell);
    TRSDibbitmap dsrc, ddst;
    ASSERT_TRUE(dsrc.Allocate(300, 260, PF::rs24RGB));
    ASSERT_TRUE(ddst.Allocate(170, 410, PF::rs24RGB));
    // 900 is 300 pixels of 3 bytes. Going through GetScanLine on both sides keeps the copy
    // independent of the order in which the rows lie in memory.
    for (int32_t y = 0; y < 260; ++y)
        std::memcpy(dsrc.GetScanLine(y), src.GetScanLine(y), 900);
    ResampleFiltered(&dsrc, &ddst, nullptr, nullptr, nullptr, nullptr, RF::rfMitchell);
    // Only the 170 * 3 = 510 used bytes are compared. DIB rows are padded to a multiple of four
    // bytes, here 512, and the padding has no defined content.
    for (int32_t y = 0; y < 410; ++y)
        ASSERT_EQ(std::memcmp(ddst.GetScanLine(y), want.GetScanLine(y), 510), 0) << "row " << y;
}

TEST(ResampleBitmapInPlace, ResizesKeepsFormatAndIgnoresNoChange) {
    TRSBitmap b(50, 40, PF::rs24RGB);
    FillPattern(b);
    const auto before = test::UsedRowBytes(b);
    ResampleBitmapInPlace(b, RF::rfLanczos3, 50, 40);
    EXPECT_EQ(test::UsedRowBytes(b), before);
    // A side of 0 leaves the bitmap alone; it does not mean "keep this side" as it does in
    // ResampleTargetSize.
    ResampleBitmapInPlace(b, RF::rfLanczos3, 0, 40);
    EXPECT_EQ(b.Width(), 50);
    // A uniform alpha must come out uniform, so one pixel checked after resizing is enough to show
    // the values survived.
    b.AlphaChannel()->Fill(128.0);
    ResampleBitmapInPlace(b, RF::rfLanczos3, 25, 80);
    EXPECT_EQ(b.Width(), 25);
    EXPECT_EQ(b.Height(), 80);
    EXPECT_EQ(b.PixelFormat(), PF::rs24RGB);
    ASSERT_NE(b.AlphaChannelOpt(), nullptr);
    EXPECT_EQ(b.AlphaChannelOpt()->Width(), 25);
    EXPECT_EQ(b.AlphaChannelOpt()->GetPixels_rs8(10, 40), 128);
}

// ---- update rectangle ------------------------------------------------------------------------

TEST(ResampleFiltered, UpdateRectComputesItsPixelsAndLeavesTheRest) {
    TRSBitmap src(70, 50, PF::rs24RGB);
    FillRandomBytes(src, 21);
    TRSBitmap full(130, 90, PF::rs24RGB);
    ResampleFiltered(&src, &full, nullptr, nullptr, nullptr, nullptr, RF::rfLanczos3);
    const TRect rects[] = {TRect(10, 5, 40, 60), TRect(0, 0, 0, 0), TRect(129, 89, 129, 89),
                           TRect(-5, 80, 500, 200), TRect(0, 0, -1, -1)};
    // Right and Bottom belong to the rectangle: (0, 0, 0, 0) is one pixel and (129, 89, 129, 89)
    // the last one. The fourth rectangle reaches past the target on three sides and has to be
    // clipped. (0, 0, -1, -1) stands for the whole image.
    for (const TRect& r : rects) {
        TRSBitmap part(130, 90, PF::rs24RGB);
        part.Fill(double(0x030201)); // $00BBGGRR: red 1, green 2, blue 3
        // The pixels must equal those of the full run, so target positions count from the image's
        // origin and not from the rectangle's corner.
        ResampleFiltered(&src, &part, nullptr, &r, nullptr, nullptr, RF::rfLanczos3);
        const bool all = r.Left == 0 && r.Top == 0 && r.Right == -1 && r.Bottom == -1;
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 130; ++x) {
                const bool inside = all || (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom);
                const TRGB got = part.GetPixels_rs24RGB(x, y);
                if (inside) {
                    ASSERT_EQ(got, full.GetPixels_rs24RGB(x, y)) << x << "," << y;
                } else {
                    ASSERT_EQ(got, RGB(1, 2, 3)) << x << "," << y;
                }
            }
    }
}

// ---- nearest neighbour ---------------------------------------------------------------------

class StretchNearestFormats : public ::testing::TestWithParam<test::FormatStorage> {};

TEST_P(StretchNearestFormats, CopiesWholePixelsByTheFormula) {
    const auto p = GetParam();
    TRSBitmap src, dst;
    test::MakeBitmap(src, 13, 9, p.pf, p.file);
    test::MakeBitmap(dst, 31, 4, p.pf, p.file);
    FillRandomBytes(src, 13);
    if (p.pf == PF::rs8p)
        for (int i = 0; i < 256; ++i)
            src.SetPalette(i, RGB(uint8_t(i), 7, uint8_t(i / 2)));
    StretchNearest(&src, &dst);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 31; ++x) {
            // The ratio is formed first and then multiplied; another order could truncate to a
            // neighbouring pixel. For x = 30: 30 * 13 / 31 = 12.58, so column 12. The minimum
            // guards against rounding past the last column.
            const int32_t sx = std::min<int32_t>(12, int32_t(x * (13.0 / 31.0)));
            const int32_t sy = std::min<int32_t>(8, int32_t(y * (9.0 / 4.0)));
            ASSERT_EQ(test::PixelAt(dst, x, y), test::PixelAt(src, sx, sy)) << x << "," << y;
        }
    if (p.pf == PF::rs8p) {
        // The pixels of a palette image are copied as indices, so the palette has to come along to
        // keep their colours. Entry 200 was set to red 200, green 7, blue 200 / 2 = 100.
        EXPECT_EQ(dst.GetPalette(200), RGB(200, 7, 100));
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, StretchNearestFormats,
                         ::testing::ValuesIn(test::AllFormatsBothStorages()), test::CaseName);

TEST(StretchNearest, MissingOrEmptyBitmapsDoNothing) {
    TRSBitmap src(4, 4, PF::rs24RGB), empty;
    StretchNearest(nullptr, &src);
    StretchNearest(&src, nullptr);
    StretchNearest(&empty, &src);
    StretchNearest(&src, &empty);
    // The calls above pass by returning at all; this also makes sure that an empty target was not
    // given a size.
    EXPECT_TRUE(empty.IsEmpty());
}

// ---- one-channel forms -------------------------------------------------------------------

TEST(ResampleBWBitmap, KernelGivesGreyLevelsAndProjectionKeepsBits) {
    TRSBitmap src(40, 40, PF::rs1g);
    // Vertical stripes two pixels wide: averages of 0 and 255.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            src.SetPixels_rs1g(x, y, (x / 2) & 1);
    TRSBitmap grey(10, 10, PF::rs24RGB);
    ResampleBWBitmap(src, grey, RF::rfNearest);
    ASSERT_EQ(grey.PixelFormat(), PF::rs24RGB);
    // Reducing 40 to 10 gives each target four columns, one full black and white period, hence a
    // mean near 127. The outermost columns are left out because mirroring disturbs the stripes
    // there.
    for (int32_t x = 1; x < 9; ++x) {
        const TRGB c = grey.GetPixels_rs24RGB(x, 5);
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
        EXPECT_NEAR(c.r, 127, 20) << x;
    }
    // Through the dispatcher: the kernel result is rs24RGB, the projection rs1g.
    TRSBitmap d1(10, 10, PF::rs1g);
    // Each target starts in the format the other case ends with, so both checks show the
    // dispatcher changing it.
    ResampleBitmap(src, d1, RF::rfLanczos3);
    EXPECT_EQ(d1.PixelFormat(), PF::rs24RGB);
    TRSBitmap d2(10, 10, PF::rs24RGB);
    ResampleBitmap(src, d2, RF::rfProjectBW);
    EXPECT_EQ(d2.PixelFormat(), PF::rs1g);
}

TEST(ResampleBWBitmap, EqualsTheKernelOnTheExpandedGreyImage) {
    // A width of 33 puts the last pixel of a row alone in a fifth byte, which covers the
    // incomplete end of a one-bit row.
    TRSBitmap src(33, 21, PF::rs1g);
    FillRandomBytes(src, 77);
    TRSBitmap grey(33, 21, PF::rs8g);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 33; ++x)
            grey.SetPixels_rs8(x, y, src.GetPixels_rs1g(x, y) ? 255 : 0);
    TRSBitmap a(14, 50, PF::rs24RGB), b(14, 50, PF::rs8g);
    ResampleBWBitmap(src, a, RF::rfMitchell);
    ResampleGrayBitmap(grey, b, RF::rfMitchell);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 14; ++x) {
            const uint8_t v = b.GetPixels_rs8(x, y);
            ASSERT_EQ(a.GetPixels_rs24RGB(x, y), RGB(v, v, v)) << x << "," << y;
        }
}

TEST(ResampleGray16Bitmap, UniformStaysUniformAndRampStaysOrdered) {
    TRSBitmap src(50, 30, PF::rs16g), dst(23, 61, PF::rs16g);
    // 40000 lies above 32767, so treating the samples as signed 16-bit numbers would show at once.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 50; ++x)
            src.SetPixels_rs16g(x, y, 40000);
    ResampleGray16Bitmap(src, dst, RF::rfLanczos3);
    for (int32_t y = 0; y < 61; ++y)
        for (int32_t x = 0; x < 23; ++x)
            ASSERT_EQ(dst.GetPixels_rs16g(x, y), 40000);
    // The ramp ends at 49 * 1300 = 63700, just inside the 16-bit range.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 50; ++x)
            src.SetPixels_rs16g(x, y, uint16_t(x * 1300));
    // Enlarging with the triangle interpolates linearly between end samples that stay.
    TRSBitmap wide(120, 30, PF::rs16g);
    ResampleGray16Bitmap(src, wide, RF::rfTriangle);
    EXPECT_EQ(wide.GetPixels_rs16g(0, 7), 0);
    EXPECT_EQ(wide.GetPixels_rs16g(119, 7), 49 * 1300);
    for (int32_t x = 1; x < 120; ++x) {
        // 120 targets over 50 samples lie 49 / 119 of a sample apart. The tolerance of 1 covers
        // the truncation of weights and result.
        const double exact = x * 49.0 / 119.0 * 1300.0;
        EXPECT_NEAR(wide.GetPixels_rs16g(x, 7), exact, 1.0) << x;
    }
    ResampleGray16Bitmap(src, dst, RF::rfTriangle);
    for (int32_t x = 1; x < 23; ++x)
        EXPECT_GT(dst.GetPixels_rs16g(x, 7), dst.GetPixels_rs16g(x - 1, 7));
    // Through ResampleFiltered, both rs16g: the grey form, the format kept.
    TRSBitmap d2(23, 61, PF::rs16g);
    ResampleFiltered(&src, &d2, nullptr, nullptr, nullptr, nullptr, RF::rfTriangle);
    EXPECT_EQ(d2.PixelFormat(), PF::rs16g);
    EXPECT_EQ(test::UsedRowBytes(d2), test::UsedRowBytes(dst));
}

// ---- against ImageMagick -------------------------------------------------------------------

struct MagickCase {
    // filter is paired with the name ImageMagick's -filter option knows the same kernel by. Two of
    // the filters are compared with "Lanczos".
    RF filter;
    const char* name;
};

TEST(ResampleMagick, FilteredResamplersMatchImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    const std::string convert = test::FindTool("convert");
    const std::string photo = std::string(RS_TEST_DATA) + "/pnm/testorig.ppm";
    TRSBitmap src;
    ASSERT_TRUE(test::ReadPPM(photo, src));
    test::TempDir tmp;
    const MagickCase cases[] = {{RF::rfTriangle, "Triangle"}, {RF::rfHermite, "Hermite"},
                                {RF::rfBell, "Quadratic"},    {RF::rfBSpline, "Spline"},
                                {RF::rfLanczos3, "Lanczos"},  {RF::rfMitchell, "Mitchell"},
                                {RF::rfWICCubic, "Catrom"},   {RF::rfWICCubicHQ, "Lanczos"}};
    struct Size {
        int32_t w, h;
    };
    for (const Size s : {Size{76, 50}, Size{454, 298}}) {
        for (const auto& c : cases) {
            // The exclamation mark makes ImageMagick use exactly this size; without it the aspect
            // ratio would be kept and the images might differ in size.
            const std::string geo = std::to_string(s.w) + "x" + std::to_string(s.h) + "!";
            const std::string out = tmp.File(std::string(c.name) + geo + ".ppm");
            // "Lanczos" occurs twice in the table, so the second case with the same size reuses
            // the picture already made.
            if (!std::filesystem::exists(out)) {
                ASSERT_EQ(test::RunTool({convert, photo, "-filter", c.name, "-resize", geo, out}), 0)
                    << c.name;
            }
            TRSBitmap want, got(s.w, s.h, PF::rs24RGB);
            ASSERT_TRUE(test::ReadPPM(out, want));
            ResampleBitmap(src, got, c.filter);
            const double p = test::Psnr(got, want);
            RecordProperty(std::string(c.name) + "_" + geo, std::to_string(p));
            std::printf("%-10s %4dx%-4d PSNR %.2f dB\n", c.name, s.w, s.h, p);
            // With a peak of 255, 38 dB means a mean squared error of about 10, or roughly 3
            // levels per sample. Exact equality cannot be expected from two implementations that
            // round differently.
            EXPECT_GE(p, 38.0) << c.name << " " << geo;
        }
    }
}

} // namespace resample_test
} // namespace rs

namespace rs {
namespace resample_test {

// Resampling in place keeps what the image is, not only its pixels: an alpha channel stays
// an alpha channel and a top-down image keeps its row order (and the alpha channel of the
// image follows, still marked as one).
TEST(ResampleBitmapInPlace, KeepsAlphaMarkAndOrigin) {
    for (const auto origin : {TRSBitmapOrigin::rsboTOPLEFT, TRSBitmapOrigin::rsboBOTTOMLEFT}) {
        TRSBitmap b;
        // Set before Allocate, so the rows are laid out in this order from the start and
        // FillPattern writes into the final layout.
        b.SetOrigin(origin);
        ASSERT_TRUE(b.Allocate(30, 20, PF::rs24RGB));
        FillPattern(b);
        b.AlphaChannel()->Fill(200.0);
        ResampleBitmapInPlace(b, RF::rfTriangle, 15, 40);
        EXPECT_EQ(b.Origin(), origin);
        EXPECT_FALSE(b.IsAlpha());
        ASSERT_NE(b.AlphaChannelOpt(), nullptr);
        EXPECT_TRUE(b.AlphaChannelOpt()->IsAlpha());

        // The alpha channel is now resampled on its own, through the object the image holds.
        // Afterwards it is 7 x 9 while b is 15 x 40, so b must not be used as a picture with alpha
        // from here on.
        TRSBitmap& a = *b.AlphaChannel();
        ResampleBitmapInPlace(a, RF::rfTriangle, 7, 9);
        EXPECT_TRUE(a.IsAlpha());
        EXPECT_EQ(a.Width(), 7);
        // The fill was uniform, so 200 must have survived both resamplings exactly.
        EXPECT_EQ(a.GetPixels_rs8(3, 4), 200);
    }
}

} // namespace resample_test
} // namespace rs
