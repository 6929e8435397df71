// The fixed-point Gaussian blur: kernel values, a plain reference of the row-then-column
// arithmetic on random images in every storage and band count, the rectangle form, the
// progress reports and an ImageMagick comparison as a sanity figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "required_tool.h"
#include "rsblur.h"
#include "rsblur_p.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace blur_test {

using PF = TRSPixelFormat;

// Band settings, restored afterwards.
class BandScope {
  public:
    BandScope()
        : fThreads(GetGlobalSettings()->ImageProcMaxThreads()),
          fMinSize(GetGlobalSettings()->ImageProcThreadsMinSize()) {}
    ~BandScope() {
        GetGlobalSettings()->SetImageProcMaxThreads(fThreads);
        GetGlobalSettings()->SetImageProcThreadsMinSize(fMinSize);
    }
    // Every image of at least one pixel is split into (up to) Bands bands.
    static void Use(int32_t Bands) {
        GetGlobalSettings()->SetImageProcMaxThreads(Bands);
        GetGlobalSettings()->SetImageProcThreadsMinSize(1);
    }

  private:
    int32_t fThreads;
    int64_t fMinSize;
};

// Switches the vector loops on or off for a scope.
class SimdScope {
  public:
    explicit SimdScope(bool Enabled) { SetBlurSimdEnabled(Enabled); }
    ~SimdScope() { SetBlurSimdEnabled(true); }
};

TEST(BlurSimd, SwitchesToThePlainLoops) {
    {
        SimdScope off(false);
        EXPECT_FALSE(BlurSimdEnabled());
    }
    std::printf("vector loops %s on this processor\n", BlurSimdEnabled() ? "available" : "not available");
}

// ---- the reference: the formula written out as plainly as possible ----------------------

struct RefKernel {
    std::vector<int64_t> w; // 201 weights
    int32_t r = 1;
};

RefKernel MakeRefKernel(double sigma) {
    RefKernel k;
    std::vector<double> s(201);
    double sum = 0;
    for (int i = 0; i <= 200; ++i) {
        s[i] = std::exp(-std::pow((i - 100) / sigma, 2) / 2);
        sum += s[i];
    }
    for (int i = 0; i <= 200; ++i)
        k.w.push_back(static_cast<int64_t>(std::nearbyint(s[i] * 65536 / sum))); // ties to even
    k.r = 100;
    while (k.r > 1 && k.w[100 + k.r] == 0 && k.w[100 - k.r] == 0)
        --k.r;
    return k;
}

// One line of samples convolved with edge replication.
std::vector<uint8_t> RefLine(const std::vector<uint8_t>& p, const RefKernel& k) {
    const int n = static_cast<int>(p.size());
    std::vector<uint8_t> out(p.size());
    for (int x = 0; x < n; ++x) {
        int64_t acc = 0;
        for (int t = -k.r; t <= k.r; ++t)
            acc += k.w[100 + t] * p[std::min(std::max(x + t, 0), n - 1)];
        out[x] = static_cast<uint8_t>((acc + 32768) >> 16);
    }
    return out;
}

// An image as planes: v[c][y][x].
using Planes = std::vector<std::vector<std::vector<uint8_t>>>;

Planes ReadPlanes(TRSBitmap& b, int32_t C, int32_t x0 = 0, int32_t y0 = 0, int32_t w = -1, int32_t h = -1) {
    if (w < 0)
        w = b.Width();
    if (h < 0)
        h = b.Height();
    Planes p(C, std::vector<std::vector<uint8_t>>(h, std::vector<uint8_t>(w)));
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y0 + y));
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < C; ++c)
                p[c][y][x] = row[(x0 + x) * C + c];
    }
    return p;
}

// Rows, then columns of the rows' output, each channel apart.
Planes RefBlur(Planes p, double sigma) {
    const RefKernel k = MakeRefKernel(sigma);
    for (auto& plane : p) {
        for (auto& row : plane)
            row = RefLine(row, k);
        const size_t h = plane.size(), w = h ? plane[0].size() : 0;
        for (size_t x = 0; x < w; ++x) {
            std::vector<uint8_t> col(h);
            for (size_t y = 0; y < h; ++y)
                col[y] = plane[y][x];
            col = RefLine(col, k);
            for (size_t y = 0; y < h; ++y)
                plane[y][x] = col[y];
        }
    }
    return p;
}

// The first pixel where two plane sets differ, for the failure message.
std::string FirstDifference(const Planes& a, const Planes& b) {
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t y = 0; y < a[c].size(); ++y)
            for (size_t x = 0; x < a[c][y].size(); ++x)
                if (a[c][y][x] != b[c][y][x])
                    return "channel " + std::to_string(c) + " at (" + std::to_string(x) + ", " +
                           std::to_string(y) + "): " + std::to_string(a[c][y][x]) + " vs " +
                           std::to_string(b[c][y][x]);
    return "none";
}

// ---- the kernel ---------------------------------------------------------------------------

struct KernelCase {
    double sigma;
    int32_t radius;
    std::vector<int32_t> centre; // w[100], w[101], ...
};

TEST(GaussianKernel, WeightsAndEffectiveRadius) {
    // Values worked out apart (double samples, sum in index order, ties to even).
    const KernelCase cases[] = {
        {0.3, 1, {65033, 251}},
        {0.5, 2, {51549, 6976, 17}},
        {1.0, 4, {26145, 15858, 3538, 290, 9}},
        {2.5, 11, {10458, 9654, 7594, 5090, 2908, 1415, 587}},
        {3.0, 13, {8715, 8244, 6978, 5286, 3583, 2173, 1179}},
        {10.0, 41, {2615, 2601, 2563, 2499, 2413, 2307, 2184}},
        {40.0, 100, {662, 661, 661, 660, 658, 656, 654}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        const TRSGaussianKernel k = GaussianKernel(c.sigma);
        EXPECT_EQ(k.Radius, c.radius);
        for (size_t t = 0; t < c.centre.size(); ++t) {
            EXPECT_EQ(k.Weight(static_cast<int32_t>(t)), c.centre[t]) << "tap " << t;
            EXPECT_EQ(k.Weight(-static_cast<int32_t>(t)), c.centre[t]) << "tap -" << t;
        }
        // Beyond the radius nothing; inside nothing is 0; the sum is about 65536.
        int64_t sum = 0;
        for (int32_t t = -100; t <= 100; ++t) {
            if (std::abs(t) > k.Radius)
                EXPECT_EQ(k.Weight(t), 0) << t;
            else
                EXPECT_GT(k.Weight(t), 0) << t;
            sum += k.Weight(t);
        }
        EXPECT_NEAR(static_cast<double>(sum), 65536.0, 101.0);
        // The independent reference agrees on every weight.
        const RefKernel ref = MakeRefKernel(c.sigma);
        for (int i = 0; i <= 200; ++i)
            EXPECT_EQ(k.Weights[i], ref.w[i]) << i;
    }
}

TEST(GaussianKernel, DegenerateSigmas) {
    for (double s : {0.0, -1.0, std::nan("")}) {
        const TRSGaussianKernel k = GaussianKernel(s);
        EXPECT_EQ(k.Radius, 1);
        EXPECT_EQ(k.Weight(0), 65536);
        EXPECT_EQ(k.Weight(1), 0);
        EXPECT_EQ(k.Weight(-1), 0);
    }
    // Infinite: every tap equal, the whole width used.
    const TRSGaussianKernel k = GaussianKernel(INFINITY);
    EXPECT_EQ(k.Radius, 100);
    EXPECT_EQ(k.Weight(-100), 326);
    EXPECT_EQ(k.Weight(100), 326);
    // A tiny sigma keeps one tap each side (of weight 0): still the identity.
    const TRSGaussianKernel t = GaussianKernel(1e-9);
    EXPECT_EQ(t.Radius, 1);
    EXPECT_EQ(t.Weight(0), 65536);
}

// ---- BlurBitmap against the reference ----------------------------------------------------

struct BlurCase {
    PF pf;
    int32_t w, h;
    double sigma;
    bool file;
    int32_t bands;
};

void PrintTo(const BlurCase& c, std::ostream* os) {
    *os << test::FormatName(c.pf) << " " << c.w << "x" << c.h << " sigma " << c.sigma
        << (c.file ? " file" : " memory") << " bands " << c.bands;
}

std::string BlurCaseName(const ::testing::TestParamInfo<BlurCase>& i) {
    const BlurCase& c = i.param;
    std::string s = test::FormatName(c.pf) + "_" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_s" +
                    std::to_string(static_cast<int>(c.sigma * 10)) + (c.file ? "_File" : "_Memory") + "_b" +
                    std::to_string(c.bands);
    return s;
}

class BlurBitmapReference : public ::testing::TestWithParam<BlurCase> {};

TEST_P(BlurBitmapReference, EqualsThePlainFormulaExactly) {
    const BlurCase c = GetParam();
    BandScope scope;
    BandScope::Use(c.bands);
    // The vector build (when the processor has one) and the plain loops.
    for (bool simd : {true, false}) {
        SimdScope simdScope(simd);
        SCOPED_TRACE(BlurSimdEnabled() ? "vector loops" : "plain loops");
        std::mt19937 rng(static_cast<uint32_t>(c.w * 131 + c.h * 7 + c.sigma * 1000));
        TRSBitmap b;
        test::MakeBitmap(b, c.w, c.h, c.pf, c.file);
        test::FillRandom(b, rng);
        const int32_t C = c.pf == PF::rs24RGB ? 3 : 1;
        const Planes want = RefBlur(ReadPlanes(b, C), c.sigma);
        BlurBitmap(b, nullptr, nullptr, c.sigma);
        const Planes got = ReadPlanes(b, C);
        EXPECT_TRUE(got == want) << "first difference: " << FirstDifference(got, want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlurBitmapReference,
    ::testing::Values(
        // Formats, several sigmas, band counts that split unevenly.
        BlurCase{PF::rs8g, 97, 61, 0.3, false, 1}, BlurCase{PF::rs8g, 97, 61, 1.0, false, 3},
        BlurCase{PF::rs8g, 97, 61, 2.5, false, 8}, BlurCase{PF::rs8g, 300, 7, 7.3, false, 4},
        BlurCase{PF::rs24RGB, 83, 59, 0.7, false, 1}, BlurCase{PF::rs24RGB, 83, 59, 3.0, false, 3},
        BlurCase{PF::rs24RGB, 401, 23, 3.0, false, 8}, BlurCase{PF::rs24RGB, 50, 40, 40.0, false, 2},
        // Lines wider than one strip and one accumulator chunk, in bands.
        BlurCase{PF::rs24RGB, 700, 37, 1.6, false, 5}, BlurCase{PF::rs8g, 1500, 9, 2.0, false, 3},
        // Images smaller than the kernel, one pixel wide or high.
        BlurCase{PF::rs8g, 1, 50, 2.0, false, 1}, BlurCase{PF::rs8g, 50, 1, 2.0, false, 4},
        BlurCase{PF::rs24RGB, 1, 1, 5.0, false, 1}, BlurCase{PF::rs24RGB, 3, 2, 10.0, false, 2},
        // File storage: rows read one at a time, on the calling thread.
        BlurCase{PF::rs8g, 77, 45, 2.0, true, 8}, BlurCase{PF::rs24RGB, 2000, 12, 3.0, true, 4}),
    BlurCaseName);

TEST(BlurBitmap, BandCountDoesNotChangeTheResult) {
    BandScope scope;
    std::mt19937 rng(7);
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(333, 211, PF::rs24RGB));
    test::FillRandom(src, rng);
    std::vector<uint8_t> first;
    for (int32_t bands : {1, 2, 3, 7, 8}) {
        BandScope::Use(bands);
        TRSBitmap b;
        b.Assign(&src);
        BlurBitmap(b, nullptr, nullptr, 4.2);
        if (first.empty())
            first = test::UsedRowBytes(b);
        else
            EXPECT_TRUE(test::UsedRowBytes(b) == first) << bands << " bands";
    }
}

TEST(Blur, OtherFormatsAreLeftAlone) {
    // Each routine with the formats it takes; every other format must come out unchanged.
    struct Routine {
        const char* name;
        std::vector<PF> takes;
        void (*run)(TRSBitmap&);
    };
    const Routine routines[] = {
        {"BlurBitmap", {PF::rs8g, PF::rs24RGB}, [](TRSBitmap& b) { BlurBitmap(b, nullptr, nullptr, 2.0); }},
        {"BlurGrayRect", {PF::rs8g}, [](TRSBitmap& b) { BlurGrayRect(b, 0, 0, 19, 9, 3.0); }},
    };
    std::mt19937 rng(11);
    for (const auto& r : routines)
        for (PF pf : test::kAllFormats) {
            if (std::find(r.takes.begin(), r.takes.end(), pf) != r.takes.end())
                continue;
            SCOPED_TRACE(std::string(r.name) + " " + test::FormatName(pf));
            TRSBitmap b;
            ASSERT_TRUE(b.Allocate(20, 10, pf));
            test::FillRandom(b, rng);
            const auto before = test::UsedRowBytes(b);
            r.run(b);
            EXPECT_TRUE(test::UsedRowBytes(b) == before);
        }
}

TEST(BlurBitmap, LeavesDegenerateCallsAlone) {
    std::mt19937 rng(11);
    // Sigma not above 0 (or not a number) on the formats it does take; no progress either.
    for (PF pf : {PF::rs8g, PF::rs24RGB})
        for (double s : {0.0, -3.0, std::nan("")}) {
            TRSBitmap b;
            ASSERT_TRUE(b.Allocate(20, 10, pf));
            test::FillRandom(b, rng);
            const auto before = test::UsedRowBytes(b);
            int32_t calls = 0;
            BlurBitmap(
                b, nullptr, [&](TObject*, int32_t) { ++calls; }, s);
            EXPECT_TRUE(test::UsedRowBytes(b) == before) << s;
            EXPECT_EQ(calls, 0);
        }
    // An empty bitmap.
    TRSBitmap empty;
    BlurBitmap(empty, nullptr, nullptr, 2.0);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(BlurBitmap, SmallSigmaStillBlursOneTap) {
    // Sigma 0.3 keeps a radius of one tap: a lone bright pixel leaks a little to its
    // neighbours (251/65536 of 255 rounds to 1), not further.
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(5, 5, PF::rs8g));
    static_cast<uint8_t*>(b.GetScanLine(2))[2] = 255;
    BlurBitmap(b, nullptr, nullptr, 0.3);
    const auto* r1 = static_cast<const uint8_t*>(b.GetScanLine(1));
    const auto* r2 = static_cast<const uint8_t*>(b.GetScanLine(2));
    EXPECT_EQ(r2[2], 251); // rows: (65033 * 255 + 32768) >> 16 = 253; columns: of 253
    EXPECT_EQ(r2[1], 1);
    EXPECT_EQ(r2[3], 1);
    EXPECT_EQ(r1[2], 1);
    EXPECT_EQ(r2[0], 0);
    EXPECT_EQ(r1[1], 0); // 1 * 251 / 65536 rounds to 0
}

TEST(BlurBitmap, UniformImagesStayUniform) {
    // Edge replication: a flat image (one pixel wide or not) is a fixed point. The weights
    // add up to 65536 give or take a few units, far too little to move a level. White gives
    // the largest sums there are, which the vector loop's narrowing packs must keep at 255.
    // Both loops.
    for (bool simd : {true, false}) {
        SimdScope simdScope(simd);
        for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{1, 40}, {40, 1}, {30, 20}})
            for (double s : {0.6, 2.5, 9.0})
                for (uint32_t colour : {0x3C8AC8u, 0xFFFFFFu}) {
                    TRSBitmap b;
                    ASSERT_TRUE(b.Allocate(w, h, TColor(colour), 255));
                    BlurBitmap(b, nullptr, nullptr, s);
                    for (int32_t y = 0; y < h; ++y)
                        for (int32_t x = 0; x < w; ++x) {
                            const TRGB p = b.GetPixels_rs24RGB(x, y);
                            ASSERT_EQ(p.r, colour & 0xFF)
                                << w << "x" << h << " sigma " << s << " simd " << simd;
                            ASSERT_EQ(p.g, (colour >> 8) & 0xFF);
                            ASSERT_EQ(p.b, colour >> 16);
                        }
                }
    }
}

TEST(BlurBitmap, AlphaChannelIsNotTouched) {
    std::mt19937 rng(5);
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(30, 20, PF::rs24RGB));
    test::FillRandom(b, rng);
    TRSBitmap* a = b.AlphaChannel();
    ASSERT_NE(a, nullptr);
    test::FillRandom(*a, rng);
    const auto before = test::UsedRowBytes(*a);
    BlurBitmap(b, nullptr, nullptr, 2.0);
    EXPECT_TRUE(test::UsedRowBytes(*b.AlphaChannel()) == before);
}

// ---- progress -----------------------------------------------------------------------------

TEST(BlurBitmap, ProgressWithOneBandReportsEveryRowThenEveryColumn) {
    BandScope scope;
    BandScope::Use(1);
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{130, 70}, {7, 300}, {1, 1}}) {
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(w, h, PF::rs24RGB));
        std::vector<int32_t> got;
        TObject sender;
        BlurBitmap(
            b, &sender,
            [&](TObject* s, int32_t p) {
                EXPECT_EQ(s, &sender);
                got.push_back(p);
            },
            1.5);
        std::vector<int32_t> want;
        const double scale = 100.0 / (w + h);
        for (int32_t y = 0; y < h; ++y)
            want.push_back(static_cast<int32_t>(std::trunc(y * scale)));
        for (int32_t x = 0; x < w; ++x)
            want.push_back(static_cast<int32_t>(std::trunc((x + h) * scale)));
        EXPECT_EQ(got, want) << w << "x" << h;
    }
}

TEST(BlurBitmap, ProgressWithBandsRisesToTheLastValueOnTheCallingThread) {
    BandScope scope;
    BandScope::Use(4);
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(400, 300, PF::rs8g));
    std::vector<int32_t> got;
    const auto caller = std::this_thread::get_id();
    BlurBitmap(
        b, nullptr,
        [&](TObject*, int32_t p) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            got.push_back(p);
        },
        2.0);
    ASSERT_GE(got.size(), 4u);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(got.back(), static_cast<int32_t>(std::trunc((399 + 300) * 100.0 / 700)));
    // The row pass ends with its last row's value before the columns begin.
    EXPECT_NE(std::find(got.begin(), got.end(), static_cast<int32_t>(std::trunc(299 * 100.0 / 700))),
              got.end());
}

// ---- BlurGrayRect -------------------------------------------------------------------------

struct RectCase {
    int32_t x1, y1, x2, y2;     // as passed
    int32_t cx1, cy1, cx2, cy2; // after clamping (inclusive); cx2 < cx1 means nothing
    double radius;
};

TEST(BlurGrayRect, BlursOnlyTheClampedRectangle) {
    const int32_t W = 60, H = 40;
    const RectCase cases[] = {
        {10, 5, 40, 30, 10, 5, 40, 30, 2.0},           // inside
        {0, 0, W - 1, H - 1, 0, 0, W - 1, H - 1, 2.5}, // the whole bitmap
        {-20, -3, 25, 100, 0, 0, 25, H - 1, 1.0},      // clamped on three sides
        {50, 30, 500, 500, 50, 30, W - 1, H - 1, 3.3}, // clamped at the far corner
        {7, 7, 7, 20, 7, 7, 7, 20, 4.0},               // one column
        {3, 9, 44, 9, 3, 9, 44, 9, 4.0},               // one row
        {-10, 5, -2, 20, 0, 0, -1, -1, 2.0},           // wholly left of the bitmap
        {10, H, 20, H + 5, 0, 0, -1, -1, 2.0},         // wholly below
        {30, 20, 10, 5, 0, 0, -1, -1, 2.0},            // corners the wrong way round
        {10, 5, 40, 30, 0, 0, -1, -1, 0.99},           // radius below 1
        {10, 5, 40, 30, 0, 0, -1, -1, std::nan("")},   // no radius
    };
    for (int32_t bands : {1, 3}) {
        BandScope scope;
        BandScope::Use(bands);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " r "
                                              << c.radius << " bands " << bands);
            std::mt19937 rng(static_cast<uint32_t>(c.x1 * 31 + c.y2));
            TRSBitmap b;
            ASSERT_TRUE(b.Allocate(W, H, PF::rs8g));
            test::FillRandom(b, rng);
            Planes want = ReadPlanes(b, 1);
            if (c.cx2 >= c.cx1) {
                TRSBitmap copy;
                copy.Assign(&b);
                const Planes part = RefBlur(
                    ReadPlanes(copy, 1, c.cx1, c.cy1, c.cx2 - c.cx1 + 1, c.cy2 - c.cy1 + 1), c.radius);
                for (int32_t y = c.cy1; y <= c.cy2; ++y)
                    for (int32_t x = c.cx1; x <= c.cx2; ++x)
                        want[0][y][x] = part[0][y - c.cy1][x - c.cx1];
            }
            BlurGrayRect(b, c.x1, c.y1, c.x2, c.y2, c.radius);
            const Planes got = ReadPlanes(b, 1);
            EXPECT_TRUE(got == want) << "first difference: " << FirstDifference(got, want);
        }
    }
}

TEST(BlurGrayRect, EmptyBitmap) {
    TRSBitmap empty;
    BlurGrayRect(empty, 0, 0, 10, 10, 3.0);
    EXPECT_TRUE(empty.IsEmpty());
}

// ---- ImageMagick, as a sanity figure -----------------------------------------------------

TEST(BlurMagick, CloseToImageMagickGaussianBlur) {
    RS_REQUIRE_TOOLS("convert");
    const std::string convert = test::FindTool("convert");
    const std::string photo = std::string(RS_TEST_DATA) + "/pnm/testorig.ppm";
    TRSBitmap src;
    ASSERT_TRUE(test::ReadPPM(photo, src));
    test::TempDir tmp;
    for (double sigma : {1.0, 2.5, 6.0}) {
        char arg[32];
        std::snprintf(arg, sizeof arg, "0x%g", sigma);
        const std::string out = tmp.File("blur" + std::to_string(static_cast<int>(sigma * 10)) + ".ppm");
        ASSERT_EQ(test::RunTool({convert, photo, "-depth", "8", "-gaussian-blur", arg, out}), 0);
        TRSBitmap want, got;
        ASSERT_TRUE(test::ReadPPM(out, want));
        got.Assign(&src);
        BlurBitmap(got, nullptr, nullptr, sigma);
        ASSERT_EQ(want.Width(), got.Width());
        ASSERT_EQ(want.Height(), got.Height());
        const double p = test::Psnr(got, want);
        RecordProperty("psnr_sigma_" + std::to_string(sigma), std::to_string(p));
        std::printf("sigma %.1f: PSNR against ImageMagick %.2f dB\n", sigma, p);
        // The same sampled Gaussian and edge replication; we round to 8 bits between the
        // passes. A loose bound: only a gross fault falls below it.
        EXPECT_GE(p, 40.0) << sigma;
    }
}

} // namespace blur_test
} // namespace rs
