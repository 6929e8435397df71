// Automatic enhancement: the recursive Gaussians and the Triggs-Sdika boundary matrix against
// their definitions, the three enhancements' rules, identities and limits, refused arguments
// (nothing changes, no undo entry), selection, undo and abort through the component, one band
// against eight, and a real photo carried through saved PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "proc_test_util.h"
#include "rastrumio.h"
#include "rsblend.h"
#include "rscodecs_register.h"
#include "rscolour2.h"
#include "rsenhance.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "temp_dir.h"

namespace rs::enhance_test {
namespace enhance_test {

using test::Bytes;
using test::MakeImage;
using test::Px;
using enum TRSPixelFormat;
using Bd = TRSRecursiveBoundary;

using test::Rgb;
using test::SetPx;
using test::Solid;
// A smooth colourful picture with some noise (random bytes alone have no structure to adapt).
std::unique_ptr<TRSBitmap> Scene(int32_t W, int32_t H, uint32_t Seed) {
    std::mt19937 rng(Seed);
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const double u = double(x) / W, v = double(y) / H;
            const int n = static_cast<int>(rng() % 21) - 10;
            SetPx(
                *b, x, y,
                Rgb(static_cast<uint8_t>(std::clamp(60 + 120 * u + n, 0.0, 255.0)),
                    static_cast<uint8_t>(std::clamp(90 + 80 * v * u + n, 0.0, 255.0)),
                    static_cast<uint8_t>(std::clamp(140 - 90 * v + 40 * std::sin(10 * u) + n, 0.0, 255.0))));
        }
    return b;
}

// Grey statistics of an rs24RGB image: mean and standard deviation of (r + g + b) / 3.
std::pair<double, double> GreyStats(TRSBitmap& B) {
    double s = 0, q = 0;
    const double n = double(B.Width()) * B.Height();
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = Px(B, x, y);
            const double g = (c.r + c.g + c.b) / 3.0;
            s += g;
            q += g * g;
        }
    return {s / n, std::sqrt(std::max(0.0, q / n - (s / n) * (s / n)))};
}

using test::TBands;

// ---------------------------------------------------------------------------
// Recursive Gaussians and the boundary matrix.

// The boundary matrix from its definition: the causal state's distance from its steady state
// (unit vector e_k) decays on its own past the end of the line; the anticausal filter, run
// back from far beyond (where both have settled), reaches the state whose distance from its
// steady state is column k of M.
std::array<long double, 9> MatrixByDefinition(double b1, double b2, double b3) {
    std::array<long double, 9> M{};
    const int L = 20000;
    for (int k = 0; k < 3; ++k) {
        std::vector<long double> y(L + 3, 0); // y[j] is sample N - 3 + j
        y[2 - k] = 1;                         // e_0: y[N-1], e_1: y[N-2], e_2: y[N-3]
        for (int j = 3; j < L + 3; ++j)
            y[j] = b1 * y[j - 1] + b2 * y[j - 2] + b3 * y[j - 3];
        std::vector<long double> z(L + 6, 0);
        for (int j = L + 2; j >= 0; --j)
            z[j] = y[j] + b1 * z[j + 1] + b2 * z[j + 2] + b3 * z[j + 3];
        for (int r = 0; r < 3; ++r)
            M[r * 3 + k] = z[2 + r]; // z[N-1], z[N], z[N+1]
    }
    return M;
}

TEST(RecursiveGaussian, BoundaryMatrixMatchesItsDefinition) {
    for (double sigma : {0.5, 1.5, 3.0, 6.0, 12.0}) {
        const TRSRecursiveGaussian g = YoungVanVlietVanGinkelGaussian(sigma);
        const auto ref = MatrixByDefinition(g.b1, g.b2, g.b3);
        long double big = 0;
        for (long double v : ref)
            big = std::max(big, std::fabs(v));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(g.M[i] / big, double(ref[i] / big), 1e-9) << "sigma " << sigma << " entry " << i;
    }
}

TEST(RecursiveGaussian, TellingValuesAtSigmaThree) {
    // Coefficients of the 2002 form at sigma 3 (q = 2.4831) and the boundary matrix for them.
    const TRSRecursiveGaussian g = YoungVanVlietVanGinkelGaussian(3.0);
    EXPECT_NEAR(g.b1, 1.692882027161298, 1e-12);
    EXPECT_NEAR(g.b2, -1.0105484628376882, 1e-12);
    EXPECT_NEAR(g.b3, 0.21476033568636302, 1e-12);
    EXPECT_NEAR(g.B, 0.10290609999002678, 1e-12);
    EXPECT_NEAR(g.B, 1 - g.b1 - g.b2 - g.b3, 1e-12); // unit gain at zero frequency
    const double M3[9] = {12.937183125248334, -9.974165021306721,  2.561437884679036,
                          11.926959773520618, -10.512212635990345, 2.7783937908142833,
                          9.67872320327849,   -9.274377074643917,  2.561437884679036};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(g.M[i], M3[i], 1e-9) << i;
    // M[2] and M[8] are equal for every filter; at sigma 1.5 the first row is telling too.
    const TRSRecursiveGaussian h = YoungVanVlietVanGinkelGaussian(1.5);
    EXPECT_NEAR(h.M[0], 2.1034121058573527, 1e-12);
    EXPECT_NEAR(h.M[1], -0.40705260594608933, 1e-12);
    EXPECT_NEAR(h.M[2], h.M[8], 1e-15);
}

// A line with Triggs-Sdika ends filters like the same line continued by its end values for
// ever (here: thousands of samples each side, filtered plainly from zero history).
TEST(RecursiveGaussian, TriggsSdikaEndsEqualAnEndlessContinuation) {
    std::mt19937 rng(3);
    for (double sigma : {0.8, 1.5, 3.0, 8.0})
        for (int32_t N : {1, 2, 3, 7, 60}) {
            std::vector<float> x(N);
            for (float& v : x)
                v = static_cast<float>(rng() % 1000) / 10.0f;
            const TRSRecursiveGaussian g = YoungVanVlietVanGinkelGaussian(sigma);
            const int P = 4000;
            std::vector<long double> ext(P + N + P);
            for (int i = 0; i < P + N + P; ++i)
                ext[i] = x[std::clamp(i - P, 0, N - 1)];
            std::vector<long double> y(ext.size()), z(ext.size() + 3, 0);
            for (size_t i = 0; i < ext.size(); ++i)
                y[i] = ext[i] + g.b1 * (i >= 1 ? y[i - 1] : 0) + g.b2 * (i >= 2 ? y[i - 2] : 0) +
                       g.b3 * (i >= 3 ? y[i - 3] : 0);
            for (size_t i = ext.size(); i-- > 0;)
                z[i] = g.B * g.B * y[i] + g.b1 * z[i + 1] + g.b2 * z[i + 2] + g.b3 * z[i + 3];
            std::vector<float> out(N);
            RecursiveGaussianLine(g, Bd::rsrbTriggsSdika, x.data(), out.data(), N, 0.25);
            for (int32_t i = 0; i < N; ++i)
                ASSERT_NEAR(out[i], double(z[P + i]) + 0.25, 2e-3)
                    << "sigma " << sigma << " N " << N << " i " << i;
        }
}

// Both forms approximate the Gaussian: an impulse spreads with unit sum, centred, with the
// requested variance; a constant line stays constant.
TEST(RecursiveGaussian, ImpulseResponseIsTheRequestedGaussian) {
    const struct {
        Bd boundary;
        double sigma;
    } cases[] = {{Bd::rsrbMirror, 2.0},      {Bd::rsrbMirror, 3.0},      {Bd::rsrbMirror, 20.0},
                 {Bd::rsrbTriggsSdika, 1.5}, {Bd::rsrbTriggsSdika, 3.0}, {Bd::rsrbTriggsSdika, 20.0}};
    for (const auto& c : cases) {
        const TRSRecursiveGaussian g = c.boundary == Bd::rsrbMirror ? YoungVanVlietGaussian(c.sigma)
                                                                    : YoungVanVlietVanGinkelGaussian(c.sigma);
        const int32_t N = 601, mid = 300;
        std::vector<float> x(N, 0.0f), out(N);
        x[mid] = 1;
        RecursiveGaussianLine(g, c.boundary, x.data(), out.data(), N);
        double s = 0, m = 0, v = 0;
        for (int32_t i = 0; i < N; ++i) {
            s += out[i];
            m += out[i] * (i - mid);
        }
        for (int32_t i = 0; i < N; ++i)
            v += out[i] * (i - mid - m / s) * (i - mid - m / s);
        EXPECT_NEAR(s, 1.0, 1e-4) << c.sigma;
        EXPECT_NEAR(m / s, 0.0, 1e-3) << c.sigma;
        // Both designs spread a little wider than Sigma (by 8 to 14 per cent here).
        EXPECT_GE(std::sqrt(v / s), c.sigma) << c.sigma;
        EXPECT_LE(std::sqrt(v / s), 1.16 * c.sigma) << c.sigma;
        if (c.sigma == 3.0) { // worked out apart, on an endless line
            EXPECT_NEAR(std::sqrt(v / s), c.boundary == Bd::rsrbMirror ? 3.299516 : 3.282207, 1e-4);
        }

        std::vector<float> flat(200, 42.0f);
        RecursiveGaussianLine(g, c.boundary, flat.data(), flat.data(), 200);
        for (float f : flat)
            ASSERT_NEAR(f, 42.0, 1e-3) << c.sigma;
    }
}

// A plane is its rows then its columns: the same as filtering each line on its own, whatever
// the grouping of lines and the number of bands.
TEST(RecursiveGaussian, PlaneIsRowsThenColumnsInAnyBands) {
    const int32_t W = 37, H = 29;
    std::mt19937 rng(9);
    std::vector<float> src(W * H);
    for (float& v : src)
        v = static_cast<float>(rng() % 256);
    for (Bd bd : {Bd::rsrbMirror, Bd::rsrbTriggsSdika}) {
        const TRSRecursiveGaussian g =
            bd == Bd::rsrbMirror ? YoungVanVlietGaussian(4) : YoungVanVlietVanGinkelGaussian(4);
        std::vector<float> ref(W * H), col(H), colOut(H);
        for (int32_t y = 0; y < H; ++y)
            RecursiveGaussianLine(g, bd, &src[y * W], &ref[y * W], W);
        for (int32_t x = 0; x < W; ++x) {
            for (int32_t y = 0; y < H; ++y)
                col[y] = ref[y * W + x];
            RecursiveGaussianLine(g, bd, col.data(), colOut.data(), H, 7.5);
            for (int32_t y = 0; y < H; ++y)
                ref[y * W + x] = colOut[y];
        }
        for (int32_t bands : {1, 8}) {
            TBands b(bands);
            std::vector<float> out(W * H);
            std::vector<int64_t> seen;
            ASSERT_TRUE(
                RecursiveGaussianPlane(g, bd, src.data(), out.data(), W, H, 7.5, [&](int64_t d, int64_t t) {
                    seen.push_back(d * 1000 / t);
                    return true;
                }));
            EXPECT_EQ(out, ref) << bands;
            ASSERT_FALSE(seen.empty());
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
            EXPECT_EQ(seen.back(), 1000);
            // In place gives the same.
            std::vector<float> inPlace = src;
            RecursiveGaussianPlane(g, bd, inPlace.data(), inPlace.data(), W, H, 7.5);
            EXPECT_EQ(inPlace, ref);
        }
    }
}

// ---------------------------------------------------------------------------
// Retinex scales.

TEST(EnhanceRetinex, ScalesFollowTheCurves) {
    const struct {
        int32_t count, curve, high;
        std::vector<float> want; // the entries used: 0 .. count - 1
    } cases[] = {
        {1, 0, 240, {120}},
        {2, 0, 240, {120, 240}},
        {2, 2, 240, {120, 240}}, // curves apply from three scales on
        {3, 2, 240, {2, 82, 162}},
        {4, 0, 102, {3, float(std::pow(100.0, 0.25) + 2), 12, float(std::pow(100.0, 0.75) + 2)}},
        {4, 1, 102, {101, float(102 - std::pow(100.0, 0.25)), 92, float(102 - std::pow(100.0, 0.75))}},
        {4, 7, 240, {120, 240, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<float> s = RetinexScales(c.count, c.curve, c.high);
        ASSERT_EQ(s.size(), size_t(c.count) + 1) << c.count << "/" << c.curve;
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR(s[i], c.want[i], 1e-4 * std::max(1.0f, c.want[i]))
                << c.count << "/" << c.curve << " " << i;
    }
    // No scale, too many, a power curve of a non-positive base, a variance not finite.
    EXPECT_TRUE(RetinexScales(0, 0, 240).empty());
    EXPECT_TRUE(RetinexScales(-3, 2, 240).empty());
    EXPECT_TRUE(RetinexScales(kRetinexMaxScales + 1, 2, 240).empty());
    EXPECT_TRUE(RetinexScales(3, 0, 2).empty());
    EXPECT_TRUE(RetinexScales(3, 1, 1).empty());
    EXPECT_FALSE(RetinexScales(3, 2, 1).empty());
    EXPECT_FALSE(RetinexArgumentsValid(3, 2, std::nan(""), 240));
}

// ---------------------------------------------------------------------------
// Colour equalisation.

// The enhanced small image of the rule, computed plainly (long double), for an image worked
// on at full size.
std::vector<int32_t> EqualizeOracle(TRSBitmap& B, int32_t Slope, int32_t Cut) {
    const int32_t W = B.Width(), H = B.Height();
    const long double k = std::tan(Slope * std::numbers::pi_v<long double> / 180);
    const long double limit = Cut / 100.0L * k * 255;
    std::vector<int32_t> out(size_t(W) * H * 3);
    for (int c = 0; c < 3; ++c) {
        std::vector<long double> R(size_t(W) * H);
        auto val = [&](int32_t x, int32_t y) {
            const TRGB p = Px(B, x, y);
            return c == 0 ? p.b : c == 1 ? p.g : p.r;
        };
        for (int32_t yp = 0; yp < H; ++yp)
            for (int32_t xp = 0; xp < W; ++xp) {
                long double a = 0;
                std::vector<long double> r, d;
                for (int32_t yj = 0; yj < H; ++yj)
                    for (int32_t xj = 0; xj < W; ++xj) {
                        r.push_back(std::clamp(k * (val(xp, yp) - val(xj, yj)), -limit, limit));
                        d.push_back(xp == xj && yp == yj ? 1000000.0L
                                                         : std::sqrt((long double)(xp - xj) * (xp - xj) +
                                                                     (long double)(yp - yj) * (yp - yj)));
                        a = std::max(a, std::fabs(r.back()));
                    }
                long double num = 0, den = 0;
                for (size_t j = 0; j < r.size(); ++j) {
                    num += r[j] / d[j];
                    den += a / d[j];
                }
                R[size_t(yp) * W + xp] = num / (den == 0 ? 1 : den);
            }
        const long double lo = *std::min_element(R.begin(), R.end()),
                          hi = *std::max_element(R.begin(), R.end());
        for (size_t j = 0; j < R.size(); ++j)
            out[j * 3 + c] =
                int32_t(std::clamp<long double>(std::nearbyint(255 / (hi - lo) * (R[j] - lo)), 0, 255));
    }
    return out;
}

TEST(EnhanceEqualize, FullSizeFollowsTheRule) {
    // Distinct values in each channel: every pixel finds exactly itself when carried back.
    const int32_t W = 6, H = 4;
    TRSBitmap img;
    img.Allocate(W, H, rs24RGB);
    std::vector<int32_t> vals(W * H);
    std::iota(vals.begin(), vals.end(), 0);
    std::mt19937 rng(5);
    for (int c = 0; c < 3; ++c) {
        std::shuffle(vals.begin(), vals.end(), rng);
        for (int32_t i = 0; i < W * H; ++i)
            static_cast<uint8_t*>(img.GetScanLine(i / W))[(i % W) * 3 + c] =
                static_cast<uint8_t>(20 + vals[i] * 9);
    }
    for (auto [slope, cut] : {std::pair{45, 100}, std::pair{80, 5}, std::pair{10, 50}}) {
        const auto want = EqualizeOracle(img, slope, cut);
        TRSBitmap work;
        work.Assign(&img);
        // SubsampledSize above the width works at full size (factor 1).
        ASSERT_TRUE(AutoEnhanceEqualizeBitmap(work, 1000, slope, cut, 1));
        for (int32_t i = 0; i < W * H; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(static_cast<const uint8_t*>(work.GetScanLine(i / W))[(i % W) * 3 + c],
                            want[i * 3 + c], 1)
                    << "slope " << slope << " pixel " << i << " channel " << c;
    }
}

TEST(EnhanceEqualize, FlatChannelsStayAndExtremesSpread) {
    // A single colour has nothing to equalise: it stays (it does not turn black).
    auto solid = Solid(40, 30, Rgb(90, 140, 200));
    const auto before = Bytes(*solid);
    ASSERT_TRUE(AutoEnhanceEqualizeBitmap(*solid, 20, 45, 50, 1));
    EXPECT_EQ(Bytes(*solid), before);

    // A flat blue channel stays; the red and green ramps spread to the full range and keep
    // their order.
    auto img = std::make_unique<TRSBitmap>();
    img->Allocate(64, 16, rs24RGB);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 64; ++x)
            SetPx(*img, x, y, Rgb(static_cast<uint8_t>(100 + x / 2), static_cast<uint8_t>(150 - x / 4), 77));
    ASSERT_TRUE(AutoEnhanceEqualizeBitmap(*img, 32, 45, 100, 2));
    int32_t rmin = 255, rmax = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const TRGB c = Px(*img, x, y);
            ASSERT_EQ(c.b, 77);
            rmin = std::min<int32_t>(rmin, c.r);
            rmax = std::max<int32_t>(rmax, c.r);
            if (x > 0) {
                ASSERT_LE(Px(*img, x - 1, y).r, c.r) << x << "," << y;
            }
        }
    EXPECT_EQ(rmin, 0);
    EXPECT_EQ(rmax, 255);

    // Other formats and a non-positive size are left alone.
    auto grey = MakeImage(20, 10, rs8g, 3);
    const auto g0 = Bytes(*grey);
    EXPECT_TRUE(AutoEnhanceEqualizeBitmap(*grey, 10, 45, 50, 1));
    EXPECT_EQ(Bytes(*grey), g0);
    auto rgb = Scene(20, 10, 4);
    const auto r0 = Bytes(*rgb);
    EXPECT_TRUE(AutoEnhanceEqualizeBitmap(*rgb, 0, 45, 50, 1));
    EXPECT_EQ(Bytes(*rgb), r0);
}

// Carried back from a small copy: each full-size sample takes the value interpolated between
// the enhanced values of the nearby small pixels (3 rows, 2 Neighbour + 1 columns around it)
// whose originals lie closest above and below it, the first found on ties, 255 / 0 without
// one. The small copy here has distinct values, so its enhanced values are those of the
// small image enhanced at full size.
TEST(EnhanceEqualize, CarriedBackByTheNeighbourhoodRule) {
    const int32_t SW = 20, SH = 12, W = 40, H = 24;
    std::mt19937 rng(17);
    TRSBitmap smallImg, img;
    smallImg.Allocate(SW, SH, rs24RGB);
    img.Allocate(W, H, rs24RGB);
    std::vector<int32_t> vals(SW * SH);
    for (int c = 0; c < 3; ++c) {
        std::iota(vals.begin(), vals.end(), 8);
        std::shuffle(vals.begin(), vals.end(), rng);
        for (int32_t i = 0; i < SW * SH; ++i)
            static_cast<uint8_t*>(smallImg.GetScanLine(i / SW))[(i % SW) * 3 + c] =
                static_cast<uint8_t>(vals[i]);
        // Even rows and columns are the small copy's pixels (nearest neighbour at factor 2);
        // the others are anything, ties with the small values included.
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                static_cast<uint8_t*>(img.GetScanLine(y))[x * 3 + c] =
                    x % 2 == 0 && y % 2 == 0 ? static_cast<uint8_t>(vals[(y / 2) * SW + x / 2])
                                             : static_cast<uint8_t>(rng() % 256);
    }
    TRSBitmap enhanced;
    enhanced.Assign(&smallImg);
    ASSERT_TRUE(AutoEnhanceEqualizeBitmap(enhanced, SW, 60, 30, 0));
    for (int32_t nb : {0, 1, 3}) {
        TRSBitmap work;
        work.Assign(&img);
        ASSERT_TRUE(AutoEnhanceEqualizeBitmap(work, 20, 60, 30, nb)); // factor 2
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = static_cast<const uint8_t*>(img.GetScanLine(y))[x * 3 + c];
                    int32_t A = -1, A2 = 255, B = -1, B2 = 0;
                    for (int32_t yy = std::max(0, y / 2 - 1); yy <= std::min(SH - 1, y / 2 + 1); ++yy)
                        for (int32_t xx = std::max(0, x / 2 - nb); xx <= std::min(SW - 1, x / 2 + nb); ++xx) {
                            const int32_t o =
                                static_cast<const uint8_t*>(smallImg.GetScanLine(yy))[xx * 3 + c];
                            const int32_t e =
                                static_cast<const uint8_t*>(enhanced.GetScanLine(yy))[xx * 3 + c];
                            if (o >= v && (A < 0 || o < A)) {
                                A = o;
                                A2 = e;
                            }
                            if (o <= v && (B < 0 || o > B)) {
                                B = o;
                                B2 = e;
                            }
                        }
                    if (A < 0)
                        A = 255;
                    if (B < 0)
                        B = 0;
                    const double want = std::nearbyint(double(A2 - B2) * (v - B) / std::max(1, A - B) + B2);
                    ASSERT_EQ(static_cast<const uint8_t*>(work.GetScanLine(y))[x * 3 + c],
                              std::clamp(want, 0.0, 255.0))
                        << "neighbour " << nb << " at " << x << "," << y << " channel " << c;
                }
    }
}

// A neighbourhood wider than the small image is all of its columns, however wide.
TEST(EnhanceEqualize, HugeNeighbourhoodIsTheWholeRow) {
    auto a = Scene(60, 30, 19), b = Scene(60, 30, 19);
    ASSERT_TRUE(AutoEnhanceEqualizeBitmap(*a, 20, 45, 50, 1000));
    ASSERT_TRUE(AutoEnhanceEqualizeBitmap(*b, 20, 45, 50, INT32_MAX));
    EXPECT_EQ(Bytes(*a), Bytes(*b));
}

// Contrast grows on a subsampled picture.
TEST(EnhanceEqualize, SubsampledPictureGainsContrast) {
    auto img = Scene(120, 80, 8);
    TRSBitmap work;
    work.Assign(img.get());
    ASSERT_TRUE(AutoEnhanceEqualizeBitmap(work, 30, 45, 60, 1)); // factor 4, 30 x 20 small
    EXPECT_GT(GreyStats(work).second, GreyStats(*img).second * 1.3);
}

// ---------------------------------------------------------------------------
// Retinex.

TEST(EnhanceRetinex, LuminanceKeepsGreyAndVarianceSetsTheSpread) {
    // A single colour stays (its spread would be rounding noise stretched to full range).
    for (bool lum : {false, true}) {
        auto solid = Solid(50, 40, Rgb(90, 140, 200));
        const auto before = Bytes(*solid);
        ASSERT_TRUE(AutoEnhanceRetinexBitmap(*solid, 3, 2, 2.0, 30, lum));
        EXPECT_EQ(Bytes(*solid), before) << lum;
    }

    // A grey picture has Cb = Cr = 128: the new luma keeps it grey.
    auto grey = std::make_unique<TRSBitmap>();
    grey->Allocate(50, 40, rs24RGB);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const auto v = static_cast<uint8_t>(40 + (x * 3 + y * 2) % 150);
            SetPx(*grey, x, y, Rgb(v, v, v));
        }
    ASSERT_TRUE(AutoEnhanceRetinexBitmap(*grey, 3, 2, 2.0, 30, true));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const TRGB c = Px(*grey, x, y);
            ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y;
        }

    // The mean maps to the middle; a wider Variance window gives a smaller spread.
    double spread[2];
    for (int k = 0; k < 2; ++k)
        for (bool lum : {false, true}) {
            auto img = Scene(90, 60, 2);
            ASSERT_TRUE(AutoEnhanceRetinexBitmap(*img, 3, 0, k == 0 ? 1.5 : 4.0, 60, lum));
            auto [m, s] = GreyStats(*img);
            EXPECT_NEAR(m, 127.5, 25) << k << lum;
            if (!lum)
                spread[k] = s;
        }
    EXPECT_GT(spread[0], spread[1] * 1.5);

    // One scale is ScaleHigh / 2: the same as three scales that are all ScaleHigh / 2
    // (curve 0 with ScaleHigh 3 gives 3, 3, 3).
    auto one = Scene(40, 30, 6), three = Scene(40, 30, 6);
    ASSERT_TRUE(AutoEnhanceRetinexBitmap(*one, 1, 0, 2.0, 6, false));
    ASSERT_TRUE(AutoEnhanceRetinexBitmap(*three, 3, 0, 2.0, 3, false));
    int32_t off = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            off = std::max({off, std::abs(Px(*one, x, y).r - Px(*three, x, y).r),
                            std::abs(Px(*one, x, y).g - Px(*three, x, y).g)});
    EXPECT_LE(off, 1);
}

// ---------------------------------------------------------------------------
// Plain readings of the retinex and the local adaptation, plane by plane in doubles, with
// the line filter (checked above) as the only shared part.

// Rows, then columns (Add on the column outputs), line by line.
std::vector<double> SmoothPlane(const std::vector<double>& P, int32_t W, int32_t H,
                                const TRSRecursiveGaussian& G, Bd Boundary, double Add) {
    std::vector<double> out(P.size());
    std::vector<float> a(std::max(W, H)), b(std::max(W, H));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x)
            a[x] = static_cast<float>(P[size_t(y) * W + x]);
        RecursiveGaussianLine(G, Boundary, a.data(), b.data(), W);
        for (int32_t x = 0; x < W; ++x)
            out[size_t(y) * W + x] = b[x];
    }
    for (int32_t x = 0; x < W; ++x) {
        for (int32_t y = 0; y < H; ++y)
            a[y] = static_cast<float>(out[size_t(y) * W + x]);
        RecursiveGaussianLine(G, Boundary, a.data(), b.data(), H, Add);
        for (int32_t y = 0; y < H; ++y)
            out[size_t(y) * W + x] = b[y];
    }
    return out;
}

int32_t LumaOf(const TRGB& c) {
    int32_t Y, Cb, Cr;
    RGBToYCbCr(Y, Cb, Cr, (int32_t{c.r} << 16) | (int32_t{c.g} << 8) | c.b);
    return Y;
}

TRSBitmap RetinexOracle(TRSBitmap& Src, int32_t Count, int32_t Curve, double Variance, int32_t High,
                        bool Lum) {
    const int32_t W = Src.Width(), H = Src.Height();
    const size_t n = size_t(W) * H;
    const int planes = Lum ? 1 : 3;
    std::vector<double> in[3], acc[3];
    for (int c = 0; c < planes; ++c) {
        in[c].resize(n);
        acc[c].assign(n, 0.0);
        for (size_t j = 0; j < n; ++j) {
            const TRGB p = Px(Src, int32_t(j % W), int32_t(j / W));
            in[c][j] = (Lum ? LumaOf(p) : c == 0 ? p.b : c == 1 ? p.g : p.r) + 1.0;
        }
    }
    const std::vector<float> s = RetinexScales(Count, Curve, High);
    for (int32_t i = 0; i < Count; ++i)
        for (int c = 0; c < planes; ++c) {
            const auto sm = SmoothPlane(in[c], W, H, YoungVanVlietGaussian(s[i]), Bd::rsrbMirror, 0);
            for (size_t j = 0; j < n; ++j)
                acc[c][j] +=
                    (std::log(in[c][j]) - (sm[j] > 0 ? std::log(sm[j]) : std::log(4.94e-324))) / Count;
        }
    double sum = 0, sq = 0;
    for (size_t j = 0; j < n; ++j) {
        const double L = Lum ? 0 : std::log(in[0][j] + in[1][j] + in[2][j]);
        for (int c = 0; c < planes; ++c) {
            acc[c][j] *= Lum ? std::log(128 * in[0][j]) - std::log(in[0][j]) : std::log(128 * in[c][j]) - L;
            sum += acc[c][j];
            sq += acc[c][j] * acc[c][j];
        }
    }
    const double mean = sum / (double(n) * planes), sd = std::sqrt(sq / (double(n) * planes) - mean * mean);
    const double lo = mean - Variance * sd, range = 2 * Variance * sd;
    TRSBitmap out;
    out.Allocate(W, H, rs24RGB);
    for (size_t j = 0; j < n; ++j) {
        auto v = [&](int c) {
            return uint8_t(std::clamp(std::trunc((acc[c][j] - lo) * 255 / range), 0.0, 255.0));
        };
        const TRGB p = Px(Src, int32_t(j % W), int32_t(j / W));
        TRGB t;
        if (Lum) {
            int32_t Y, Cb, Cr;
            RGBToYCbCr(Y, Cb, Cr, (int32_t{p.r} << 16) | (int32_t{p.g} << 8) | p.b);
            YCbCrToRGB(t, v(0), Cb, Cr);
        } else {
            t = Rgb(v(2), v(1), v(0));
        }
        SetPx(out, int32_t(j % W), int32_t(j / W), t);
    }
    return out;
}

TRSBitmap AdaptOracle(TRSBitmap& Src, double Gamma, int32_t Saturation) {
    const int32_t W = Src.Width(), H = Src.Height(), GW = W + 8, GH = H + 8;
    std::vector<double> Y(size_t(GW) * GH, 0.0); // black border: 8 columns left, 8 rows below
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            Y[size_t(y) * GW + x + 8] = LumaOf(Px(Src, x, y)) / 255.0;
    auto adapt = [&](const std::vector<double>& In, double Sigma) {
        const double K = 0.5 * std::accumulate(In.begin(), In.end(), 0.0) / ((GW - 1.0) * (GH - 1.0));
        auto A = SmoothPlane(In, GW, GH, YoungVanVlietVanGinkelGaussian(Sigma), Bd::rsrbTriggsSdika, K);
        for (size_t j = 0; j < A.size(); ++j)
            A[j] = In[j] + A[j] > 0 ? In[j] * (A[j] + 1) / (In[j] + A[j]) : 0;
        return A;
    };
    const auto L2 = adapt(adapt(Y, 3.0), 1.5);
    auto table = [](double g) {
        std::array<int32_t, 256> t;
        for (int32_t i = 0; i < 256; ++i)
            t[i] = int32_t(std::clamp(std::nearbyint(std::pow(i / 255.0, 1 / g) * 255), 0.0, 255.0));
        return t;
    };
    auto T22 = table(2.2);
    T22[0] = 1;
    const auto TG = table(Gamma);
    TRSBitmap out;
    out.Allocate(W, H, rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const TRGB p = Px(Src, x, y);
            const double ratio = L2[size_t(y) * GW + x + 8] * 255 / T22[LumaOf(p)];
            auto ch = [&](uint8_t c) {
                return uint8_t(TG[size_t(std::clamp(std::trunc(T22[c] * ratio), 0.0, 255.0))]);
            };
            SetPx(out, x, y, Rgb(ch(p.r), ch(p.g), ch(p.b)));
        }
    SaturationBitmap(out, 0, 0, W, H, Saturation - 100);
    return out;
}

int32_t MaxDiff(TRSBitmap& A, TRSBitmap& B) {
    const auto a = Bytes(A), b = Bytes(B);
    int32_t d = a.size() == b.size() ? 0 : 999;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::abs(int32_t(a[i]) - int32_t(b[i])));
    return d;
}

TEST(EnhanceRetinex, FollowsItsPlainReading) {
    const struct {
        int32_t count, curve;
        double variance;
        int32_t high;
        bool lum;
    } cases[] = {{1, 0, 2.0, 12, false}, {3, 2, 1.5, 30, false}, {3, 0, 2.5, 40, true}, {2, 1, 1.0, 8, true}};
    for (const auto& c : cases) {
        auto img = Scene(23, 17, 51);
        TRSBitmap want = RetinexOracle(*img, c.count, c.curve, c.variance, c.high, c.lum);
        ASSERT_TRUE(AutoEnhanceRetinexBitmap(*img, c.count, c.curve, c.variance, c.high, c.lum));
        EXPECT_LE(MaxDiff(*img, want), 1) << c.count << "/" << c.curve << "/" << c.lum;
    }
}

TEST(EnhanceAdapt, FollowsItsPlainReading) {
    for (auto [w, h, sat] : {std::array{31, 19, 100}, std::array{12, 25, 150}, std::array{3, 2, 60}}) {
        auto img = Scene(w, h, 52);
        TRSBitmap want = AdaptOracle(*img, 1.0, sat);
        ASSERT_TRUE(AutoEnhanceAdaptBitmap(*img, 1.0, sat));
        EXPECT_LE(MaxDiff(*img, want), 1) << w << "x" << h;
    }
}

// ---------------------------------------------------------------------------
// Local adaptation.

TEST(EnhanceAdapt, SaturationIsTheSaturationRoutineAndGreyStaysGrey) {
    auto base = Scene(70, 50, 11);
    TRSBitmap at100, at200, at0;
    at100.Assign(base.get());
    at200.Assign(base.get());
    at0.Assign(base.get());
    ASSERT_TRUE(AutoEnhanceAdaptBitmap(at100, 2.2, 100));
    ASSERT_TRUE(AutoEnhanceAdaptBitmap(at200, 2.2, 200));
    ASSERT_TRUE(AutoEnhanceAdaptBitmap(at0, 1.0, 0));
    EXPECT_NE(Bytes(at100), Bytes(*base));
    // Gamma 2.2 and Saturation 100 change the local contrast only: the channels of a pixel
    // are scaled by one ratio, so their order stays.
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            const TRGB a = Px(*base, x, y), b = Px(at100, x, y);
            for (auto [u, v, u2, v2] : {std::array{a.r, a.g, b.r, b.g}, std::array{a.g, a.b, b.g, b.b},
                                        std::array{a.r, a.b, b.r, b.b}})
                ASSERT_TRUE(u > v ? u2 >= v2 : u < v ? u2 <= v2 : u2 == v2) << x << "," << y;
        }
    // Factor Saturation / 100 of the saturation routine, applied to the adapted image.
    SaturationBitmap(at100, 0, 0, 70, 50, 100);
    EXPECT_EQ(Bytes(at100), Bytes(at200));
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            const TRGB c = Px(at0, x, y);
            ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y; // factor 0: grey
        }

    // Grey in, grey out; brighter in, not darker out (the adaptation is monotone in the
    // pixel's own level at a fixed surround); the alpha channel stays.
    auto grey = std::make_unique<TRSBitmap>();
    grey->Allocate(40, 30, rs24RGB);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const auto v = static_cast<uint8_t>(x * 6);
            SetPx(*grey, x, y, Rgb(v, v, v));
        }
    grey->AlphaChannel()->Fill(77.0);
    const auto alpha = Bytes(*grey->AlphaChannel());
    ASSERT_TRUE(AutoEnhanceAdaptBitmap(*grey, 2.2, 100));
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const TRGB c = Px(*grey, x, y);
            ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y;
        }
    EXPECT_EQ(Bytes(*grey->AlphaChannel()), alpha);

    // Gamma 1 keeps the gamma-2.2 encoded values darker than Gamma 2.2.
    auto g1 = Scene(40, 30, 12), g22 = Scene(40, 30, 12);
    ASSERT_TRUE(AutoEnhanceAdaptBitmap(*g1, 1.0, 100));
    ASSERT_TRUE(AutoEnhanceAdaptBitmap(*g22, 2.2, 100));
    EXPECT_LT(GreyStats(*g1).first, GreyStats(*g22).first);

    // Gamma not above 0 (or not finite) changes nothing.
    for (double gamma : {0.0, -1.0, std::nan("")}) {
        auto img = Scene(20, 10, 13);
        const auto b0 = Bytes(*img);
        EXPECT_TRUE(AutoEnhanceAdaptBitmap(*img, gamma, 100));
        EXPECT_EQ(Bytes(*img), b0) << gamma;
    }
}

TEST(EnhanceAdapt, TinyImagesWork) {
    // One pixel, one row, one column: the grown canvas keeps every divisor above 0.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 1}, std::pair{1, 5}}) {
        auto img = Scene(w, h, 14);
        EXPECT_TRUE(AutoEnhanceAdaptBitmap(*img, 2.2, 120));
        auto img2 = Scene(w, h, 14);
        EXPECT_TRUE(AutoEnhanceRetinexBitmap(*img2, 3, 2, 2.0, 50, false));
        auto img3 = Scene(w, h, 14);
        EXPECT_TRUE(AutoEnhanceEqualizeBitmap(*img3, 100, 45, 50, 1));
    }
}

// ---------------------------------------------------------------------------
// Bands.

TEST(EnhanceBands, OneBandEqualsEightBands) {
    const struct {
        const char* name;
        std::function<bool(TRSBitmap&)> op;
    } cases[] = {
        {"equalize", [](TRSBitmap& B) { return AutoEnhanceEqualizeBitmap(B, 60, 45, 40, 2); }},
        {"retinex", [](TRSBitmap& B) { return AutoEnhanceRetinexBitmap(B, 3, 2, 2.0, 80, false); }},
        {"retinex luma", [](TRSBitmap& B) { return AutoEnhanceRetinexBitmap(B, 2, 0, 1.5, 40, true); }},
        {"adapt", [](TRSBitmap& B) { return AutoEnhanceAdaptBitmap(B, 1.8, 130); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out[2];
        for (int k = 0; k < 2; ++k) {
            TBands b(k == 0 ? 1 : 8);
            auto img = Scene(300, 150, 21);
            ASSERT_TRUE(c.op(*img)) << c.name;
            out[k] = Bytes(*img);
        }
        EXPECT_EQ(out[0], out[1]) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Through the component.

struct TProcRun {
    TComponent owner;
    TRastrumProc proc{&owner};
    explicit TProcRun(TRSBitmap& B) {
        proc.SetAttachedRSBitmap(&B);
        proc.SetUndoLocation(TRSLocation::rsMemory);
    }
};

TEST(EnhanceProc, UndoCaptionsAndRefusals) {
    const struct {
        const char* name;
        std::function<void(TRastrumProc&)> op;
        int32_t opID; // 0: refused
    } cases[] = {
        {"equalize", [](TRastrumProc& P) { P.AutoVevirUdhance1(20, 45, 50, 1); }, 10},
        {"retinex", [](TRastrumProc& P) { P.AutoVevirUdhance2(3, 2, 2.0, 40, false); }, 11},
        {"adapt", [](TRastrumProc& P) { P.AutoVevirUdhance3(2.2, 120); }, 12},
        {"size 0", [](TRastrumProc& P) { P.AutoVevirUdhance1(0, 45, 50, 1); }, 0},
        {"size -5", [](TRastrumProc& P) { P.AutoVevirUdhance1(-5, 45, 50, 1); }, 0},
        {"no scale", [](TRastrumProc& P) { P.AutoVevirUdhance2(0, 2, 2.0, 40, false); }, 0},
        {"negative scales", [](TRastrumProc& P) { P.AutoVevirUdhance2(-2, 2, 2.0, 40, true); }, 0},
        {"power curve of 0", [](TRastrumProc& P) { P.AutoVevirUdhance2(4, 0, 2.0, 2, true); }, 0},
        {"variance NaN", [](TRastrumProc& P) { P.AutoVevirUdhance2(2, 0, std::nan(""), 40, true); }, 0},
        {"gamma 0", [](TRastrumProc& P) { P.AutoVevirUdhance3(0, 100); }, 0},
        {"gamma -2", [](TRastrumProc& P) { P.AutoVevirUdhance3(-2, 100); }, 0},
    };
    for (const auto& c : cases) {
        auto img = Scene(60, 40, 31);
        const auto before = Bytes(*img);
        TProcRun run(*img);
        c.op(run.proc);
        if (c.opID == 0) {
            EXPECT_EQ(run.proc.UndoCount(), 0) << c.name;
            EXPECT_EQ(Bytes(*img), before) << c.name;
            continue;
        }
        ASSERT_EQ(run.proc.UndoCount(), 1) << c.name;
        EXPECT_NE(Bytes(*img), before) << c.name;
        TRSUndoSource src;
        int32_t op = -1, index = 0;
        std::string caption;
        run.proc.GetUndoInfo(0, src, op, caption, index);
        EXPECT_EQ(op, c.opID) << c.name;
        EXPECT_EQ(caption, "Auto-Enhance") << c.name;
        run.proc.Undo(false);
        EXPECT_EQ(Bytes(*img), before) << c.name;
    }
}

TEST(EnhanceProc, SelectionAbortAndOtherFormats) {
    // With a selection only the selected pixels change.
    test::TTestView view(60, 40);
    auto scene = Scene(60, 40, 41);
    view.LayerBitmap(0)->Assign(scene.get());
    view.Mask().SetRectangle(10, 5, 39, 29, 1);
    view.Select(true);
    for (int m = 0; m < 3; ++m) {
        view.LayerBitmap(0)->Assign(scene.get());
        TComponent owner;
        TRastrumProc proc(&owner);
        proc.SetAttachedRastrum(&view);
        if (m == 0)
            proc.AutoVevirUdhance1(10, 45, 50, 1);
        else if (m == 1)
            proc.AutoVevirUdhance2(2, 0, 2.0, 20, false);
        else
            proc.AutoVevirUdhance3(1.5, 140);
        TRSBitmap& b = *view.LayerBitmap(0);
        int32_t changedInside = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const bool in = x >= 10 && x <= 39 && y >= 5 && y <= 29;
                if (!in)
                    ASSERT_EQ(Px(b, x, y), Px(*scene, x, y)) << m << ": " << x << "," << y;
                else if (!(Px(b, x, y) == Px(*scene, x, y)))
                    ++changedInside;
            }
        EXPECT_GT(changedInside, 300) << m;
    }

    // A progress handler that stops the work: nothing changes, no undo entry; otherwise the
    // reports rise to 100.
    for (int m = 0; m < 3; ++m)
        for (bool stop : {true, false}) {
            auto img = Scene(80, 50, 43);
            const auto before = Bytes(*img);
            TProcRun run(*img);
            std::vector<int32_t> seen;
            run.proc.OnProgress = [&](TObject*, int32_t pct) {
                seen.push_back(pct);
                if (stop && pct > 20)
                    run.proc.SetAborting(true);
            };
            if (m == 0)
                run.proc.AutoVevirUdhance1(40, 45, 50, 1);
            else if (m == 1)
                run.proc.AutoVevirUdhance2(3, 2, 2.0, 20, false);
            else
                run.proc.AutoVevirUdhance3(2.2, 100);
            run.proc.SetAborting(false);
            ASSERT_FALSE(seen.empty()) << m;
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << m;
            if (stop) {
                EXPECT_EQ(Bytes(*img), before) << m;
                EXPECT_EQ(run.proc.UndoCount(), 0) << m;
            } else {
                EXPECT_EQ(seen.back(), 100) << m;
                EXPECT_GT(seen.size(), 3u) << m;
                EXPECT_NE(Bytes(*img), before) << m;
            }
        }

    // Another format is converted by the frame (automatic conversion is on by default).
    test::TConversionInstalled conv;
    auto grey = MakeImage(30, 20, rs8g, 44);
    TProcRun run(*grey);
    run.proc.AutoVevirUdhance3(2.2, 100);
    EXPECT_EQ(grey->PixelFormat(), rs24RGB);
}

// ---------------------------------------------------------------------------
// A real photo through saved PNG files.

class EnhancePhoto : public test::TProcPhotoTest {};

TEST_F(EnhancePhoto, EnhancementsSurviveSavingAndLiftAFlatPhoto) {
    // The photo squeezed into levels 96 .. 159: each enhancement spreads it again.
    TRSBitmap flat;
    flat.Assign(&photo);
    for (int32_t y = 0; y < flat.Height(); ++y) {
        auto* p = static_cast<uint8_t*>(flat.GetScanLine(y));
        for (int32_t i = 0; i < flat.Width() * 3; ++i)
            p[i] = static_cast<uint8_t>(96 + p[i] / 4);
    }
    const double flatSpread = GreyStats(flat).second;
    const struct {
        const char* name;
        std::function<void(TRastrumProc&)> op;
        double minGain; // spread after / before
    } cases[] = {
        {"equalize", [](TRastrumProc& P) { P.AutoVevirUdhance1(80, 45, 40, 1); }, 2.0},
        {"retinex", [](TRastrumProc& P) { P.AutoVevirUdhance2(3, 2, 1.5, 80, false); }, 2.0},
        {"retinex luma", [](TRastrumProc& P) { P.AutoVevirUdhance2(3, 0, 1.5, 80, true); }, 2.0},
        {"adapt", [](TRastrumProc& P) { P.AutoVevirUdhance3(2.2, 100); }, 0.0},
    };
    for (const auto& c : cases) {
        TRSBitmap work;
        work.Assign(&flat);
        {
            TProcRun run(work);
            c.op(run.proc);
            EXPECT_EQ(run.proc.UndoCount(), 1) << c.name;
        }
        EXPECT_NE(Bytes(work), Bytes(flat)) << c.name;
        TRSBitmap back = RoundTrip(work, std::string(c.name) + ".png");
        EXPECT_EQ(Bytes(back), Bytes(work)) << c.name;
        if (c.minGain > 0) {
            EXPECT_GT(GreyStats(work).second, flatSpread * c.minGain) << c.name;
        }
    }
}

} // namespace enhance_test
} // namespace rs::enhance_test
