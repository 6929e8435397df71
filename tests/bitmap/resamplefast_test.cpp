// Fast resampling passes against plain references written from the routines' definitions
// (whole intermediate arrays, one piece at a time, doubles), plus hand-computed cases.
#include "rsresamplefast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "rsmath.h"
#include "rsresample_p.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {
namespace resamplefast_test {

// ---------------------------------------------------------------------------
// A plain image of integer samples, NC per pixel, row 0 on top.
struct Img {
    // V holds the rows one after another with the NC samples of a pixel side by side, so its
    // length is W * H * NC whenever the sizing constructor made the image.
    int32_t W = 0, H = 0, NC = 1;
    std::vector<int32_t> V;
    Img() = default;
    // The cast comes first so the whole product is formed in size_t; the sizes must not be
    // negative.
    Img(int32_t w, int32_t h, int32_t nc, int32_t fill = 0)
        : W(w), H(h), NC(nc), V(static_cast<size_t>(w) * h * nc, fill) {}
    // No range check is made here, so callers limit x and y themselves. With W = 4 and NC = 3,
    // sample (1, 2, 2) is at (2 * 4 + 1) * 3 + 2 = 29.
    int32_t& At(int32_t x, int32_t y, int32_t c) { return V[(static_cast<size_t>(y) * W + x) * NC + c]; }
    int32_t At(int32_t x, int32_t y, int32_t c) const { return V[(static_cast<size_t>(y) * W + x) * NC + c]; }
};

// What the helpers must know about a pixel format to copy its rows to and from an Img.
struct FmtInfo {
    TRSPixelFormat Pf;
    int32_t NC;
    int32_t Bytes; // per sample
};
// A format outside the list gets NC = 0, so FromBitmap returns an image without samples for it. A
// test that adds a format has to extend this switch and Name.
FmtInfo Info(TRSPixelFormat pf) {
    switch (pf) {
    case TRSPixelFormat::rs8g:
        return {pf, 1, 1};
    case TRSPixelFormat::rs24RGB:
        return {pf, 3, 1};
    case TRSPixelFormat::rs32RGB:
        return {pf, 4, 1};
    case TRSPixelFormat::rs16g:
        return {pf, 1, 2};
    case TRSPixelFormat::rs48RGB:
        return {pf, 3, 2};
    default:
        return {pf, 0, 0};
    }
}
const char* Name(TRSPixelFormat pf) {
    switch (pf) {
    case TRSPixelFormat::rs8g:
        return "rs8g";
    case TRSPixelFormat::rs24RGB:
        return "rs24RGB";
    case TRSPixelFormat::rs32RGB:
        return "rs32RGB";
    case TRSPixelFormat::rs16g:
        return "rs16g";
    case TRSPixelFormat::rs48RGB:
        return "rs48RGB";
    default:
        return "?";
    }
}

// Copies m into a bitmap that must already have m's size and NC samples per pixel; only the sample
// width is taken from the bitmap. The scan line is fetched anew for each row and dropped before
// the next, which also suits bitmaps that expose one row at a time.
void Put(TRSBitmap& b, const Img& m) {
    const FmtInfo fi = Info(b.PixelFormat());
    for (int32_t y = 0; y < m.H; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t i = 0; i < m.W * m.NC; ++i) {
            // The flat index i runs over pixels and channels together, so the channel order of the
            // Img is the byte order in the bitmap row.
            const int32_t v = m.V[static_cast<size_t>(y) * m.W * m.NC + i];
            if (fi.Bytes == 1)
                row[i] = static_cast<uint8_t>(v);
            else {
                const auto w = static_cast<uint16_t>(v);
                // Copying the two bytes avoids writing through a uint16_t pointer into a byte row,
                // which need not be aligned for it.
                std::memcpy(row + 2 * i, &w, 2);
            }
        }
    }
}
std::unique_ptr<TRSBitmap> ToBitmap(const Img& m, TRSPixelFormat pf) {
    auto b = std::make_unique<TRSBitmap>(m.W, m.H, pf);
    Put(*b, m);
    return b;
}
// The inverse of Put: size and channel count come from the bitmap, and every sample is widened to
// int32_t so that differences can later be taken without wrapping.
Img FromBitmap(TRSBitmap& b) {
    const FmtInfo fi = Info(b.PixelFormat());
    Img m(b.Width(), b.Height(), fi.NC);
    for (int32_t y = 0; y < m.H; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        for (int32_t i = 0; i < m.W * m.NC; ++i) {
            int32_t v;
            if (fi.Bytes == 1)
                v = row[i];
            else {
                uint16_t w;
                std::memcpy(&w, row + 2 * i, 2);
                v = w;
            }
            m.V[static_cast<size_t>(y) * m.W * m.NC + i] = v;
        }
    }
    return m;
}

// Samples are uniform noise in 0..Max. The generator's raw output is reduced by hand because the
// standard fixes the sequence of mt19937 but not that of its distributions, so a seed gives the
// same picture on every platform.
Img Random(int32_t W, int32_t H, int32_t NC, int32_t Max, uint32_t Seed) {
    std::mt19937 rng(Seed);
    Img m(W, H, NC);
    for (auto& v : m.V)
        v = static_cast<int32_t>(rng() % (static_cast<uint32_t>(Max) + 1));
    return m;
}

// Smooth content with some noise and a hard edge, so both interpolation and limits matter.
Img Picture(int32_t W, int32_t H, int32_t NC, int32_t Max, uint32_t Seed) {
    // The seed makes the picture repeatable; the loops must keep their y, x, c order because each
    // sample draws one number.
    std::mt19937 rng(Seed);
    Img m(W, H, NC);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            for (int32_t c = 0; c < NC; ++c) {
                // A diagonal ramp over 0..Max plus noise of 0 to 8 steps of Max / 255. For 16-bit
                // samples a step is 257, so the noise reaches 2056 and has the same relative
                // strength as for 8 bits.
                double v = (x * 0.6 + y * 0.4) / (W + H) * Max + (rng() % 9) * Max / 255.0;
                // Right of the middle the ramp is inverted and flattened, for example 90 becomes
                // 255 - 30 = 225. Channel 1 is left alone, so the channels differ there and a
                // mix-up between them shows.
                if (x > W / 2 && c != 1)
                    v = Max - v / 3;
                m.At(x, y, c) = static_cast<int32_t>(std::clamp(v, 0.0, double(Max)));
            }
    return m;
}

// Largest difference and the share of differing samples.
struct Diff {
    // Max starts at 0 and Share lies in 0..1, so a fresh Diff means equal images.
    int32_t Max = 0;
    double Share = 0;
};
// Compares sample by sample in storage order. Tests use Max for the size of an error and Share for
// how often it occurs.
Diff Compare(const Img& a, const Img& b) {
    Diff d;
    // Different sample counts give a difference far above any limit used in these tests, so
    // callers need no check of their own.
    if (a.V.size() != b.V.size())
        return {1 << 30, 1};
    size_t n = 0;
    for (size_t i = 0; i < a.V.size(); ++i) {
        const int32_t e = std::abs(a.V[i] - b.V[i]);
        d.Max = std::max(d.Max, e);
        // The comparison counts as 1 or 0, so n ends as the number of samples that differ by any
        // amount.
        n += e != 0;
    }
    d.Share = a.V.empty() ? 0 : double(n) / a.V.size();
    return d;
}

// Runs Fn with the band-parallel passes limited to Threads bands.
template <typename Fn> void WithThreads(int32_t Threads, Fn fn) {
    // These settings are global to the process, so the old values are kept and put back for the
    // tests that follow.
    auto* s = GetGlobalSettings();
    const int32_t old = s->ImageProcMaxThreads();
    const int64_t oldMin = s->ImageProcThreadsMinSize();
    s->SetImageProcMaxThreads(Threads);
    // A minimum size of 1 keeps the small test images from falling below the threshold for
    // splitting the work.
    s->SetImageProcThreadsMinSize(1);
    fn();
    s->SetImageProcMaxThreads(old);
    s->SetImageProcThreadsMinSize(oldMin);
}

// ---------------------------------------------------------------------------
// Fast linear reference: the horizontal pass over all rows into an Int32 array W2 x H,
// then the vertical pass. A factor of exactly 1 passes that direction through.
Img RefFastLinear(const Img& s, int32_t W2, int32_t H2, int32_t Max) {
    // The order of the two passes matters: the horizontal result is rounded or truncated to
    // integers before the vertical pass reads it, so swapping them or keeping doubles in between
    // would change pixels.
    const int32_t W = s.W, H = s.H, NC = s.NC;
    const double ax = double(W2) / W, ay = double(H2) / H;
    Img t(W2, H, NC);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t i = 0; i < W2; ++i)
            for (int32_t c = 0; c < NC; ++c) {
                int32_t v;
                // The sizes are compared as integers, not the factor as a double, so the
                // pass-through case cannot be missed by a rounding error.
                if (W2 == W)
                    v = s.At(i, y, c);
                else if (ax > 1) {
                    const double xi = i / ax;
                    // b is the source column at or left of the position and f the distance from
                    // it. From 3 to 6 columns, i = 3 lies at 1.5, giving b = 1 and f = 0.5; i = 5
                    // lies at 2.5, where the right neighbour is limited to column 2 and the last
                    // value simply repeats.
                    const int32_t b = std::min<int32_t>(int32_t(Trunc(xi)), W - 1);
                    const double f = xi - b;
                    const int32_t pb = s.At(b, y, c), pn = s.At(std::min(b + 1, W - 1), y, c);
                    v = int32_t(Round(pb + f * (pn - pb)));
                } else {
                    const double xi = i / ax;
                    // A destination column averages the source columns first..last, both included,
                    // and first is also the last column of the cell before. From 6 to 3 columns
                    // the cells are 0..2, 2..4 and 4..4, the final one short because i + 1 is
                    // limited to W2 - 1.
                    const int32_t first = std::min<int32_t>(int32_t(Round(xi)), W - 1);
                    // The small addend lifts a position that sits exactly on a half, which would
                    // otherwise round to even. From 5 to 2 columns, 1 / 0.4 = 2.5 becomes 3, so
                    // the cells are 0..3 and 2..3. The vertical pass has no such addend.
                    const int32_t last = int32_t(Round(std::min(i + 1, W2 - 1) / ax + 1e-10));
                    int64_t sum = 0;
                    for (int32_t x = first; x <= last; ++x)
                        sum += s.At(x, y, c);
                    // Integer division drops the fraction. The divisor is at least 1, since last
                    // is never below first.
                    v = int32_t(sum / (last - first + 1));
                }
                t.At(i, y, c) = v;
            }
    Img d(W2, H2, NC);
    for (int32_t r = 0; r < H2; ++r)
        for (int32_t i = 0; i < W2; ++i)
            for (int32_t c = 0; c < NC; ++c) {
                int64_t v;
                if (H2 == H)
                    v = t.At(i, r, c);
                else if (ay > 1) {
                    const double y = r / ay;
                    // The row at or above the position; the row below it is limited to the last
                    // one, so the final destination rows repeat the bottom row instead of reading
                    // past it.
                    const int32_t h = int32_t(Trunc(y));
                    const int32_t n = h + 1 < H ? h + 1 : h;
                    const int32_t u = t.At(i, h, c), l = t.At(i, n, c);
                    v = Round(u + (y - h) * (l - u));
                } else {
                    // The same overlapping cells as in the horizontal pass, but an exact half
                    // rounds to even here: from 5 to 2 rows the cells are 0..2 and 2..2.
                    const int32_t first = int32_t(Round(r / ay));
                    const int32_t last = int32_t(Round(std::min(r + 1, H2 - 1) / ay));
                    int64_t sum = 0;
                    for (int32_t y = first; y <= last; ++y)
                        sum += t.At(i, y, c);
                    v = sum / (last - first + 1);
                }
                d.At(i, r, c) = int32_t(std::clamp<int64_t>(v, 0, Max));
            }
    return d;
}

// Chooses the routine by the source format. The rectangle reaches only the 24-bit and 8-bit
// routines, so a test that passes one must not use rs16g; for other formats nothing is called and
// the destination stays as it was.
void RunFastLinear(TRSBitmap& s, TRSBitmap& d, const TRect* rect = nullptr) {
    switch (s.PixelFormat()) {
    case TRSPixelFormat::rs24RGB:
        ResampleFastLinear24(s, d, nullptr, rect);
        break;
    case TRSPixelFormat::rs8g:
        ResampleFastLinear8(s, d, rect);
        break;
    case TRSPixelFormat::rs16g:
        ResampleFastLinear16(s, d);
        break;
    default:
        break;
    }
}

struct SizeCase {
    int32_t W, H, W2, H2;
};
// The pairs cover both directions shrinking, both growing, one of each, one direction unchanged, a
// single source pixel and a single row. The area-interpolation test runs over the same list.
const SizeCase kSizes[] = {
    {6, 6, 3, 3},   {3, 3, 6, 6},     {17, 11, 5, 4},   {5, 4, 17, 11}, {13, 9, 31, 4},
    {31, 4, 13, 9}, {10, 7, 10, 3},   {10, 3, 10, 7},   {7, 10, 3, 10}, {1, 1, 5, 3},
    {9, 1, 4, 1},   {64, 48, 21, 16}, {40, 30, 97, 71}, {2, 2, 1, 1},
};

// The integer results must match exactly, with no tolerance, which pins the rounding, the
// truncating divisions and the cell limits of the routines all at once.
TEST(ResampleFastLinearTest, MatchesReferenceForEveryFormatAndSize) {
    for (TRSPixelFormat pf : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g, TRSPixelFormat::rs16g}) {
        const FmtInfo fi = Info(pf);
        const int32_t mx = fi.Bytes == 1 ? 255 : 65535;
        for (const auto& c : kSizes) {
            SCOPED_TRACE(testing::Message()
                         << Name(pf) << " " << c.W << "x" << c.H << " -> " << c.W2 << "x" << c.H2);
            // The seed depends on the sizes, so the cases see different noise while a failure can
            // still be repeated.
            const Img src = Random(c.W, c.H, fi.NC, mx, 11 + c.W * 7 + c.H2);
            auto s = ToBitmap(src, pf);
            TRSBitmap d(c.W2, c.H2, pf);
            RunFastLinear(*s, d);
            const Diff df = Compare(FromBitmap(d), RefFastLinear(src, c.W2, c.H2, mx));
            EXPECT_EQ(df.Max, 0);
        }
    }
}

// Worked by hand: halving a 6 x 6 rs8g ramp averages overlapping 3 x 3 cells with
// truncating division (the last cell is one column / row); doubling a row interpolates
// between the column at or below the position and the next, rounding halves to even.
TEST(ResampleFastLinearTest, HalvingAndDoublingByHand) {
    Img ramp(6, 6, 1);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            ramp.At(x, y, 0) = 10 * x + y;
    // Destination pixel (0, 0) averages columns 0..2 to 10 + y in each row, then rows 0..2 to 11.
    // Pixel (2, 0) has only column 4 and rows 0..2, hence 41, and pixel (2, 2) is the lone source
    // sample 44.
    auto s = ToBitmap(ramp, TRSPixelFormat::rs8g);
    TRSBitmap d(3, 3, TRSPixelFormat::rs8g);
    ResampleFastLinear8(*s, d);
    const Img half = FromBitmap(d);
    const std::vector<int32_t> expect = {11, 31, 41, 13, 33, 43, 14, 34, 44};
    EXPECT_EQ(half.V, expect);

    Img row(3, 1, 3);
    // The three channels carry equal values, so one list of expected numbers serves them all and a
    // channel offset error shows as a break in the row.
    const int32_t vals[3] = {0, 13, 20};
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t c = 0; c < 3; ++c)
            row.At(x, 0, c) = vals[x];
    auto s24 = ToBitmap(row, TRSPixelFormat::rs24RGB);
    TRSBitmap d24(6, 1, TRSPixelFormat::rs24RGB);
    ResampleFastLinear24(*s24, d24);
    const Img dbl = FromBitmap(d24);
    const int32_t want[6] = {0, 6, 13, 16, 20, 20}; // 6.5 -> 6, 16.5 -> 16
    for (int32_t x = 0; x < 6; ++x)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(dbl.At(x, 0, c), want[x]) << "x " << x;
}

// Checks the pass-through of a factor of 1, first in both directions and then in the horizontal
// one alone.
TEST(ResampleFastLinearTest, EqualSizesCopyAndOneAxisKeepsTheOther) {
    const Img src = Random(9, 7, 3, 255, 5);
    auto s = ToBitmap(src, TRSPixelFormat::rs24RGB);
    TRSBitmap same(9, 7, TRSPixelFormat::rs24RGB);
    ResampleFastLinear24(*s, same);
    EXPECT_EQ(FromBitmap(same).V, src.V);

    // Only the height changes: every column is resampled on its own, columns never mix.
    Img cols(4, 6, 1);
    // Each column is constant, so interpolating between its rows must return the same number
    // exactly; any share taken from a neighbouring column would move it away from its multiple of
    // 60.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 4; ++x)
            cols.At(x, y, 0) = x * 60;
    auto c8 = ToBitmap(cols, TRSPixelFormat::rs8g);
    TRSBitmap taller(4, 15, TRSPixelFormat::rs8g);
    ResampleFastLinear8(*c8, taller);
    const Img t = FromBitmap(taller);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(t.At(x, y, 0), x * 60);
}

// The rectangle selects which destination pixels are written but must not change the scale: inside
// it the result equals the same pixels of a full resampling.
TEST(ResampleFastLinearTest, DestinationRectangleLimitsWrittenPixels) {
    const Img src = Random(20, 16, 3, 255, 9);
    auto s = ToBitmap(src, TRSPixelFormat::rs24RGB);
    // The reference is made once for the whole destination, and every rectangle case is checked
    // against its part of it.
    const Img ref = RefFastLinear(src, 37, 23, 255);
    struct RectCase {
        TRect R;
        int32_t X1, Y1, X2, Y2; // written area, inclusive; X2 < X1 means none
    };
    // A right edge left of the left edge is read in two ways: (0, 0, -1, -1) stands for the whole
    // destination, while (10, 10, 4, 12) is an empty area. The written area 1, 1, 0, 0 of that
    // last case contains no x, so every pixel is expected untouched.
    const RectCase cases[] = {
        {TRect(0, 0, -1, -1), 0, 0, 36, 22},  // whole destination
        {TRect(5, 3, 12, 9), 5, 3, 12, 9},    // inclusive corners
        {TRect(-4, -2, 3, 100), 0, 0, 3, 22}, // limited to the destination
        {TRect(30, 0, 40, 0), 30, 0, 36, 0},  // a single row
        {TRect(10, 10, 4, 12), 1, 1, 0, 0},   // empty: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.R.Left << "," << c.R.Top << "," << c.R.Right << "," << c.R.Bottom);
        TRSBitmap d(37, 23, TRSPixelFormat::rs24RGB);
        // The fill value marks pixels the routine has not written; it is tested again outside the
        // written area.
        Put(d, Img(37, 23, 3, 77));
        ResampleFastLinear24(*s, d, nullptr, &c.R);
        const Img got = FromBitmap(d);
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 37; ++x) {
                const bool in = x >= c.X1 && x <= c.X2 && y >= c.Y1 && y <= c.Y2;
                for (int32_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(got.At(x, y, ch), in ? ref.At(x, y, ch) : 77) << x << "," << y;
            }
    }
}

// The vector loops of the fast linear reduction on or off for a scope.
struct FastLinearSimdScope {
    // The switch is global. The destructor turns the vector loops on rather than restoring an
    // earlier state, so scopes must not be nested; it also runs when a fatal assertion leaves the
    // test early.
    explicit FastLinearSimdScope(bool Enabled) { SetFastLinearSimdEnabled(Enabled); }
    ~FastLinearSimdScope() { SetFastLinearSimdEnabled(true); }
};

// The cells of strong reductions are long (dozens of samples) and their sums large; the
// reductions of 8-bit samples divide them by multiplication, with and without vector loops.
TEST(ResampleFastLinearTest, StrongReductionsMatchReference) {
    // From 4099 to 3 columns the first cell is 0..1366, so 1367 samples of up to 255 can sum to
    // 348585, well beyond 16 bits. From 6000 to 1620 the cells are only a few samples long but
    // there are many of them, which exercises the other end of the range.
    const SizeCase sizes[] = {{300, 200, 7, 5}, {1000, 9, 13, 3},   {257, 300, 2, 1},
                              {4099, 3, 3, 2},  {6000, 4, 1620, 2}, {203, 7, 50, 3}};
    for (const bool simd : {true, false})
        for (TRSPixelFormat pf : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g}) {
            // Lives for one format and one setting, so both the vector and the plain loops see the
            // same sizes and the same random pictures.
            FastLinearSimdScope scope(simd);
            for (const auto& c : sizes) {
                SCOPED_TRACE(testing::Message() << Name(pf) << " " << c.W << "x" << c.H << " -> " << c.W2
                                                << "x" << c.H2 << (simd ? " vector" : " plain"));
                const Img src = Random(c.W, c.H, Info(pf).NC, 255, 5 + c.W);
                auto s = ToBitmap(src, pf);
                TRSBitmap d(c.W2, c.H2, pf);
                RunFastLinear(*s, d);
                EXPECT_EQ(Compare(FromBitmap(d), RefFastLinear(src, c.W2, c.H2, 255)).Max, 0);
            }
        }
}

// A part of the source resampled in place is the reference of that part alone, with and
// without a destination rectangle; parts that leave the source and other formats are refused.
TEST(ResampleFastLinearTest, PartOfTheSourceAsIfItWereTheWhole) {
    // Part is given in source coordinates with inclusive corners; W2 and H2 are the size of the
    // whole destination.
    struct PartCase {
        TRect Part;
        int32_t W2, H2;
    };
    // Besides ordinary parts the list has the full source, a single column, a single row, a part
    // of 32 x 25 pixels copied at its own size, and the bottom right pixel alone spread over 4 x
    // 4.
    const PartCase cases[] = {
        {TRect(0, 0, 39, 29), 11, 8},  {TRect(7, 3, 31, 20), 6, 5}, {TRect(13, 9, 38, 28), 61, 47},
        {TRect(5, 5, 5, 20), 3, 4},    {TRect(20, 0, 39, 0), 7, 1}, {TRect(2, 1, 33, 25), 32, 25},
        {TRect(39, 29, 39, 29), 4, 4},
    };
    for (const bool simd : {true, false})
        for (TRSPixelFormat pf : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g}) {
            FastLinearSimdScope scope(simd);
            const int32_t nc = Info(pf).NC;
            const Img src = Random(40, 30, nc, 255, 21);
            auto s = ToBitmap(src, pf);
            for (const auto& c : cases) {
                const TRect& p = c.Part;
                SCOPED_TRACE(testing::Message()
                             << Name(pf) << " part " << p.Left << "," << p.Top << "," << p.Right << ","
                             << p.Bottom << " -> " << c.W2 << "x" << c.H2);
                // The reference gets a separate copy of the part, so its cells and repeated border
                // pixels end at the edge of the part. A routine that interpolates with source
                // pixels beyond the part gives different values and fails.
                Img part(p.Right - p.Left + 1, p.Bottom - p.Top + 1, nc);
                for (int32_t y = 0; y < part.H; ++y)
                    for (int32_t x = 0; x < part.W; ++x)
                        for (int32_t ch = 0; ch < nc; ++ch)
                            part.At(x, y, ch) = src.At(p.Left + x, p.Top + y, ch);
                const Img ref = RefFastLinear(part, c.W2, c.H2, 255);
                TRSBitmap d(c.W2, c.H2, pf);
                // The result is asserted before the pixels are compared, because a refused call
                // would leave nothing meaningful to compare.
                ASSERT_TRUE(ResampleFastLinearPart(*s, p, d, nullptr));
                EXPECT_EQ(Compare(FromBitmap(d), ref).Max, 0);
                // Only the destination rectangle is written.
                const TRect r(1, 0, c.W2 / 2, c.H2 - 1);
                TRSBitmap dr(c.W2, c.H2, pf);
                Put(dr, Img(c.W2, c.H2, nc, 77));
                ASSERT_TRUE(ResampleFastLinearPart(*s, p, dr, &r));
                const Img got = FromBitmap(dr);
                for (int32_t y = 0; y < c.H2; ++y)
                    for (int32_t x = 0; x < c.W2; ++x)
                        for (int32_t ch = 0; ch < nc; ++ch) {
                            const bool in = x >= r.Left && x <= r.Right;
                            ASSERT_EQ(got.At(x, y, ch), in ? ref.At(x, y, ch) : 77) << x << "," << y;
                        }
            }
        }
    auto s = ToBitmap(Random(10, 10, 3, 255, 1), TRSPixelFormat::rs24RGB);
    TRSBitmap d(4, 4, TRSPixelFormat::rs24RGB);
    // The source has indices 0..9, so a right edge of 10 is already outside; the next two calls
    // cover a negative corner and a left edge beyond the right one.
    EXPECT_FALSE(ResampleFastLinearPart(*s, TRect(5, 5, 10, 9), d, nullptr));
    EXPECT_FALSE(ResampleFastLinearPart(*s, TRect(-1, 0, 5, 5), d, nullptr));
    EXPECT_FALSE(ResampleFastLinearPart(*s, TRect(6, 0, 5, 5), d, nullptr));
    // The part is valid in the remaining two calls, so the refusal has to come from the formats:
    // first a destination unlike the source, then a 16-bit pair, which this routine does not take
    // even though both sides agree.
    TRSBitmap grey(4, 4, TRSPixelFormat::rs8g);
    EXPECT_FALSE(ResampleFastLinearPart(*s, TRect(0, 0, 5, 5), grey, nullptr));
    auto s16 = ToBitmap(Random(10, 10, 1, 65535, 1), TRSPixelFormat::rs16g);
    TRSBitmap d16(4, 4, TRSPixelFormat::rs16g);
    EXPECT_FALSE(ResampleFastLinearPart(*s16, TRect(0, 0, 5, 5), d16, nullptr));
}

TEST(ResampleFastLinearTest, ZeroSizesAndWrongFormatsDoNothing) {
    auto s = ToBitmap(Random(5, 5, 3, 255, 1), TRSPixelFormat::rs24RGB);
    // A default bitmap has no pixels; the call must neither crash on it nor give it a size.
    TRSBitmap empty;
    ResampleFastLinear24(*s, empty);
    EXPECT_TRUE(empty.IsEmpty());
    TRSBitmap gray(3, 3, TRSPixelFormat::rs8g);
    Put(gray, Img(3, 3, 1, 42));
    // One call has a destination of the wrong format, the other a source of the wrong format, so
    // both sides of the format check are covered. The value 42 must survive both.
    ResampleFastLinear24(*s, gray);
    ResampleFastLinear8(*s, gray);
    EXPECT_EQ(FromBitmap(gray).V, std::vector<int32_t>(9, 42));
}

// Splitting the rows into bands must not change a single pixel, so rows at a band's border may not
// depend on which band computed their neighbours.
TEST(ResampleFastLinearTest, BandsGiveTheSameResultAndProgressRises) {
    const Img src = Picture(300, 260, 3, 255, 3);
    auto s = ToBitmap(src, TRSPixelFormat::rs24RGB);
    // One reduction and one enlargement, since the two take different paths in the passes.
    for (const auto& sz : {SizeCase{300, 260, 100, 87}, SizeCase{300, 260, 613, 517}}) {
        TRSBitmap one(sz.W2, sz.H2, TRSPixelFormat::rs24RGB), many(sz.W2, sz.H2, TRSPixelFormat::rs24RGB);
        std::vector<int32_t> progress;
        // Progress is collected in the run with a single band and no lock is taken around the
        // vector, so the callback is expected on one thread at a time.
        WithThreads(1, [&] {
            ResampleFastLinear24(*s, one, nullptr, nullptr,
                                 [&](TObject*, int32_t p) { progress.push_back(p); });
        });
        WithThreads(4, [&] { ResampleFastLinear24(*s, many); });
        EXPECT_EQ(FromBitmap(one).V, FromBitmap(many).V);
        EXPECT_EQ(FromBitmap(one).V, RefFastLinear(src, sz.W2, sz.H2, 255).V);
        ASSERT_FALSE(progress.empty());
        // Equal neighbours pass this test, so a percentage may be reported more than once; it only
        // must not fall. The last report need not be exactly 100.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_GE(progress.back(), 98);
        EXPECT_LE(progress.back(), 100);
    }
}

// ---------------------------------------------------------------------------
// Projection to black and white

std::unique_ptr<TRSBitmap> Bits(const std::vector<std::string>& Rows) {
    // The width comes from the first row, so there must be at least one row and the others must
    // not be shorter.
    const auto W = static_cast<int32_t>(Rows[0].size()), H = static_cast<int32_t>(Rows.size());
    auto b = std::make_unique<TRSBitmap>(W, H, TRSPixelFormat::rs1g);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b->SetPixels_rs1g(x, y, Rows[y][x] != '#'); // '#' is black (bit 0)
    return b;
}

// Returns the pixels as rows of flags, true for white, so that whole images can be compared with
// one expectation.
std::vector<std::vector<bool>> ReadBits(TRSBitmap& b) {
    std::vector<std::vector<bool>> v(b.Height(), std::vector<bool>(b.Width()));
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            v[y][x] = b.GetPixels_rs1g(x, y);
    return v;
}

// Reference: cells x(k - 1)..x(k), rows Trunc((j - 1) H / H2)..Trunc(j H / H2).
std::vector<std::vector<bool>>
RefProject(int32_t W, int32_t H, int32_t W2, int32_t H2, bool WhiteWins,
           const std::function<int(int32_t, int32_t)>& Kind /* 0 black 1 white 2 none */) {
    // Every pixel starts in the losing colour, and a single source pixel of the winning kind in
    // its cell turns it. Pixels of kind 2 therefore never decide anything.
    std::vector<std::vector<bool>> out(H2, std::vector<bool>(W2, !WhiteWins));
    for (int32_t j = 0; j < H2; ++j)
        for (int32_t k = 0; k < W2; ++k) {
            // Neighbouring cells share their boundary column. From 16 to 4 columns they are 0..0,
            // 0..4, 4..8 and 8..12, so a test line has to lie at 12 or before to be seen. The
            // product is formed in 64 bits to keep large widths from overflowing.
            const int32_t x0 = k == 0 ? 0 : int32_t(int64_t(k - 1) * W / W2),
                          x1 = int32_t(int64_t(k) * W / W2);
            const int32_t y0 = j == 0 ? 0 : int32_t(int64_t(j - 1) * H / H2),
                          y1 = int32_t(int64_t(j) * H / H2);
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    if (Kind(x, y) == (WhiteWins ? 1 : 0))
                        out[j][k] = WhiteWins;
        }
    return out;
}

TEST(ProjectionTest, ThinLinesSurviveAQuarterSize) {
    // The two pictures are opposites with a line one pixel wide in column 9, which plain sampling
    // at a quarter of the size could step over.
    std::vector<std::string> blackLine(16, std::string(16, '.')), whiteLine(16, std::string(16, '#'));
    for (int32_t y = 0; y < 16; ++y) {
        blackLine[y][9] = '#';
        whiteLine[y][9] = '.';
    }
    blackLine[6] = std::string(16, '#'); // and one horizontal black line
    for (bool white : {false, true}) {
        auto s = Bits(white ? whiteLine : blackLine);
        TRSBitmap d(4, 4, TRSPixelFormat::rs24RGB); // becomes rs1g
        ProjectBWBitmap(*s, d, white);
        ASSERT_EQ(d.PixelFormat(), TRSPixelFormat::rs1g);
        ASSERT_EQ(d.Width(), 4);
        const auto got = ReadBits(d);
        // Column 9 lies in the cell of destination column 3 (x(2) = 8 .. x(3) = 12).
        for (int32_t j = 0; j < 4; ++j)
            EXPECT_EQ(got[j][3], white) << "row " << j;
        if (!white) {
            EXPECT_FALSE(got[2][0]); // row 6 in the cell of row 2 (4..8)
            // The cell of pixel (0, 0) is source pixel (0, 0) alone; both lines miss it, so it
            // stays white.
            EXPECT_TRUE(got[0][0]);
        }
        // The other way round the line is lost.
        TRSBitmap lost(4, 4, TRSPixelFormat::rs1g);
        // With the background colour winning, the cell holds background pixels beside the line,
        // and these decide it.
        ProjectBWBitmap(*s, lost, !white);
        EXPECT_EQ(ReadBits(lost)[0][3], !white);
    }
}

TEST(ProjectionTest, RgbThresholdsAndReference) {
    const int32_t W = 23, H = 17, W2 = 7, H2 = 5;
    std::mt19937 rng(4);
    Img src(W, H, 3);
    // The levels sit below, just below, on and just above the threshold of 128 and at the top, so
    // an error of one in either comparison changes the result.
    const uint8_t levels[] = {0, 127, 128, 129, 255};
    for (auto& v : src.V)
        v = levels[rng() % 5];
    auto s = ToBitmap(src, TRSPixelFormat::rs24RGB);
    // A pixel is black or white only when all three channels lie strictly on the same side of 128;
    // a channel of exactly 128 or channels on different sides make it neither.
    auto kind = [&](int32_t x, int32_t y) {
        const int32_t r = src.At(x, y, 0), g = src.At(x, y, 1), b = src.At(x, y, 2);
        if (r < 128 && g < 128 && b < 128)
            return 0;
        if (r > 128 && g > 128 && b > 128)
            return 1;
        return 2;
    };
    for (bool white : {false, true}) {
        TRSBitmap d(W2, H2, TRSPixelFormat::rs1g);
        std::vector<int32_t> progress;
        ProjectRGBToBW(*s, d, white, nullptr, [&](TObject*, int32_t p) { progress.push_back(p); });
        EXPECT_EQ(ReadBits(d), RefProject(W, H, W2, H2, white, kind));
        // There is one report for each destination row. For H2 = 5 the last is 400 / 5.5 = 72.7,
        // cut to 72, so this routine does not end at 100.
        EXPECT_EQ(progress.size(), size_t(H2));
        EXPECT_EQ(progress.back(), int32_t((H2 - 1) * 100 / (H2 + 0.5)));
    }
    // (128, 200, 200) is neither black nor white.
    Img one(1, 1, 3);
    one.At(0, 0, 0) = 128;
    one.At(0, 0, 1) = one.At(0, 0, 2) = 200;
    auto p = ToBitmap(one, TRSPixelFormat::rs24RGB);
    TRSBitmap bw(1, 1, TRSPixelFormat::rs1g), wb(1, 1, TRSPixelFormat::rs1g);
    ProjectRGBToBW(*p, bw, false);
    ProjectRGBToBW(*p, wb, true);
    EXPECT_TRUE(bw.GetPixels_rs1g(0, 0));  // stays white: not black
    EXPECT_FALSE(wb.GetPixels_rs1g(0, 0)); // stays black: not white
}

TEST(ProjectionTest, BitSourceMatchesReferenceAndRestoresAccess) {
    const int32_t W = 45, H = 30, W2 = 11, H2 = 8;
    std::mt19937 rng(8);
    auto s = std::make_unique<TRSBitmap>(W, H, TRSPixelFormat::rs1g);
    // About one pixel in seven is black, so both colours occur and letting black or white win
    // gives clearly different pictures.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            s->SetPixels_rs1g(x, y, rng() % 7 != 0);
    auto kind = [&](int32_t x, int32_t y) { return s->GetPixels_rs1g(x, y) ? 1 : 0; };
    // Both references read the source through GetPixels_rs1g before the first projection, so they
    // do not depend on what the routine does to the bitmap's access state.
    const auto refB = RefProject(W, H, W2, H2, false, kind);
    const auto refW = RefProject(W, H, W2, H2, true, kind);
    // Source and destination must both be readable and writable again after the call, whatever
    // access the routine asked for while it worked.
    const TRSDataAccess rw{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite};
    for (bool white : {false, true}) {
        TRSBitmap d(W2, H2, TRSPixelFormat::rs1g);
        ProjectBWBitmap(*s, d, white);
        EXPECT_EQ(ReadBits(d), white ? refW : refB);
        EXPECT_EQ(s->Access(), rw);
        EXPECT_EQ(d.Access(), rw);
    }
}

// ---------------------------------------------------------------------------
// 1-bit to gray

// Reference box average: row band Trunc(fy j - fy/2) .. Trunc(Trunc(fy)/2 + fy j), column
// band Trunc(fx k - fx/2) .. Trunc(fx/2 + fx k), offset by the rectangle and limited.
Img RefShrink(TRSBitmap& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t W2, int32_t H2) {
    Img d(W2, H2, 3);
    // Source pixels per destination pixel in each direction, taken from the rectangle with
    // inclusive corners and not from the whole bitmap.
    const double fy = double(y2 - y1 + 1) / H2, fx = double(x2 - x1 + 1) / W2;
    for (int32_t j = 0; j < H2; ++j)
        for (int32_t k = 0; k < W2; ++k) {
            // The lower row limit uses half of the truncated factor, unlike the column limit. With
            // 47 rows into 15, fy is 3.133, and row 11 ends at Trunc(1.5 + 34.467) = 35, where the
            // column formula would give 36.
            int64_t r0 = y1 + Trunc(fy * j - fy / 2), r1 = y1 + Trunc(double(Trunc(fy)) / 2 + fy * j);
            int64_t c0 = x1 + Trunc(fx * k - fx / 2), c1 = x1 + Trunc(fx / 2 + fx * k);
            // The rectangle may reach outside the bitmap. Both ends of a band are limited to the
            // same range, so a band lying outside shrinks to the border row or column and n is
            // never 0.
            r0 = std::clamp<int64_t>(r0, 0, s.Height() - 1);
            r1 = std::clamp<int64_t>(r1, 0, s.Height() - 1);
            c0 = std::clamp<int64_t>(c0, 0, s.Width() - 1);
            c1 = std::clamp<int64_t>(c1, 0, s.Width() - 1);
            int64_t set = 0, n = 0;
            for (int64_t y = r0; y <= r1; ++y)
                for (int64_t x = c0; x <= c1; ++x) {
                    set += s.GetPixels_rs1g(int32_t(x), int32_t(y));
                    ++n;
                }
            // The share of set pixels is scaled to 0..255 and truncated, and the same gray goes
            // into all three channels.
            for (int32_t c = 0; c < 3; ++c)
                d.At(k, j, c) = int32_t(255 * set / n);
        }
    return d;
}

TEST(ShrinkBWToGrayTest, EqualsBoxAverages) {
    const int32_t W = 61, H = 47;
    std::mt19937 rng(21);
    TRSBitmap s(W, H, TRSPixelFormat::rs1g);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            s.SetPixels_rs1g(x, y, (rng() % 3) != 0);
    struct C {
        int32_t x1, y1, x2, y2, W2, H2;
    };
    // The list includes a reduction barely above factor 1, a part of the source, a rectangle
    // reaching beyond every side, and single pixels both as result and as source.
    const C cases[] = {
        {0, 0, W - 1, H - 1, 20, 15}, {0, 0, W - 1, H - 1, 7, 3},   {0, 0, W - 1, H - 1, 1, 1},
        {5, 9, 40, 30, 12, 7},        {0, 0, W - 1, H - 1, 60, 46}, {-6, -4, W + 5, H + 3, 9, 9},
        {10, 10, 10, 10, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " -> " << c.W2 << "x" << c.H2);
        TRSBitmap d(c.W2, c.H2, TRSPixelFormat::rs24RGB);
        ShrinkBWToGray(s, c.x1, c.y1, c.x2, c.y2, d);
        EXPECT_EQ(FromBitmap(d).V, RefShrink(s, c.x1, c.y1, c.x2, c.y2, c.W2, c.H2).V);
    }
    // An all-set 4 x 4 block into 2 x 2 is 255; a checkerboard into 1 x 1 is the share.
    TRSBitmap checker(4, 4, TRSPixelFormat::rs1g), one(1, 1, TRSPixelFormat::rs24RGB);
    // Pixels with an even x + y are set, so in the block 0..2 by 0..2 the corners and the centre
    // count: 5 of 9, and 1275 / 9 is cut to 141.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            checker.SetPixels_rs1g(x, y, (x + y) % 2 == 0);
    ShrinkBWToGray(checker, 0, 0, 3, 3, one);
    // fx = 4: columns Trunc(-2)..Trunc(2) limited = 0..2; rows 0..Trunc(2) = 0..2: 5 of 9 set.
    EXPECT_EQ(FromBitmap(one).V, std::vector<int32_t>(3, 255 * 5 / 9));
}

// Reference enlargement: 17-bit weights, a full work image W2 x H.
Img RefBWEnlarge(TRSBitmap& s, int32_t W2, int32_t H2) {
    const int32_t W = s.Width(), H = s.Height();
    // Either factor may be below 1, as in the 7 x 29 case; that direction is then sampled at the
    // computed positions without averaging.
    const double ax = double(W2) / W, ay = double(H2) / H;
    std::vector<int32_t> work(size_t(W2) * H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t i = 0; i < W2; ++i) {
            const double t = i / ax;
            const int32_t x0 = int32_t(Trunc(t));
            // The weight is the fraction in units of 1 / 131072, that is 2 to the power of 17.
            // Truncating it keeps it below 131072, so the product with a difference of up to 255
            // fits in 32 bits.
            const int32_t w = int32_t(Trunc((t - x0) * 131072));
            const int32_t L = s.GetPixels_rs1g(x0, y) ? 255 : 0,
                          R = s.GetPixels_rs1g(std::min(x0 + 1, W - 1), y) ? 255 : 0;
            // The shift rounds down for negative products too. Halfway from 0 to 255 gives 127,
            // and halfway from 255 to 0 gives 255 - 128 = 127, so both directions agree; a
            // division would truncate towards zero and give 128 for the second.
            work[size_t(y) * W2 + i] = L + (((R - L) * w) >> 17);
        }
    Img d(W2, H2, 3);
    for (int32_t r = 0; r < H2; ++r) {
        const double y = r / ay;
        // The last row has no row below it and is paired with itself, which makes the weight
        // irrelevant there.
        const int32_t y0 = int32_t(Trunc(y)), y1 = y0 + 1 < H ? y0 + 1 : y0;
        const int32_t w = int32_t(Trunc((y - y0) * 131072));
        for (int32_t i = 0; i < W2; ++i) {
            const int32_t U = work[size_t(y0) * W2 + i], D = work[size_t(y1) * W2 + i];
            for (int32_t c = 0; c < 3; ++c)
                d.At(i, r, c) = U + (((D - U) * w) >> 17);
        }
    }
    return d;
}

TEST(ResampleBWToGrayTest, CopyShrinkAndFixedPointEnlargement) {
    const int32_t W = 19, H = 13;
    std::mt19937 rng(2);
    TRSBitmap s(W, H, TRSPixelFormat::rs1g);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            s.SetPixels_rs1g(x, y, rng() & 1);

    // Equal sizes give a plain copy: the destination was made as 24-bit and must come back as a
    // 1-bit bitmap with the same pixels.
    TRSBitmap same(W, H, TRSPixelFormat::rs24RGB);
    ResampleBWToGray(s, same);
    ASSERT_EQ(same.PixelFormat(), TRSPixelFormat::rs1g);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            ASSERT_EQ(same.GetPixels_rs1g(x, y), s.GetPixels_rs1g(x, y));

    // Both directions shrink, so the result has to be the box average over the whole source.
    TRSBitmap small(7, 5, TRSPixelFormat::rs24RGB);
    ResampleBWToGray(s, small);
    EXPECT_EQ(FromBitmap(small).V, RefShrink(s, 0, 0, W - 1, H - 1, 7, 5).V);

    // The cases are growth in both directions, growth in width alone, and a narrower but taller
    // image; as soon as one direction grows, the fixed-point interpolation is expected for both.
    for (const auto& sz : {SizeCase{W, H, 50, 31}, SizeCase{W, H, 40, 13}, SizeCase{W, H, 7, 29}}) {
        TRSBitmap big(sz.W2, sz.H2, TRSPixelFormat::rs24RGB);
        ResampleBWToGray(s, big);
        EXPECT_EQ(FromBitmap(big).V, RefBWEnlarge(s, sz.W2, sz.H2).V) << sz.W2 << "x" << sz.H2;
    }
}

// ---------------------------------------------------------------------------
// Area-interpolated resampling: reference walking every piece with doubles.

struct RefPiece {
    // One stretch of an axis that lies inside a single source pixel and a single destination
    // pixel, named by their indices.
    int32_t Src, Dst;
    // Len is the length in source pixels and serves as the area weight. Frac is where the piece
    // ends within its source pixel, 1 at the pixel's far edge, and serves as the interpolation
    // position.
    double Len, Frac;
};
// The boundaries of both grids merged in order; a destination boundary within 1e-4 of a
// source boundary is taken as both.
std::vector<RefPiece> RefCut(int32_t N, int32_t N2) {
    // Destination boundaries lie at multiples of r in source units. From 3 to 2 they are 1.5 and
    // 3, which together with 1, 2 and 3 gives pieces of length 1, 0.5, 0.5 and 1 with Frac 1, 0.5,
    // 1 and 1.
    const double r = double(N) / N2;
    struct B {
        double At;
        bool Dst, Src;
    };
    std::vector<B> bounds;
    int32_t k = 1, i = 1;
    while (k <= N2 || i <= N) {
        // A grid that has run out gets a boundary far beyond any real one, so the other grid is
        // taken until it is finished too.
        const double d = k <= N2 ? k * r : 1e300, s = i <= N ? double(i) : 1e300;
        if (d < s + 1e-4) {
            // Advancing both counters at once keeps a rounding error in k * r from leaving a
            // sliver between two boundaries that are meant to coincide, which would have a wrong
            // Frac.
            const bool both = d > s - 1e-4;
            bounds.push_back({d, true, both});
            ++k;
            if (both)
                ++i;
        } else {
            bounds.push_back({s, false, true});
            ++i;
        }
    }
    std::vector<RefPiece> p;
    double prev = 0;
    int32_t src = 0, dst = 0;
    for (const auto& b : bounds) {
        // Once either grid has used up its pixels, a further boundary would name an index outside
        // the image.
        if (src >= N || dst >= N2)
            break;
        p.push_back({src, dst, b.At - prev, (b.Dst && !b.Src) ? b.At - src : 1.0});
        prev = b.At;
        // Crossing a boundary moves on in the grid it belongs to; a shared one moves both, as at
        // the end of the axis.
        if (b.Src)
            ++src;
        if (b.Dst)
            ++dst;
    }
    return p;
}

Img RefArea(const Img& s, const Img* alpha, int32_t W2, int32_t H2, bool Bicubic, int32_t Max) {
    const int32_t W = s.W, H = s.H, NC = s.NC;
    const double rx = double(W) / W2, ry = double(H) / H2;
    // Only directions that grow are interpolated. A factor of exactly 1 counts as not growing, so
    // its samples are used as they are.
    const bool ex = rx < 1, ey = ry < 1;
    const auto px = RefCut(W, W2), py = RefCut(H, H2);
    // Coordinates are limited to the image, so the interpolation kernels can ask for neighbours
    // beyond the border and get the border pixel repeated.
    auto P = [&](int32_t x, int32_t y, int32_t c) {
        return double(s.At(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1), c));
    };
    // Without an alpha channel every pixel counts as fully opaque, so the comparison of neighbours
    // below finds no difference and the plain interpolation applies.
    auto A = [&](int32_t x, int32_t y) {
        return alpha ? alpha->At(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1), 0) / 255.0 : 1.0;
    };
    std::vector<double> acc(size_t(W2) * H2 * NC, 0.0);
    for (const auto& qy : py)
        for (const auto& qx : px) {
            // A pair of pieces is a rectangle inside one source and one destination pixel. Its
            // value is evaluated once, at the end position of both pieces. From 2 to 4 pixels the
            // positions are 0.5 and 1, and at 1 the interpolation yields the next source pixel
            // entirely.
            const int32_t x = qx.Src, j = qy.Src;
            const double S = qx.Frac, J = qy.Frac;
            for (int32_t c = 0; c < NC; ++c) {
                double v;
                if (!ex && !ey)
                    v = P(x, j, c);
                else if (!Bicubic) {
                    if (ex && ey) {
                        // The order is this pixel, its right neighbour, the one below, and the one
                        // below to the right; nx and ny must list the coordinates in the same
                        // order.
                        const double al[4] = {A(x, j), A(x + 1, j), A(x, j + 1), A(x + 1, j + 1)};
                        const int32_t nx[4] = {x, x + 1, x, x + 1}, ny[4] = {j, j, j + 1, j + 1};
                        int last = -1;
                        // Finds the last neighbour whose alpha exceeds that of at least one other,
                        // which is not always the largest. Alphas 255, 85, 170, 0 give index 2; 0,
                        // 255, 0, 255 give index 3. If all four are equal, last stays -1 and the
                        // colours are interpolated.
                        for (int q = 0; q < 4; ++q)
                            for (int o = 0; o < 4; ++o)
                                if (al[q] > al[o])
                                    last = q;
                        if (last < 0)
                            v = ((1 - S) * P(x, j, c) + S * P(x + 1, j, c)) * (1 - J) +
                                J * ((1 - S) * P(x, j + 1, c) + S * P(x + 1, j + 1, c));
                        else
                            v = P(nx[last], ny[last], c);
                    } else if (ex)
                        v = P(x, j, c) * (1 - S) + P(x + 1, j, c) * S;
                    else
                        v = P(x, j, c) * (1 - J) + P(x, j + 1, c) * J;
                } else if (ex && ey) {
                    // The four rows around the position are interpolated horizontally first, each
                    // limited to 0..Max and rounded to an integer, and only then combined
                    // vertically. Leaving out that rounding would shift some results.
                    double rowv[4];
                    for (int32_t d = -1; d <= 2; ++d)
                        rowv[d + 1] =
                            double(Round(CubicSample(P(x - 1, j + d, c), P(x, j + d, c), P(x + 1, j + d, c),
                                                     P(x + 2, j + d, c), Max, 0, S)));
                    v = CubicSample(rowv[0], rowv[1], rowv[2], rowv[3], Max, 0, J);
                } else if (ex)
                    v = CubicSample(P(x - 1, j, c), P(x, j, c), P(x + 1, j, c), P(x + 2, j, c), Max, 0, S);
                else
                    v = CubicSample(P(x, j - 1, c), P(x, j, c), P(x, j + 1, c), P(x, j + 2, c), Max, 0, J);
                // The value is weighted with the rectangle's area in source pixels; several
                // rectangles can add to the same destination pixel.
                acc[(size_t(qy.Dst) * W2 + qx.Dst) * NC + c] += v * qx.Len * qy.Len;
            }
        }
    Img d(W2, H2, NC);
    // The rectangles of one destination pixel have a total area of rx * ry, so this factor turns
    // the weighted sum into a mean.
    const double inv = 1.0 / (rx * ry);
    for (size_t i = 0; i < acc.size(); ++i)
        d.V[i] = int32_t(std::clamp<int64_t>(Round(acc[i] * inv), 0, Max));
    return d;
}

// Chooses the routine by the sample width. The 16-bit routine takes no alpha channel, so a bitmap
// passed for it would be dropped here.
void RunArea(TRSBitmap& s, TRSBitmap& d, TRSBitmap* alpha, bool Bicubic) {
    if (Info(s.PixelFormat()).Bytes == 1)
        ResampleAreaInterpolated8(s, d, alpha, nullptr, nullptr, Bicubic);
    else
        ResampleAreaInterpolated16(s, d, Bicubic);
}

TEST(ResampleAreaInterpolatedTest, MatchesPieceReference) {
    const TRSPixelFormat formats[] = {TRSPixelFormat::rs8g, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs32RGB,
                                      TRSPixelFormat::rs16g, TRSPixelFormat::rs48RGB};
    for (TRSPixelFormat pf : formats) {
        const FmtInfo fi = Info(pf);
        const int32_t mx = fi.Bytes == 1 ? 255 : 65535;
        for (const auto& c : kSizes)
            for (bool cubic : {false, true}) {
                SCOPED_TRACE(testing::Message() << Name(pf) << (cubic ? " bicubic " : " bilinear ") << c.W
                                                << "x" << c.H << " -> " << c.W2 << "x" << c.H2);
                const Img src = Picture(c.W, c.H, fi.NC, mx, 3 + c.W2);
                auto s = ToBitmap(src, pf);
                TRSBitmap d(c.W2, c.H2, pf);
                RunArea(*s, d, nullptr, cubic);
                const Diff df = Compare(FromBitmap(d), RefArea(src, nullptr, c.W2, c.H2, cubic, mx));
                // Sums are formed in another order (and in single precision for 8 bits):
                // only values next to a rounding tie may land on the other side.
                EXPECT_LE(df.Max, 1);
                // On small images the share leaves no room at all: one differing sample among the
                // 9 of a 3 x 3 gray result is already 11 percent. In a 97 x 71 gray result up to
                // 68 of 6887 samples may differ.
                EXPECT_LE(df.Share, 0.01);
            }
    }
}

TEST(ResampleAreaInterpolatedTest, ShrinkingIsTheExactAreaAverageForBothKernels) {
    // 3 x 3 cells of a 9 x 6 image into 3 x 2: every pixel is the cell's mean.
    const Img src = Random(9, 6, 3, 255, 77);
    auto s = ToBitmap(src, TRSPixelFormat::rs24RGB);
    TRSBitmap bl(3, 2, TRSPixelFormat::rs24RGB), bc(3, 2, TRSPixelFormat::rs24RGB);
    ResampleAreaInterpolated8(*s, bl, nullptr, nullptr, nullptr, false);
    ResampleAreaInterpolated8(*s, bc, nullptr, nullptr, nullptr, true);
    const Img l = FromBitmap(bl);
    // No interpolation takes place when both directions shrink, so the kernel flag must have no
    // effect.
    EXPECT_EQ(l.V, FromBitmap(bc).V);
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t k = 0; k < 3; ++k)
            for (int32_t c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t x = 0; x < 3; ++x)
                        sum += src.At(3 * k + x, 3 * j + y, c);
                // A sum divided by 9 can never end in exactly one half, so the rounding rule for
                // ties plays no part and the match can be exact.
                EXPECT_EQ(l.At(k, j, c), Round(sum / 9.0));
            }
    // Uneven factors too: both kernels agree whenever both directions shrink.
    const Img big = Picture(50, 41, 1, 65535, 5);
    // With 50 x 41 into 17 x 9 the cells cut through source pixels, so the partial weights of both
    // kernels are compared as well.
    auto b16 = ToBitmap(big, TRSPixelFormat::rs16g);
    TRSBitmap l16(17, 9, TRSPixelFormat::rs16g), c16(17, 9, TRSPixelFormat::rs16g);
    ResampleAreaInterpolated16(*b16, l16, false);
    ResampleAreaInterpolated16(*b16, c16, true);
    EXPECT_EQ(FromBitmap(l16).V, FromBitmap(c16).V);
}

TEST(ResampleAreaInterpolatedTest, BicubicOvershootIsLimited) {
    // A hard step 0 | max: the cubic kernel overshoots on both sides of it.
    for (TRSPixelFormat pf : {TRSPixelFormat::rs8g, TRSPixelFormat::rs16g}) {
        const int32_t mx = Info(pf).Bytes == 1 ? 255 : 65535;
        Img step(8, 8, 1);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                step.At(x, y, 0) = (x >= 4) != (y >= 4) ? mx : 0;
        // The picture has dark top left and bottom right quadrants and bright ones in the other
        // two corners, so the kernel meets rising and falling steps in both directions.
        auto s = ToBitmap(step, pf);
        TRSBitmap d(37, 37, pf);
        RunArea(*s, d, nullptr, true);
        const Img got = FromBitmap(d);
        // Far inside the bright quadrants stays bright; a wrapped overshoot would be dark.
        for (int32_t y = 0; y < 37; ++y)
            for (int32_t x = 0; x < 37; ++x) {
                // The step lies at destination position 4 * 37 / 8 = 18.5. Columns and rows 14 to
                // 21 belong to the transition and are left out of the limits below.
                const bool brightX = x >= 22, brightY = y >= 22, darkX = x < 14, darkY = y < 14;
                if ((brightX && darkY) || (darkX && brightY)) {
                    // An 8-bit overshoot to 260 that wrapped would be stored as 4, far below this
                    // limit of 229; an undershoot that wrapped would break the upper limit for the
                    // dark quadrants in the same way.
                    ASSERT_GE(got.At(x, y, 0), mx * 9 / 10) << x << "," << y;
                }
                if ((darkX && darkY) || (brightX && brightY)) {
                    ASSERT_LE(got.At(x, y, 0), mx / 10) << x << "," << y;
                }
            }
        EXPECT_LE(Compare(got, RefArea(step, nullptr, 37, 37, true, mx)).Max, 1);
    }
}

TEST(ResampleAreaInterpolatedTest, AlphaKeepsTransparentColoursOut) {
    // Left half transparent red, right half opaque blue.
    const int32_t W = 8, H = 4;
    Img rgb(W, H, 3), alpha(W, H, 1);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const bool left = x < W / 2;
            rgb.At(x, y, 2) = left ? 255 : 0; // bytes are blue, green, red
            rgb.At(x, y, 0) = left ? 0 : 255;
            alpha.At(x, y, 0) = left ? 0 : 255;
        }
    auto s = ToBitmap(rgb, TRSPixelFormat::rs24RGB);
    auto a = ToBitmap(alpha, TRSPixelFormat::rs8g);
    // With whole factors each destination pixel lies inside one source pixel, so no averaging
    // across the colour border can blend the two colours.
    for (int32_t f : {2, 3, 4}) {
        TRSBitmap d(W * f, H * f, TRSPixelFormat::rs24RGB);
        ResampleAreaInterpolated8(*s, d, a.get(), nullptr, nullptr, false);
        const Img got = FromBitmap(d);
        for (int32_t y = 0; y < H * f; ++y)
            for (int32_t x = 0; x < W * f; ++x) {
                const bool red = got.At(x, y, 2) == 255 && got.At(x, y, 0) == 0;
                const bool blue = got.At(x, y, 0) == 255 && got.At(x, y, 2) == 0;
                // Where the neighbours' alphas differ, one pixel's colour is taken whole. At
                // factor 2, columns 6 and 7 still belong to the transparent source column 3 but
                // take the blue of column 4.
                ASSERT_TRUE(red || blue) << "factor " << f << " at " << x << "," << y;
            }
        EXPECT_EQ(Compare(got, RefArea(rgb, &alpha, W * f, H * f, false, 255)).Max, 0);
        // Without the alpha channel the border mixes.
        TRSBitmap mixed(W * f, H * f, TRSPixelFormat::rs24RGB);
        ResampleAreaInterpolated8(*s, mixed, nullptr, nullptr, nullptr, false);
        const Img m = FromBitmap(mixed);
        bool purple = false;
        // This is the counter-check: it shows that the picture really would mix at the border, so
        // the pure colours above are due to the alpha channel.
        for (int32_t x = 0; x < W * f; ++x)
            purple |= m.At(x, 0, 0) > 0 && m.At(x, 0, 2) > 0;
        EXPECT_TRUE(purple);
    }
    // Random alpha against the reference, with an uneven factor.
    const Img r = Picture(11, 9, 3, 255, 8), ra = Random(11, 9, 1, 3, 9);
    Img ral = ra;
    // Alpha is drawn from 0..3 and spread to 0, 85, 170 and 255. With only four levels, equal and
    // unequal neighbours both occur often, which exercises both branches of the alpha rule.
    for (auto& v : ral.V)
        v *= 85;
    auto rs = ToBitmap(r, TRSPixelFormat::rs24RGB);
    auto ras = ToBitmap(ral, TRSPixelFormat::rs8g);
    TRSBitmap rd(29, 20, TRSPixelFormat::rs24RGB);
    ResampleAreaInterpolated8(*rs, rd, ras.get(), nullptr, nullptr, false);
    EXPECT_LE(Compare(FromBitmap(rd), RefArea(r, &ral, 29, 20, false, 255)).Max, 1);
}

TEST(ResampleAreaInterpolatedTest, ThirtyTwoBitKeepsAllFourBytes) {
    Img src(5, 4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // The first three bytes are constant and must stay so. The fourth varies by column, so
            // it shows whether that byte is interpolated like the others instead of being dropped
            // or filled.
            src.At(x, y, 0) = 10;
            src.At(x, y, 1) = 20;
            src.At(x, y, 2) = 30;
            src.At(x, y, 3) = 200 + x;
        }
    auto s = ToBitmap(src, TRSPixelFormat::rs32RGB);
    TRSBitmap d(15, 9, TRSPixelFormat::rs32RGB);
    ResampleAreaInterpolated8(*s, d, nullptr, nullptr, nullptr, false);
    const Img got = FromBitmap(d);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 15; ++x) {
            EXPECT_EQ(got.At(x, y, 0), 10);
            EXPECT_EQ(got.At(x, y, 2), 30);
            EXPECT_GE(got.At(x, y, 3), 200);
            EXPECT_LE(got.At(x, y, 3), 204);
        }
    // The exact comparison also covers byte 1, which the loop above does not look at.
    EXPECT_EQ(Compare(got, RefArea(src, nullptr, 15, 9, false, 255)).Max, 0);
}

TEST(ResampleAreaInterpolatedTest, OtherFormatsAndBandsAndProgress) {
    auto p = std::make_unique<TRSBitmap>(4, 4, TRSPixelFormat::rs8p);
    TRSBitmap d(8, 8, TRSPixelFormat::rs8p);
    // Neither routine handles this palette format. The first row of the destination is saved so
    // the check does not rely on what a new bitmap contains.
    std::vector<uint8_t> before(static_cast<const uint8_t*>(d.GetScanLine(0)),
                                static_cast<const uint8_t*>(d.GetScanLine(0)) + 8);
    ResampleAreaInterpolated8(*p, d, nullptr, nullptr, nullptr, false);
    ResampleAreaInterpolated16(*p, d, true);
    EXPECT_EQ(std::memcmp(before.data(), d.GetScanLine(0), 8), 0);

    const Img src = Picture(310, 250, 3, 255, 6);
    auto s = ToBitmap(src, TRSPixelFormat::rs24RGB);
    for (const auto& sz : {SizeCase{310, 250, 103, 83}, SizeCase{310, 250, 620, 500}})
        for (bool cubic : {false, true}) {
            TRSBitmap one(sz.W2, sz.H2, TRSPixelFormat::rs24RGB), many(sz.W2, sz.H2, TRSPixelFormat::rs24RGB);
            std::vector<int32_t> progress;
            WithThreads(1, [&] {
                ResampleAreaInterpolated8(
                    *s, one, nullptr, nullptr, [&](TObject*, int32_t v) { progress.push_back(v); }, cubic);
            });
            WithThreads(4, [&] { ResampleAreaInterpolated8(*s, many, nullptr, nullptr, nullptr, cubic); });
            EXPECT_EQ(FromBitmap(one).V, FromBitmap(many).V);
            // Unlike the fast linear passes, this routine reports once for each destination row
            // and ends at exactly 100.
            ASSERT_EQ(progress.size(), size_t(sz.H2));
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_EQ(progress.back(), 100);
        }
}

TEST(CubicSampleTest, InterpolatesAndLimits) {
    struct C {
        double pm1, p0, p1, p2, t, expect;
    };
    // For the third case from the end, 255 * -0.125 = -31.9 is limited to 0; for the next, 255 *
    // (0.625 + 0.625 - 0.125) = 286.9 is limited to 255. In the last the outer samples are 0,
    // which leaves 200 * 0.625 = 125.
    const C cases[] = {
        {1, 2, 3, 4, 0, 2},           // at a sample: the sample
        {1, 2, 3, 4, 1, 3},           //
        {1, 2, 3, 4, 0.5, 2.5},       // linear data stays linear
        {0, 0, 255, 255, 0.5, 127.5}, // symmetric step
        {0, 0, 0, 255, 0.5, 0},       // undershoot limited to the lower limit
        {255, 255, 255, 0, 0.5, 255}, // overshoot limited to the upper limit
        {0, 100, 100, 0, 0.5, 125},   // k(0.5) = 0.625, k(1.5) = -0.125
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CubicSample(c.pm1, c.p0, c.p1, c.p2, 255, 0, c.t), c.expect)
            << c.pm1 << " " << c.p0 << " " << c.p1 << " " << c.p2 << " @" << c.t;
}

// File-stored bitmaps hand out one row window at a time: every routine must give the same
// pixels as with memory bitmaps.
TEST(ResampleFastStorageTest, FileStoredBitmapsGiveTheSamePixels) {
    const Img src = Picture(37, 29, 3, 255, 12);
    auto memSrc = ToBitmap(src, TRSPixelFormat::rs24RGB);
    TRSBitmap fileSrc;
    // The threshold has to be set before Allocate, which then places the pixels in a file; the
    // location is asserted because the comparison would prove nothing with two memory bitmaps.
    fileSrc.SetMinFileSize(1);
    ASSERT_TRUE(fileSrc.Allocate(37, 29, TRSPixelFormat::rs24RGB));
    ASSERT_EQ(fileSrc.Location(), TRSLocation::rsFile);
    Put(fileSrc, src);
    // Makes destinations the same way, so the routines read and write through row windows at once.
    auto fileDest = [](int32_t W, int32_t H, TRSPixelFormat Fmt) {
        auto d = std::make_unique<TRSBitmap>();
        d->SetMinFileSize(1);
        d->Allocate(W, H, Fmt);
        return d;
    };
    using Run = std::function<void(TRSBitmap&, TRSBitmap&)>;
    struct C {
        const char* Name;
        int32_t W2, H2;
        Run Fn;
    };
    const C cases[] = {
        {"fast linear down", 13, 11, [](TRSBitmap& s, TRSBitmap& d) { ResampleFastLinear24(s, d); }},
        {"fast linear up", 80, 61, [](TRSBitmap& s, TRSBitmap& d) { ResampleFastLinear24(s, d); }},
        {"bilinear down", 13, 11,
         [](TRSBitmap& s, TRSBitmap& d) {
             ResampleAreaInterpolated8(s, d, nullptr, nullptr, nullptr, false);
         }},
        {"bilinear up", 80, 61,
         [](TRSBitmap& s, TRSBitmap& d) {
             ResampleAreaInterpolated8(s, d, nullptr, nullptr, nullptr, false);
         }},
        {"bicubic up", 80, 61,
         [](TRSBitmap& s, TRSBitmap& d) {
             ResampleAreaInterpolated8(s, d, nullptr, nullptr, nullptr, true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSBitmap mem(c.W2, c.H2, TRSPixelFormat::rs24RGB);
        // The memory run supplies the expected pixels. The other tests compare such runs with the
        // references, so here only the storage differs.
        c.Fn(*memSrc, mem);
        auto file = fileDest(c.W2, c.H2, TRSPixelFormat::rs24RGB);
        c.Fn(fileSrc, *file);
        EXPECT_EQ(FromBitmap(*file).V, FromBitmap(mem).V);
    }
    // 1-bit sources: projection and gray levels.
    TRSBitmap bits(45, 33, TRSPixelFormat::rs1g), fileBits;
    fileBits.SetMinFileSize(1);
    ASSERT_TRUE(fileBits.Allocate(45, 33, TRSPixelFormat::rs1g));
    std::mt19937 rng(5);
    for (int32_t y = 0; y < 33; ++y)
        for (int32_t x = 0; x < 45; ++x) {
            // The value is drawn once and written to both bitmaps; drawing it in each call would
            // give two different pictures.
            const bool v = rng() % 3 != 0;
            bits.SetPixels_rs1g(x, y, v);
            fileBits.SetPixels_rs1g(x, y, v);
        }
    TRSBitmap projMem(11, 8, TRSPixelFormat::rs1g);
    auto projFile = fileDest(11, 8, TRSPixelFormat::rs1g);
    ProjectBWBitmap(bits, projMem, false);
    ProjectBWBitmap(fileBits, *projFile, false);
    EXPECT_EQ(ReadBits(*projFile), ReadBits(projMem));
    // The first size is an exact third and takes the box average, the second takes the fixed-point
    // enlargement, so both ways of producing gray levels are read from file storage.
    for (const auto& sz : {SizeCase{45, 33, 15, 11}, SizeCase{45, 33, 90, 70}}) {
        TRSBitmap grayMem(sz.W2, sz.H2, TRSPixelFormat::rs24RGB);
        auto grayFile = fileDest(sz.W2, sz.H2, TRSPixelFormat::rs24RGB);
        ResampleBWToGray(bits, grayMem);
        ResampleBWToGray(fileBits, *grayFile);
        EXPECT_EQ(FromBitmap(*grayFile).V, FromBitmap(grayMem).V) << sz.W2;
    }
}

} // namespace resamplefast_test
} // namespace rs
