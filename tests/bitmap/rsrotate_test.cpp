/*
 * Checks bitmap rotation, flipping, negation and the search for opaque bounds against results
 * obtained another way. A typical test fills a source with repeatable noise, runs the function
 * under test, and compares the pixels with a coordinate mapping, a second routine, a plain
 * per-pixel calculation, a stored hash or the output of an external tool. Rotations that take a
 * separate destination leave the source usable as the reference, while those that work in place
 * need a copy made first. The vector switch and the thread settings are shared by the whole
 * process, so tests that change them put them back at the end.
 */
#include "rsrotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "required_tool.h"
#include "rsbitmapflip.h"
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsdib_test_util.h"
#include "rsgeometry.h"
#include "rsrotate_p.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "temp_dir.h"

namespace rs {
namespace rsrotate_test {

using Bytes = std::vector<uint8_t>;

// Mixes the bits of v by shifts and wrapping unsigned multiplications, so neighbouring inputs give
// unrelated outputs and the same input gives the same noise on each run. Zero maps to zero.
uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// A bitmap whose every pixel byte is pseudo-random (rs1g: every bit).
std::unique_ptr<TRSBitmap> Noise(int32_t W, int32_t H, TRSPixelFormat Fmt, uint32_t Seed = 1) {
    // The content depends only on the arguments, so two calls with the same size, format and seed
    // can stand in for a copy.
    auto b = std::make_unique<TRSBitmap>(W, H, Fmt);
    // Counts the bytes that hold pixels, without row padding: 21 pixels of rs1g take (21 + 7) / 8
    // = 3 bytes, 13 pixels of rs24RGB take 13 * 24 / 8 = 39.
    const int32_t bytes = Fmt == TRSPixelFormat::rs1g ? (W + 7) / 8 : W * b->BitCount() / 8;
    for (int32_t y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(b->GetScanLine(y));
        // Rows are spaced 4096 inputs apart, so no two bytes share a hash input as long as a row
        // is no longer than 4096 bytes.
        for (int32_t i = 0; i < bytes; ++i)
            r[i] = static_cast<uint8_t>(Hash(Seed * 7919U + static_cast<uint32_t>(y * 4096 + i)));
        // Clears the unused low bits of the last byte, because some tests compare whole bytes.
        // With W = 21, five bits are in use and the mask is 0xFF << 3 cut to 0xF8.
        if (Fmt == TRSPixelFormat::rs1g && W % 8 != 0)
            r[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - W % 8));
        // Random bytes could form NaN or huge floats, so these rows are overwritten with values
        // from 0 to 1. The seed plays no part here.
        if (Fmt == TRSPixelFormat::rs32f)
            for (int32_t x = 0; x < W; ++x)
                reinterpret_cast<float*>(r)[x] =
                    static_cast<float>(Hash(static_cast<uint32_t>(y * W + x)) % 1000) / 999.0f;
    }
    // Entry i is {i, 255 - i, i * 7 modulo 256}; entry 40 is {40, 215, 24}. Tests rebuild this
    // formula to see whether the palette survived, so a change here must be made there too.
    if (Fmt == TRSPixelFormat::rs8p)
        for (int32_t i = 0; i < 256; ++i)
            b->SetPalette(
                i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
    // For rs8p the pixel bytes are palette indices, which is why tests look at indices and palette
    // separately.
    return b;
}

// The stored bytes of pixel (x, y); an rs1g pixel as one byte 0 or 1.
Bytes PixelBytes(TRSBitmap& b, int32_t x, int32_t y) {
    // Single bits cannot be addressed as bytes, so they are widened to 0 or 1; this lets the
    // comparing helpers treat all formats alike.
    if (b.PixelFormat() == TRSPixelFormat::rs1g)
        return {static_cast<uint8_t>(b.GetPixels_rs1g(x, y) ? 1 : 0)};
    const int32_t bpp = b.BitCount() / 8;
    // The offset is widened before the multiplication, and the row is fetched anew on each call,
    // so no row pointer has to outlive another row access.
    const auto* p = static_cast<const uint8_t*>(b.GetScanLine(y)) + static_cast<ptrdiff_t>(x) * bpp;
    return Bytes(p, p + bpp);
}

// Every pixel of Rotated equals Src's pixel Map(x, y).
template <class Fn> void ExpectMapped(TRSBitmap& Src, TRSBitmap& Rotated, Fn Map) {
    // Walks the destination rather than the source, so a destination pixel that was never written
    // cannot go unnoticed. Map fills in the source position and must keep it inside Src.
    for (int32_t y = 0; y < Rotated.Height(); ++y)
        for (int32_t x = 0; x < Rotated.Width(); ++x) {
            int32_t sx = 0, sy = 0;
            Map(x, y, sx, sy);
            // A failed assertion here leaves only this helper, at the first wrong pixel; the
            // calling test carries on.
            ASSERT_EQ(PixelBytes(Rotated, x, y), PixelBytes(Src, sx, sy)) << "at " << x << "," << y;
        }
}

bool SameImage(TRSBitmap& A, TRSBitmap& B) {
    // Size and format are settled first, since the pixel loop uses A's dimensions for both images.
    // Palettes and padding bits are not compared.
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            if (PixelBytes(A, x, y) != PixelBytes(B, x, y))
                return false;
    return true;
}

// The in-place tests change one of the two bitmaps and then compare them, so they rely on the copy
// having pixels of its own.
std::unique_ptr<TRSBitmap> Copy(TRSBitmap& B) {
    auto c = std::make_unique<TRSBitmap>();
    c->AssignImage(&B);
    return c;
}

// ---------------------------------------------------------------------------
// Exact right angles, every pixel format

struct RightAngleCase {
    // Format of the source; the rotated bitmap must come out in the same one.
    TRSPixelFormat Fmt;
    // Size of the source before the turn. Unequal sides make a swap of width and height show up.
    int32_t W, H;
};

// The instantiation below prefixes the suite name with "Formats/", so the plain test that also
// uses this suite name runs as a suite of its own.
class RotateRightAngle : public ::testing::TestWithParam<RightAngleCase> {};

TEST_P(RotateRightAngle, QuarterAndHalfTurnsMoveEveryPixelExactly) {
    const auto c = GetParam();
    auto src = Noise(c.W, c.H, c.Fmt);
    const int32_t W = c.W, H = c.H;
    // The same three turns written in different ways, below -180 and above 360 included, so the
    // reduction of the angle is tested along with the move.
    for (double angle : {90.0, -270.0, 450.0, 270.0, -90.0, 180.0, -180.0, 540.0}) {
        SCOPED_TRACE(angle);
        TRSBitmap dst;
        RotateNearestTo(*src, dst, 0, nullptr, nullptr, angle);
        ASSERT_EQ(dst.PixelFormat(), c.Fmt);
        // The remainder keeps the sign of the angle in C++: 450 gives 90, 540 gives 180, but -270
        // stays -270. That is why the branches below test both signs.
        const int32_t m = static_cast<int32_t>(angle) % 360;
        if (m == 90 || m == -270) {
            ASSERT_EQ(dst.Width(), H);
            ASSERT_EQ(dst.Height(), W);
            // counter-clockwise: (x, y) -> (y, W - 1 - x)
            ExpectMapped(*src, dst, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
                // The inverse of the move: for a 13 x 7 source, destination (0, 0) reads source
                // (12, 0), so the top-right corner lands at the top left.
                sx = W - 1 - y;
                sy = x;
            });
        } else if (m == 270 || m == -90) {
            ASSERT_EQ(dst.Width(), H);
            ASSERT_EQ(dst.Height(), W);
            // clockwise: (x, y) -> (H - 1 - y, x)
            ExpectMapped(*src, dst, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
                // For a 13 x 7 source, destination (0, 0) reads source (0, 6), so the bottom-left
                // corner lands at the top left.
                sx = y;
                sy = H - 1 - x;
            });
        } else {
            ASSERT_EQ(dst.Width(), W);
            ASSERT_EQ(dst.Height(), H);
            ExpectMapped(*src, dst, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
                // A half turn is its own inverse, so the same formula serves in both directions.
                sx = W - 1 - x;
                sy = H - 1 - y;
            });
        }
        // ExpectMapped sees only indices for this format; a lost palette would change the colours
        // without failing the checks above.
        if (c.Fmt == TRSPixelFormat::rs8p) {
            for (int32_t i = 0; i < 256; ++i)
                ASSERT_EQ(dst.GetPalette(i), src->GetPalette(i));
        }
    }
    // Whole turns in either direction must give a plain copy, with no pixel shifted by rounding.
    for (double angle : {0.0, 360.0, -720.0}) {
        TRSBitmap dst;
        RotateNearestTo(*src, dst, 0, nullptr, nullptr, angle);
        EXPECT_TRUE(SameImage(dst, *src)) << angle;
    }
}

// The rs1g widths cover a last byte with five used bits (21), one that is full (8) and a single
// pixel (1); the other formats cover pixels of one, two, three, four and six bytes or so,
// depending on the format.
INSTANTIATE_TEST_SUITE_P(Formats, RotateRightAngle,
                         ::testing::Values(RightAngleCase{TRSPixelFormat::rs24RGB, 13, 7},
                                           RightAngleCase{TRSPixelFormat::rs8g, 9, 17},
                                           RightAngleCase{TRSPixelFormat::rs8p, 5, 3},
                                           RightAngleCase{TRSPixelFormat::rs1g, 21, 10},
                                           RightAngleCase{TRSPixelFormat::rs1g, 8, 3},
                                           RightAngleCase{TRSPixelFormat::rs16g, 6, 4},
                                           RightAngleCase{TRSPixelFormat::rs32RGB, 4, 6},
                                           RightAngleCase{TRSPixelFormat::rs48RGB, 3, 5},
                                           RightAngleCase{TRSPixelFormat::rs1g, 1, 1}));

// 1-bit quarter turns of pages wide and tall enough for the vector transposes (eight source
// bytes at once), with partial bytes on both sides, move every pixel where the plain loop
// does, with and without vectors, clockwise and back.
TEST(RotateRightAngle, OneBitQuarterTurnsWithAndWithoutVectors) {
    // Width and height of one source page.
    struct TSize {
        int32_t W, H;
    };
    for (bool simd : {true, false}) {
        SetRotateSimdEnabled(simd);
        // 203 is 25 bytes and 3 bits, 77 is 9 bytes and 5 bits, 64 has no partial byte, and 9
        // leaves one bit beyond a full byte, in rows or in columns.
        for (const TSize z :
             {TSize{203, 77}, TSize{77, 203}, TSize{64, 64}, TSize{1000, 9}, TSize{9, 1000}}) {
            SCOPED_TRACE(std::to_string(z.W) + "x" + std::to_string(z.H) + (simd ? " vectors" : " plain"));
            auto src = Noise(z.W, z.H, TRSPixelFormat::rs1g, static_cast<uint32_t>(z.W));
            TRSBitmap cw, ccw;
            // Both directions start from the same untouched source, so an error in one cannot be
            // hidden by the other.
            RotateQuarter(*src, cw, true);
            RotateQuarter(*src, ccw, false);
            ASSERT_EQ(cw.Width(), z.H);
            ASSERT_EQ(ccw.Height(), z.W);
            ExpectMapped(*src, cw, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
                sx = y;
                sy = z.H - 1 - x;
            });
            ExpectMapped(*src, ccw, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
                sx = z.W - 1 - y;
                sy = x;
            });
        }
    }
    // The switch outlives this test, so vectors are turned back on for the tests that follow.
    SetRotateSimdEnabled(true);
}

TEST(RotateNearest, QuarterTurnOf100x50PutsTopRightAtTopLeft) {
    auto b = Noise(100, 50, TRSPixelFormat::rs24RGB);
    // Must be read before the call, which replaces the bitmap's contents. The counter-clockwise
    // move sends (99, 0) to (0, 100 - 1 - 99), that is (0, 0).
    const TRGB topRight = b->GetPixels_rs24RGB(99, 0);
    RotateNearest(*b, 0, nullptr, nullptr, 90);
    EXPECT_EQ(b->Width(), 50);
    EXPECT_EQ(b->Height(), 100);
    EXPECT_EQ(b->GetPixels_rs24RGB(0, 0), topRight);
}

TEST(RotateNearest, OppositeTurnsAgree) {
    auto b = Noise(11, 6, TRSPixelFormat::rs24RGB);
    // The members of each pair differ by 360 degrees, for instance 37 - 360 = -323, so they name
    // the same turn. The last pair takes this beyond right angles.
    auto pairs = {std::pair{-90.0, 270.0}, std::pair{180.0, -180.0}, std::pair{37.0, -323.0}};
    for (auto [a1, a2] : pairs) {
        TRSBitmap r1, r2;
        RotateNearestTo(*b, r1, clRed, nullptr, nullptr, a1);
        RotateNearestTo(*b, r2, clRed, nullptr, nullptr, a2);
        EXPECT_TRUE(SameImage(r1, r2)) << a1;
    }
}

TEST(RotateNearest, AnyAngleSizeBackgroundAndCentre) {
    auto b = Noise(40, 20, TRSPixelFormat::rs24RGB);
    TRSBitmap r;
    RotateNearestTo(*b, r, clBlue, nullptr, nullptr, 30);
    const double a = 30 * std::numbers::pi / 180;
    // For 30 degrees this is 40 * 0.866 + 20 * 0.5 = 44.64, rounded to 45 wide, and 20 + 17.32 =
    // 37.32, rounded to 37 high.
    EXPECT_EQ(r.Width(), Round(40 * std::cos(a) + 20 * std::sin(a)));
    EXPECT_EQ(r.Height(), Round(40 * std::sin(a) + 20 * std::cos(a)));
    // At this angle the corners of the enlarged bitmap lie outside the turned picture, so they
    // must hold the background.
    for (auto [x, y] :
         {std::pair{0, 0}, {r.Width() - 1, 0}, {0, r.Height() - 1}, {r.Width() - 1, r.Height() - 1}})
        EXPECT_EQ(r.GetPixels_rs24RGB(x, y), ColorToTRGB(clBlue));
    // A tiny turn keeps the picture in place: the interior maps onto itself.
    TRSBitmap s;
    // At 0.001 degrees the farthest pixel moves by less than a thousandth of a pixel, so each one
    // must round back to its own place and the size must not grow.
    RotateNearestTo(*b, s, clBlue, nullptr, nullptr, 0.001);
    ASSERT_EQ(s.Width(), 40);
    ASSERT_EQ(s.Height(), 20);
    EXPECT_TRUE(SameImage(s, *b));
}

TEST(RotateNearest, OneBitCornersAreClearWhateverTheBackground) {
    auto b = std::make_unique<TRSBitmap>(30, 30, TRSPixelFormat::rs1g);
    // Four bytes cover the 30 pixels of a row; the last two bits are padding.
    for (int32_t y = 0; y < 30; ++y)
        std::memset(b->GetScanLine(y), 0xFF, 4);
    // The background argument is deliberately nonzero: for this format it must have no effect on
    // the corners.
    RotateNearest(*b, 255, nullptr, nullptr, 30);
    ASSERT_EQ(b->PixelFormat(), TRSPixelFormat::rs1g);
    const int32_t W = b->Width(), H = b->Height();
    EXPECT_GT(W, 30);
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
        EXPECT_FALSE(b->GetPixels_rs1g(x, y)) << x << "," << y;
    // The centre still being set shows that the clear corners do not come from a bitmap that is
    // clear throughout.
    EXPECT_TRUE(b->GetPixels_rs1g(W / 2, H / 2));
}

TEST(RotateNearest, PaletteKeptAtAnyAngle) {
    auto b = Noise(12, 9, TRSPixelFormat::rs8p);
    RotateNearest(*b, 0, nullptr, nullptr, 17);
    ASSERT_EQ(b->PixelFormat(), TRSPixelFormat::rs8p);
    // Compares with the formula Noise uses for its palette, since the original bitmap has been
    // replaced by the rotated one.
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(b->GetPalette(i), (TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                          static_cast<uint8_t>(i * 7)}));
}

TEST(RotateNearest, ProgressOnlyWhenThePercentChanges) {
    auto b = Noise(300, 300, TRSPixelFormat::rs8g);
    std::vector<int32_t> seen;
    // The event runs during the call and collects the percentages in the order they were reported.
    TRSProgressEvent ev = [&](TObject*, int32_t p) { seen.push_back(p); };
    TRSBitmap r;
    RotateNearestTo(*b, r, 0, nullptr, ev, 20);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    // 300 x 300 turned by 20 degrees is about 385 rows high, more than there are whole
    // percentages, so an event on each row would fail here.
    EXPECT_LT(seen.size(), static_cast<size_t>(r.Height()));
    // adjacent_find looks for a value not smaller than its successor; finding none means the
    // percentages rise strictly, without repeats.
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end(), std::greater_equal<>()) == seen.end());
}

TEST(RotateNearest, FileStoredImagesRotateLikeMemoryOnes) {
    // Rows of a bitmap kept in a temporary file must all stay readable during the pass.
    for (auto fmt : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs1g, TRSPixelFormat::rs8g}) {
        auto mem = Noise(37, 29, fmt, 3);
        auto file = Copy(*mem);
        // The size limit is lowered first so that even this small image qualifies for file storage
        // when the location is set.
        file->SetMinFileSize(0);
        file->SetLocation(TRSLocation::rsFile);
        // The location is read back because the request may not take effect, and then there would
        // be nothing to compare.
        if (file->Location() != TRSLocation::rsFile)
            GTEST_SKIP() << "no file storage here";
        for (double angle : {90.0, 180.0, 30.0}) {
            TRSBitmap a, b;
            RotateNearestTo(*mem, a, clGreen, nullptr, nullptr, angle);
            RotateNearestTo(*file, b, clGreen, nullptr, nullptr, angle);
            EXPECT_TRUE(SameImage(a, b)) << static_cast<int>(fmt) << " " << angle;
        }
        if (fmt == TRSPixelFormat::rs24RGB) {
            TRSBitmap a, b;
            RotateAntialiased24To(*mem, a, clGreen, nullptr, nullptr, TRSAntialiasMode::rsrBicubic, 30);
            RotateAntialiased24To(*file, b, clGreen, nullptr, nullptr, TRSAntialiasMode::rsrBicubic, 30);
            EXPECT_TRUE(SameImage(a, b));
            // RotateBitmap24 works in place, so the memory image is copied. The file image is
            // changed directly, which is why this step comes last in the round.
            auto m2 = Copy(*mem);
            RotateBitmap24(*m2, true, nullptr, nullptr, TRGB{1, 2, 3}, 20);
            RotateBitmap24(*file, true, nullptr, nullptr, TRGB{1, 2, 3}, 20);
            EXPECT_TRUE(SameImage(*m2, *file));
        }
    }
}

TEST(RotateNearest, NonFiniteAnglesTurnNothing) {
    auto src = Noise(9, 5, TRSPixelFormat::rs24RGB);
    auto g = Noise(9, 5, TRSPixelFormat::rs8g);
    auto bits = Noise(9, 5, TRSPixelFormat::rs1g);
    // NaN and both infinities: sine and cosine of these give NaN, from which no size or source
    // position can be worked out.
    for (double angle : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        TRSBitmap d1, d2, d3;
        RotateNearestTo(*src, d1, 0, nullptr, nullptr, angle);
        RotateAntialiased24To(*src, d2, 0, nullptr, nullptr, TRSAntialiasMode::rsrBilinear, angle);
        RotateAntialiased8To(*g, d3, 0, TRSAntialiasMode::rsrBicubic, angle);
        // Functions with a separate destination leave it empty, which a caller can test for.
        EXPECT_TRUE(d1.IsEmpty());
        EXPECT_TRUE(d2.IsEmpty());
        EXPECT_TRUE(d3.IsEmpty());
        // In-place functions have no empty result to return, so here the rule is that the picture
        // stays as it was.
        auto b = Copy(*src);
        RotateBitmap24(*b, true, nullptr, nullptr, TRGB{}, angle);
        EXPECT_TRUE(SameImage(*b, *src));
        auto c = Copy(*bits);
        TProgressRec rec;
        RotateBitmapBits(*c, true, rec, angle);
        EXPECT_TRUE(SameImage(*c, *bits));
    }
}

// An empty source has no centre and no pixels to sample, so separate destinations stay empty and
// in-place calls leave the bitmap empty.
TEST(RotateNearest, EmptyBitmapIsLeftAlone) {
    TRSBitmap e, d;
    RotateNearestTo(e, d, 0, nullptr, nullptr, 30);
    EXPECT_TRUE(d.IsEmpty());
    RotateAntialiased(e, clRed, TRSAntialiasMode::rsrBilinear, nullptr, nullptr, 30);
    RotateBitmap24(e, true, nullptr, nullptr, TRGB{}, 30);
    EXPECT_TRUE(e.IsEmpty());
}

// ---------------------------------------------------------------------------
// Antialiased

std::unique_ptr<TRSBitmap> Solid24(int32_t W, int32_t H, TRGB C) {
    auto b = std::make_unique<TRSBitmap>(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b->SetPixels_rs24RGB(x, y, C);
    return b;
}

TEST(RotateAntialiased, BilinearCornersTakeTheBackgroundAndEdgesBlend) {
    const TRGB green{0, 200, 0};
    auto b = Solid24(50, 30, green);
    RotateAntialiased(*b, clRed, TRSAntialiasMode::rsrBilinear, nullptr, nullptr, 45);
    int32_t w = 0, h = 0;
    // The centre is given in pixel positions, (50 - 1) / 2 = 24.5 and (30 - 1) / 2 = 14.5; the
    // rotation must arrive at the same size as this calculation.
    CalcRotatedBoundsSize(50, 30, {24.5, 14.5}, 45, w, h);
    ASSERT_EQ(b->Width(), w);
    ASSERT_EQ(b->Height(), h);
    const TRGB red = ColorToTRGB(clRed);
    EXPECT_EQ(b->GetPixels_rs24RGB(0, 0), red);
    EXPECT_EQ(b->GetPixels_rs24RGB(w - 1, h - 1), red);
    EXPECT_EQ(b->GetPixels_rs24RGB(w / 2, h / 2), green);
    // Along the middle row, from the red margin into the picture, some pixel is a mix.
    bool mixed = false;
    // Only the left half of the row is scanned, which already crosses one edge of the picture. The
    // green source has no red and the red background no green, so a pixel with both strictly
    // between the limits has to be a blend.
    for (int32_t x = 0; x < w / 2; ++x) {
        const TRGB c = b->GetPixels_rs24RGB(x, h / 2);
        if (c.r > 0 && c.r < 255 && c.g > 0 && c.g < 200)
            mixed = true;
    }
    EXPECT_TRUE(mixed);
}

TEST(RotateAntialiased, BicubicStaysWithinRangeOnHardEdges) {
    // Black and white blocks: bicubic overshoots there, and must clamp, not wrap.
    auto b = std::make_unique<TRSBitmap>(32, 32, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Blocks of 3 x 3 pixels in alternation: (4, 1) gives 1 + 0, which is odd, so 255; (4,
            // 4) gives 1 + 1, so 0.
            const uint8_t v = ((x / 3 + y / 3) & 1) ? 255 : 0;
            b->SetPixels_rs24RGB(x, y, TRGB{v, v, v});
        }
    TRSBitmap bl, bc;
    RotateAntialiased24To(*b, bl, clWhite, nullptr, nullptr, TRSAntialiasMode::rsrBilinear, 33);
    RotateAntialiased24To(*b, bc, clWhite, nullptr, nullptr, TRSAntialiasMode::rsrBicubic, 33);
    ASSERT_EQ(bl.Width(), bc.Width());
    ASSERT_EQ(bl.Height(), bc.Height());
    bool clamped = false;
    for (int32_t y = 0; y < bl.Height(); ++y)
        for (int32_t x = 0; x < bl.Width(); ++x) {
            const TRGB l = bl.GetPixels_rs24RGB(x, y), c = bc.GetPixels_rs24RGB(x, y);
            // Bilinear results cannot leave the range of their inputs, so they serve as the
            // yardstick. A bicubic value of -10 that wrapped to 246 beside a bilinear value near 0
            // would exceed the limit.
            ASSERT_LE(std::abs(l.r - c.r), 128) << x << "," << y;
            if (c.r == 0 || c.r == 255)
                clamped = true;
        }
    EXPECT_TRUE(clamped);
}

TEST(RotateAntialiased, BilinearAndBicubicFollowTheFormulas) {
    // One pixel of the result computed by hand from the inverse mapping.
    auto b = Noise(9, 7, TRSPixelFormat::rs8g);
    TRSBitmap r;
    const double angle = 20;
    RotateAntialiased8To(*b, r, 10, TRSAntialiasMode::rsrBilinear, angle);
    const double a = angle * std::numbers::pi / 180;
    const int32_t x = 5, y = 4;
    // Positions are taken relative to the centre of the result, (width - 1) / 2, so that the turn
    // is about the middle of the picture.
    const double dx = x - (r.Width() - 1) / 2.0, dy = y - (r.Height() - 1) / 2.0;
    // Turns the offset back into the source and adds the source centre, (9 - 1) / 2 = 4 across and
    // (7 - 1) / 2 = 3 down.
    const double sx = dx * std::cos(a) - dy * std::sin(a) + 4.0;
    const double sy = dx * std::sin(a) + dy * std::cos(a) + 3.0;
    const int32_t x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
    // Neighbours outside the 9 x 7 source count as the background value 10, the same one handed to
    // the rotation.
    auto p = [&](int32_t px, int32_t py) -> double {
        return (px < 0 || py < 0 || px >= 9 || py >= 7) ? 10.0 : b->GetPixels_rs8(px, py);
    };
    // The fractions say how far the point lies towards the right and the lower neighbour; 0 takes
    // the left or upper one alone.
    const double fx = sx - x0, fy = sy - y0;
    const double top = p(x0, y0) + (p(x0 + 1, y0) - p(x0, y0)) * fx;
    const double bottom = p(x0, y0 + 1) + (p(x0 + 1, y0 + 1) - p(x0, y0 + 1)) * fx;
    // The mix is cut off, not rounded: 99.9 becomes 99. Rounding here would differ by one for
    // about half of all values.
    EXPECT_EQ(r.GetPixels_rs8(x, y), static_cast<uint8_t>(std::trunc(top + (bottom - top) * fy)));
}

TEST(RotateAntialiased, WideFormatsComeOutAs24Bit) {
    // These formats are rotated as 24-bit, so callers lose the extra depth or the fourth byte. The
    // width check makes sure a turn took place and not just a conversion.
    for (auto fmt : {TRSPixelFormat::rs48RGB, TRSPixelFormat::rs32RGB}) {
        auto b = Noise(20, 10, fmt);
        RotateAntialiased(*b, clBlack, TRSAntialiasMode::rsrBilinear, nullptr, nullptr, 30);
        EXPECT_EQ(b->PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_GT(b->Width(), 20);
    }
}

TEST(RotateAntialiased, AlphaCornersBecomeTransparent) {
    auto a = std::make_unique<TRSBitmap>(40, 40, TRSPixelFormat::rs8g);
    // A fully opaque mask; the background 0 passed below stands for full transparency.
    a->Fill(255.0);
    RotateAlphaAntialiased(*a, 0, TRSAntialiasMode::rsrBicubic, 30);
    ASSERT_EQ(a->PixelFormat(), TRSPixelFormat::rs8g);
    const int32_t W = a->Width(), H = a->Height();
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
        EXPECT_EQ(a->GetPixels_rs8(x, y), 0);
    // Deep inside the mask all neighbours are 255, so the bicubic weights must add up to exactly
    // that and not fall to 254 through truncation.
    EXPECT_EQ(a->GetPixels_rs8(W / 2, H / 2), 255);
}

TEST(RotateAntialiased, ProgressOnEveryRowAndOtherModesAllocateOnly) {
    auto b = Noise(30, 20, TRSPixelFormat::rs24RGB);
    std::vector<int32_t> seen;
    TRSProgressEvent ev = [&](TObject*, int32_t p) { seen.push_back(p); };
    TRSBitmap r;
    RotateAntialiased24To(*b, r, clBlack, nullptr, ev, TRSAntialiasMode::rsrBilinear, 10);
    // Unlike the nearest rotation, which reports only changed percentages, this one calls the
    // event once for each row.
    ASSERT_EQ(seen.size(), static_cast<size_t>(r.Height()));
    // Row y reports y * 100 / height in whole numbers, so the second call reports 100 / height; a
    // height of 25 would give 4.
    EXPECT_EQ(seen[1], 100 / r.Height());
    TRSBitmap n;
    // With rsrNone the destination gets its size but no pixels: the corner stays zero although the
    // background passed is red.
    RotateAntialiased24To(*b, n, clRed, nullptr, nullptr, TRSAntialiasMode::rsrNone, 10);
    EXPECT_EQ(n.Width(), r.Width());
    EXPECT_EQ(n.GetPixels_rs24RGB(0, 0), TRGB{});
}

TEST(RotateAntialiased, RowBandsGiveTheSameResultAsOneRowAtATime) {
    // Large enough to be shared out among threads; a progress event keeps the rotation
    // on the calling thread, row by row.
    auto b = Noise(400, 300, TRSPixelFormat::rs24RGB);
    auto g = Noise(400, 300, TRSPixelFormat::rs8g);
    // The event does nothing; its mere presence selects the row-by-row path.
    TRSProgressEvent ev = [](TObject*, int32_t) {};
    for (auto mode : {TRSAntialiasMode::rsrBilinear, TRSAntialiasMode::rsrBicubic}) {
        TRSBitmap banded, serial;
        RotateAntialiased24To(*b, banded, clRed, nullptr, nullptr, mode, 30);
        RotateAntialiased24To(*b, serial, clRed, nullptr, ev, mode, 30);
        EXPECT_TRUE(SameImage(banded, serial));
    }
    TRSBitmap banded, serial, gray;
    RotateNearestTo(*b, banded, clRed, nullptr, nullptr, 30);
    RotateNearestTo(*b, serial, clRed, nullptr, ev, 30);
    EXPECT_TRUE(SameImage(banded, serial));
    // The 8-bit rotation takes no progress event, so there is no serial run to compare it with;
    // only the background corner is checked.
    RotateAntialiased8To(*g, gray, 0, TRSAntialiasMode::rsrBilinear, 30);
    EXPECT_EQ(gray.GetPixels_rs8(0, 0), 0);
}

// The rows handed out one block at a time are those of the rotated bitmap, for every format
// the row way takes, both modes, several angles and one or several threads; a Put that stops
// stops the rotation; other formats and modes are refused without a row.
TEST(RotateAntialiased, RowsHandedOutAreThoseOfTheRotatedBitmap) {
    auto* s = GetGlobalSettings();
    // Both settings are global, so they are kept here and written back at the end of the test.
    const int32_t threads = s->ImageProcMaxThreads();
    const int64_t minSize = s->ImageProcThreadsMinSize();
    // With a minimum size of 1, an image as small as 203 x 157 may already be split among threads.
    s->SetImageProcThreadsMinSize(1);
    for (const auto f : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g, TRSPixelFormat::rs8p}) {
        auto b = Noise(203, 157, f);
        const int32_t bpp = f == TRSPixelFormat::rs24RGB ? 3 : 1;
        for (const auto mode : {TRSAntialiasMode::rsrBilinear, TRSAntialiasMode::rsrBicubic})
            for (const double angle : {30.0, -17.5, 135.0})
                for (const int32_t n : {1, 4}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "format " << static_cast<int>(f) << " mode " << static_cast<int>(mode)
                                 << " angle " << angle << " threads " << n);
                    s->SetImageProcMaxThreads(n);
                    TRSBitmap whole;
                    // The whole rotated bitmap is the reference for the rows below and is made
                    // with the same thread count.
                    RotateAntialiasedTo(*b, whole, clRed, nullptr, nullptr, mode, angle);
                    int32_t w = 0, h = 0;
                    // The size is available without rotating, so a receiver of rows can prepare
                    // its target in advance.
                    ASSERT_TRUE(RotatedAntialiasedSize(*b, angle, w, h));
                    ASSERT_EQ(w, whole.Width());
                    ASSERT_EQ(h, whole.Height());
                    // Runs on across the calls, so the blocks must arrive from top to bottom
                    // without gaps, whatever number of rows each holds.
                    int32_t y = 0;
                    bool same = true;
                    ASSERT_TRUE(RotateAntialiasedToRows(
                        *b, clRed, mode, angle, [&](uint8_t* const* Rows, int32_t Count) {
                            // The row pointers are used only inside the call. The y < h test comes
                            // before memcmp, so surplus rows mark a failure without reading past
                            // the reference.
                            for (int32_t i = 0; i < Count; ++i, ++y)
                                same = same && y < h &&
                                       std::memcmp(Rows[i], whole.GetScanLine(y),
                                                   static_cast<size_t>(w) * bpp) == 0;
                            return true;
                        }));
                    // Catches a rotation that ends early: the rows received would all match, yet
                    // some would be missing.
                    EXPECT_EQ(y, h);
                    EXPECT_TRUE(same);
                }
    }
    s->SetImageProcMaxThreads(4);
    auto b = Noise(300, 200, TRSPixelFormat::rs24RGB);
    // Put returns true on its first call and false on the second, so exactly two calls show that
    // no further block is handed out after a refusal.
    int32_t calls = 0;
    EXPECT_FALSE(RotateAntialiasedToRows(*b, clBlack, TRSAntialiasMode::rsrBilinear, 30,
                                         [&](uint8_t* const*, int32_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    // Counts its calls and would let the rotation go on, so a count still at zero at the end
    // proves that each refusal came before the first row.
    const auto none = [&](uint8_t* const*, int32_t) { return ++calls > 0; };
    calls = 0;
    auto wide = Noise(30, 20, TRSPixelFormat::rs48RGB);
    EXPECT_FALSE(RotateAntialiasedToRows(*wide, clBlack, TRSAntialiasMode::rsrBilinear, 30, none));
    EXPECT_FALSE(RotateAntialiasedToRows(*b, clBlack, TRSAntialiasMode::rsrNone, 30, none));
    EXPECT_FALSE(RotateAntialiasedToRows(*b, clBlack, TRSAntialiasMode::rsrBilinear, NAN, none));
    TRSBitmap empty;
    EXPECT_FALSE(RotateAntialiasedToRows(empty, clBlack, TRSAntialiasMode::rsrBilinear, 30, none));
    EXPECT_EQ(calls, 0);
    // Restores the thread settings so that later tests run under the original ones.
    s->SetImageProcMaxThreads(threads);
    s->SetImageProcThreadsMinSize(minSize);
}

// FNV-1a over the size, the pixel format and every used byte of every row.
uint64_t ImageHash(TRSBitmap& B) {
    uint64_t h = 0xcbf29ce484222325ULL;
    // The byte goes in by XOR before the multiplication, which is the order that makes this
    // FNV-1a; swapping the two steps would change the pinned hashes.
    auto add = [&h](uint8_t v) {
        h ^= v;
        h *= 0x100000001b3ULL;
    };
    // Each number is fed in low byte first by shifting, so the hash does not depend on the byte
    // order of the machine. Including them tells apart images with equal bytes but different
    // shapes.
    for (int32_t v : {B.Width(), B.Height(), static_cast<int32_t>(B.PixelFormat())})
        for (int s = 0; s < 32; s += 8)
            add(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    // Rounds up to whole bytes and leaves out row padding, whose content is not part of the image:
    // 67 pixels of 24 bits give 1608 bits, or 201 bytes.
    const int32_t used = (B.Width() * B.BitCount() + 7) / 8;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t i = 0; i < used; ++i)
            add(r[i]);
    }
    return h;
}

// The antialiased rotations' pixels are pinned: the hashes were taken from the first
// version of the kernel, whose bilinear pixels equal an independent library's at its best
// sub-pixel shift. Sizes and angles put the edges of the sampled area anywhere along a
// row: odd sizes, single rows and columns, every quadrant, tiny and near-right angles.
struct PinnedRotation {
    // Format of the noise source, which also decides which rotation function is called.
    TRSPixelFormat Fmt;
    TRSAntialiasMode Mode;
    // One value for all the sizes and angles below together, so a mismatch tells which format and
    // mode changed but not which picture.
    uint64_t Hash;
};

// Width and height of each source. The order matters: it determines the noise seeds and the way
// the hashes are folded.
constexpr int32_t kPinSizes[][2] = {{67, 45}, {45, 67}, {2, 2}, {1, 9}, {13, 1}, {3, 2}, {130, 7}};
// In degrees. Adding, removing or reordering an entry changes the pinned hashes just as a change
// of the sizes does.
constexpr double kPinAngles[] = {30, -30, 0.37, 7.25, 44.9, 90.5, 135, 181.3, -100.1, 271.7, 333.3, -0.01};

uint64_t PinnedRotationsHash(TRSPixelFormat Fmt, TRSAntialiasMode Mode) {
    uint64_t h = 0;
    uint32_t seed = 1;
    for (const auto& s : kPinSizes)
        for (double a : kPinAngles) {
            // Each of the 7 * 12 = 84 rotations gets a source of its own, with seeds from 1 to 84.
            auto src = Noise(s[0], s[1], Fmt, seed++);
            TRSBitmap dst;
            // Single-byte formats take a background of one byte, here 77; the others take a
            // colour.
            if (Fmt == TRSPixelFormat::rs8g || Fmt == TRSPixelFormat::rs8p)
                RotateAntialiased8To(*src, dst, 77, Mode, a);
            else
                RotateAntialiasedTo(*src, dst, 0x336699, nullptr, nullptr, Mode, a);
            // Multiplying before adding makes the result depend on order, so two rotations that
            // traded results would be noticed.
            h = h * 31 + ImageHash(dst);
        }
    return h;
}

TEST(RotateAntialiased, PixelsStayThoseOfTheFirstKernel) {
    const PinnedRotation kCases[] = {
        {TRSPixelFormat::rs24RGB, TRSAntialiasMode::rsrBilinear, 0xC786566AB99A7BD4ULL},
        {TRSPixelFormat::rs24RGB, TRSAntialiasMode::rsrBicubic, 0x4A16580815FE9ECULL},
        {TRSPixelFormat::rs32RGB, TRSAntialiasMode::rsrBilinear, 0x40AC91CA39835972ULL},
        {TRSPixelFormat::rs8g, TRSAntialiasMode::rsrBilinear, 0xC1F68F65C6E62CEEULL},
        {TRSPixelFormat::rs8g, TRSAntialiasMode::rsrBicubic, 0x1E663942565325AAULL},
        {TRSPixelFormat::rs8p, TRSAntialiasMode::rsrBilinear, 0xE2F6338441154C82ULL},
    };
    // One table serves both passes: the vector code and the plain code must agree to the last bit.
    for (bool simd : {true, false}) {
        SetRotateSimdEnabled(simd);
        for (const PinnedRotation& c : kCases) {
            const uint64_t h = PinnedRotationsHash(c.Fmt, c.Mode);
            // The message prints the value obtained in hexadecimal, in the form used by the table.
            EXPECT_EQ(h, c.Hash) << std::hex << "simd " << simd << " format " << static_cast<int>(c.Fmt)
                                 << " mode " << static_cast<int>(c.Mode) << " hash 0x" << h;
        }
    }
    SetRotateSimdEnabled(true);
}

// The bilinear turn computed pixel by pixel from the mapping of the header: the source
// point of destination (x, y), its four neighbours (the background outside), mixed in
// doubles and truncated, the terms rounded in the kernel's order.
Bytes BilinearOracle(TRSBitmap& Src, int32_t W2, int32_t H2, double Angle, const uint8_t* Bg, int32_t C) {
    const int32_t W = Src.Width(), H = Src.Height();
    // The angle is turned into radians with this exact grouping, because even a last-bit
    // difference in sine or cosine can reach the pixels.
    const double a = Angle * (std::numbers::pi / 180.0), ca = std::cos(a), sa = std::sin(a);
    const double scx = (W - 1) / 2.0, scy = (H - 1) / 2.0, dcx = (W2 - 1) / 2.0, dcy = (H2 - 1) / 2.0;
    // Returns one channel of one source pixel, or the background's channel outside the picture.
    // Positions are 64-bit and are narrowed only after the range check.
    auto tap = [&](int64_t x, int64_t y, int32_t c) -> double {
        if (x < 0 || x >= W || y < 0 || y >= H)
            return Bg[c];
        return static_cast<const uint8_t*>(Src.GetScanLine(static_cast<int32_t>(y)))[x * C + c];
    };
    Bytes out;
    for (int32_t y = 0; y < H2; ++y)
        for (int32_t x = 0; x < W2; ++x) {
            // Floating-point sums depend on their grouping. A difference in the last bit near a
            // whole number could move floor to the next pixel or tip the final truncation by one,
            // so the brackets must stay.
            const double sx = ((x - dcx) * ca + scx) + -(y - dcy) * sa;
            const double sy = ((x - dcx) * sa + scy) + (y - dcy) * ca;
            // floor rather than a cast, for positions left of or above the picture: -0.25 gives
            // pixel -1 with fraction 0.75, so the background is mixed in by a quarter. A cast
            // would give pixel 0 and a negative fraction.
            const double fx0 = std::floor(sx), fy0 = std::floor(sy), fx = sx - fx0, fy = sy - fy0;
            const auto x0 = static_cast<int64_t>(fx0), y0 = static_cast<int64_t>(fy0);
            for (int32_t c = 0; c < C; ++c) {
                const double top = tap(x0, y0, c) + (tap(x0 + 1, y0, c) - tap(x0, y0, c)) * fx;
                const double bottom = tap(x0, y0 + 1, c) + (tap(x0 + 1, y0 + 1, c) - tap(x0, y0 + 1, c)) * fx;
                // Appended row by row without padding, so channel c of pixel (x, y) is at (y * W2
                // + x) * C + c.
                out.push_back(static_cast<uint8_t>(std::trunc(top + (bottom - top) * fy)));
            }
        }
    return out;
}

TEST(RotateAntialiased, BilinearEqualsThePixelByPixelMappingWithAndWithoutVectors) {
    // A fixed seed makes a failing angle and size come up again on the next run.
    std::mt19937 rng(37);
    std::uniform_real_distribution<double> angles(-400.0, 400.0);
    // Exact right angles, where sine or cosine is only nearly zero, and angles a hair away from
    // them are where the edge of the sampled area is hardest to place.
    std::vector<double> list = {0.0, 90.0, -90.0, 180.0, 1e-9, 359.9999, 45.0, -135.0};
    for (int32_t i = 0; i < 40; ++i)
        list.push_back(angles(rng));
    // Background bytes in stored order, blue, green, red. The colour passed below packs the same
    // values, with blue in the high byte and red in the low one.
    const uint8_t bg3[3] = {200, 10, 99}, bg1[1] = {123};
    for (bool simd : {true, false}) {
        SetRotateSimdEnabled(simd);
        uint32_t seed = 5;
        for (double angle : list) {
            // Sizes run from 1 to 90 and from 1 to 70. The generator is not restarted for the
            // second pass, so the two passes see different sizes; each is checked against the
            // oracle, not against the other.
            const int32_t W = 1 + static_cast<int32_t>(rng() % 90), H = 1 + static_cast<int32_t>(rng() % 70);
            for (auto fmt : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g}) {
                auto src = Noise(W, H, fmt, seed++);
                TRSBitmap dst;
                const bool colour = fmt == TRSPixelFormat::rs24RGB;
                if (colour)
                    RotateAntialiased24To(*src, dst, static_cast<TColor>(200 << 16 | 10 << 8 | 99), nullptr,
                                          nullptr, TRSAntialiasMode::rsrBilinear, angle);
                else
                    RotateAntialiased8To(*src, dst, bg1[0], TRSAntialiasMode::rsrBilinear, angle);
                ASSERT_FALSE(dst.IsEmpty());
                const int32_t C = colour ? 3 : 1;
                // The oracle takes the destination's size as given, so this test judges pixels
                // only and not the choice of size.
                const Bytes want =
                    BilinearOracle(*src, dst.Width(), dst.Height(), angle, colour ? bg3 : bg1, C);
                for (int32_t y = 0; y < dst.Height(); ++y) {
                    const auto* r = static_cast<const uint8_t*>(dst.GetScanLine(y));
                    // The expected bytes are packed while the bitmap's rows are fetched one by
                    // one, so each row is located by its offset.
                    const size_t at = static_cast<size_t>(y) * dst.Width() * C;
                    const size_t n = static_cast<size_t>(dst.Width()) * C;
                    // Finding the first differing byte, instead of a plain yes or no, lets the
                    // message name the pixel: its offset divided by C is x.
                    const auto diff = std::mismatch(r, r + n, want.begin() + static_cast<ptrdiff_t>(at));
                    ASSERT_EQ(diff.first, r + n)
                        << "simd " << simd << " angle " << angle << " size " << W << "x" << H << " format "
                        << static_cast<int>(fmt) << ": first difference at x " << (diff.first - r) / C
                        << " y " << y;
                }
            }
        }
    }
    SetRotateSimdEnabled(true);
}

// ---------------------------------------------------------------------------
// Three-shear and direct rotation

TEST(RotateShear, WholeTurnsAreExact) {
    auto src = Noise(17, 9, TRSPixelFormat::rs24RGB);
    auto b = Copy(*src);
    // The unusual background colour would give itself away if an exact turn left any pixel
    // unfilled.
    RotateBitmap24(*b, true, nullptr, nullptr, TRGB{1, 2, 3}, 90);
    TRSBitmap ccw;
    Rotate90CounterClockwise24(*src, ccw);
    EXPECT_TRUE(SameImage(*b, ccw));
    // Multiples of 360 must come back unchanged, with no trace of the smoothing that is requested
    // here.
    for (double angle : {360.0, 720.0, -360.0}) {
        auto c = Copy(*src);
        RotateBitmap24(*c, true, nullptr, nullptr, TRGB{1, 2, 3}, angle);
        EXPECT_TRUE(SameImage(*c, *src)) << angle;
    }
    auto c = Copy(*src);
    RotateBitmap24(*c, true, nullptr, nullptr, TRGB{1, 2, 3}, -90);
    TRSBitmap cw;
    Rotate90Clockwise24(*src, cw);
    EXPECT_TRUE(SameImage(*c, cw));
}

TEST(RotateShear, AngleIsReducedModulo360) {
    auto a = Noise(20, 20, TRSPixelFormat::rs24RGB);
    auto b = Copy(*a);
    // 370 and 10 degrees name the same turn; the results must agree in size as well as in each
    // pixel.
    RotateBitmap24(*a, true, nullptr, nullptr, TRGB{9, 9, 9}, 370);
    RotateBitmap24(*b, true, nullptr, nullptr, TRGB{9, 9, 9}, 10);
    EXPECT_TRUE(SameImage(*a, *b));
}

TEST(RotateShear, ThirtyDegreesGrowsWithBackgroundCornersAndBlendedEdges) {
    const TRGB bg{0, 0, 255};
    const TRGB fg{200, 200, 200};
    for (bool aa : {false, true}) {
        auto b = Solid24(100, 100, fg);
        RotateBitmap24(*b, aa, nullptr, nullptr, bg, 30);
        ASSERT_GT(b->Width(), 100);
        ASSERT_GT(b->Height(), 100);
        // The turned square spans about 100 (cos 30 + sin 30) = 136.6 pixels.
        EXPECT_NEAR(b->Width(), 137, 3);
        EXPECT_NEAR(b->Height(), 137, 3);
        const int32_t W = b->Width(), H = b->Height();
        for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
            EXPECT_EQ(b->GetPixels_rs24RGB(x, y), bg);
        EXPECT_EQ(b->GetPixels_rs24RGB(W / 2, H / 2), fg);
        // Counts pixels that are neither background nor picture colour. With smoothing the four
        // edges must yield plenty of them; without it pixels are only moved, so a single one is an
        // error.
        int32_t mixes = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const TRGB c = b->GetPixels_rs24RGB(x, y);
                if (!(c == bg) && !(c == fg))
                    ++mixes;
            }
        if (aa)
            EXPECT_GT(mixes, 100);
        else
            EXPECT_EQ(mixes, 0);
    }
}

TEST(RotateShear, CounterClockwiseLikeTheOtherRotations) {
    // A bright dot near the top-right corner ends up in the upper-left half.
    auto b = Solid24(60, 60, TRGB{});
    b->SetPixels_rs24RGB(55, 4, TRGB{255, 255, 255});
    RotateBitmap24(*b, false, nullptr, nullptr, TRGB{}, 40);
    // -1 marks a dot that was not found. If several pixels are white, the last one in reading
    // order is kept.
    int32_t fx = -1, fy = -1;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x)
            if (b->GetPixels_rs24RGB(x, y).r == 255) {
                fx = x;
                fy = y;
            }
    ASSERT_GE(fx, 0);
    TRSBitmap n;
    auto ref = Solid24(60, 60, TRGB{});
    ref->SetPixels_rs24RGB(55, 4, TRGB{255, 255, 255});
    RotateNearestTo(*ref, n, clBlack, nullptr, nullptr, 40);
    int32_t nx = -1, ny = -1;
    for (int32_t y = 0; y < n.Height(); ++y)
        for (int32_t x = 0; x < n.Width(); ++x)
            if (n.GetPixels_rs24RGB(x, y).r == 255) {
                nx = x;
                ny = y;
            }
    // The two methods may give bitmaps of different sizes, so the dot is compared by its distance
    // from the centre, with three pixels of tolerance. A turn the wrong way would miss by far
    // more.
    EXPECT_NEAR(fx - b->Width() / 2.0, nx - n.Width() / 2.0, 3.0);
    EXPECT_NEAR(fy - b->Height() / 2.0, ny - n.Height() / 2.0, 3.0);
}

TEST(RotateShear, AlphaCopyMatchesTheImageGeometryAndProgressIsMonotonic) {
    auto img = Noise(41, 23, TRSPixelFormat::rs24RGB);
    auto alpha = std::make_unique<TRSBitmap>(41, 23, TRSPixelFormat::rs8g);
    alpha->Fill(255.0);
    std::vector<int32_t> seen;
    TRSProgressEvent ev = [&](TObject*, int32_t p) { seen.push_back(p); };
    RotateBitmap24(*img, true, nullptr, ev, TRGB{}, 123.4);
    // Image and mask are rotated by separate calls, and the mask fits the image only if both
    // arrive at the same size.
    RotateQuick(*alpha, true, 0, nullptr, nullptr, 123.4);
    EXPECT_EQ(alpha->Width(), img->Width());
    EXPECT_EQ(alpha->Height(), img->Height());
    EXPECT_EQ(alpha->GetPixels_rs8(0, 0), 0);
    ASSERT_FALSE(seen.empty());
    // No percentage may be equal to or larger than the next one, across all steps of the rotation
    // and not just within one.
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end(), std::greater_equal<>()) == seen.end());
    EXPECT_LE(seen.back(), 100);
}

TEST(RotateShear, OtherFormatsAreLeftAlone) {
    auto b = Noise(7, 5, TRSPixelFormat::rs48RGB);
    auto c = Copy(*b);
    // Each function changes only formats it handles: a 48-bit image passed to the 24-bit rotation,
    // and below a 24-bit one passed to the 8-bit rotation, stay as they were.
    RotateBitmap24(*b, true, nullptr, nullptr, TRGB{}, 30);
    EXPECT_TRUE(SameImage(*b, *c));
    auto g = Noise(7, 5, TRSPixelFormat::rs24RGB);
    auto gc = Copy(*g);
    RotateBitmap8(*g, true, 0, nullptr, nullptr, 30);
    EXPECT_TRUE(SameImage(*g, *gc));
}

TEST(RotateDirect, BitsTakeTheBackgroundBitInTheCorners) {
    for (bool set : {false, true}) {
        auto b = std::make_unique<TRSBitmap>(20, 20, TRSPixelFormat::rs1g);
        // The picture is filled with the opposite of the background bit, so the corners and the
        // centre can be told apart in both rounds.
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                b->SetPixels_rs1g(x, y, !set);
        TProgressRec rec;
        int32_t calls = 0;
        rec.OnProgress = [&](TObject*, int32_t) { ++calls; };
        RotateBitmapBits(*b, set, rec, 45);
        const int32_t W = b->Width(), H = b->Height();
        // 20 * (cos 45 + sin 45) = 28.28, rounded to 28.
        EXPECT_EQ(W, 28);
        for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
            EXPECT_EQ(b->GetPixels_rs1g(x, y), set);
        EXPECT_EQ(b->GetPixels_rs1g(W / 2, H / 2), !set);
        EXPECT_GT(calls, 0);
        // At most one report for each row of the result.
        EXPECT_LE(calls, H);
    }
}

TEST(RotateDirect, ExactCasesAndIdentity) {
    auto src = Noise(13, 6, TRSPixelFormat::rs8g);
    struct Case {
        double Angle;
        // Clockwise is looked at only when Half is false.
        bool Clockwise, Half;
    };
    // The quarter and half turn routines serve as the reference here; their own moves are checked
    // pixel by pixel earlier on.
    for (auto c : {Case{90, false, false}, Case{-90, true, false}, Case{270, true, false},
                   Case{180, false, true}, Case{-180, false, true}}) {
        auto b = Copy(*src);
        RotateBitmapBytes(*b, 0, c.Angle);
        TRSBitmap ref;
        if (c.Half)
            RotateHalf(*src, ref);
        else
            RotateQuarter(*src, ref, c.Clockwise);
        EXPECT_TRUE(SameImage(*b, ref)) << c.Angle;
    }
    // No turn leaves every pixel where it was (no column doubled at the centre).
    for (auto fmt : {TRSPixelFormat::rs8g, TRSPixelFormat::rs1g})
        for (double angle : {0.0, 360.0}) {
            auto s = Noise(13, 6, fmt);
            auto b = Copy(*s);
            // Bits and bytes are rotated by different functions, so both need the check. An odd
            // width of 13 has a true middle column, an even height of 6 has none.
            if (fmt == TRSPixelFormat::rs1g) {
                TProgressRec rec;
                RotateBitmapBits(*b, false, rec, angle);
            } else {
                RotateBytesRightAngle(*b, 0, angle);
            }
            EXPECT_TRUE(SameImage(*b, *s)) << angle;
        }
}

// ---------------------------------------------------------------------------
// Negative and opaque bounds

TEST(NegativeBitmap, InvertsEachFormatTwiceBack) {
    for (auto fmt : {TRSPixelFormat::rs1g, TRSPixelFormat::rs8g, TRSPixelFormat::rs16g,
                     TRSPixelFormat::rs24RGB, TRSPixelFormat::rs32RGB, TRSPixelFormat::rs48RGB}) {
        SCOPED_TRACE(static_cast<int>(fmt));
        auto b = Noise(19, 4, fmt);
        auto orig = Copy(*b);
        // An empty channel set stands for all colour channels, as the rs32RGB check further down
        // shows.
        NegativeBitmap(*b, 0, 0, 19, 4, TRSChannels{}, nullptr, nullptr);
        // Without this check a function that did nothing would pass the comparison after the
        // second call.
        EXPECT_FALSE(SameImage(*b, *orig));
        NegativeBitmap(*b, 0, 0, 19, 4, TRSChannels{}, nullptr, nullptr);
        EXPECT_TRUE(SameImage(*b, *orig));
    }
}

TEST(NegativeBitmap, RectangleChannelsAndValues) {
    auto b = Solid24(10, 4, TRGB{10, 20, 30});
    // The right and bottom limits are exclusive: 2, 1, 5, 3 covers columns 2 to 4 and rows 1 to 2.
    NegativeBitmap(*b, 2, 1, 5, 3, TRSChannels{TRSChannel::rscRed}, nullptr, nullptr);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool in = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Red is the third member of TRGB, so only it changes, from 30 to 255 - 30 = 225.
            EXPECT_EQ(b->GetPixels_rs24RGB(x, y), (in ? TRGB{10, 20, 225} : TRGB{10, 20, 30}))
                << x << "," << y;
        }
    // rs1g: partial bytes bit by bit, whole bytes at once, bits outside untouched.
    auto g = std::make_unique<TRSBitmap>(30, 1, TRSPixelFormat::rs1g);
    // Bits 3 to 7 lie in the first byte, 8 to 23 fill two whole bytes, and 24 to 26 begin the
    // fourth, so both the partial and the whole-byte steps are used.
    NegativeBitmap(*g, 3, 0, 27, 1, TRSChannels{}, nullptr, nullptr);
    for (int32_t x = 0; x < 30; ++x)
        EXPECT_EQ(g->GetPixels_rs1g(x, 0), x >= 3 && x < 27) << x;
    // A rectangle beyond the image is clipped.
    auto h = std::make_unique<TRSBitmap>(4, 2, TRSPixelFormat::rs16g);
    NegativeBitmap(*h, -5, -5, 100, 100, TRSChannels{}, nullptr, nullptr);
    // The new bitmap starts at zero, so the largest 16-bit value in the last pixel shows that
    // clipping kept the entire image.
    EXPECT_EQ(h->GetPixels_rs16g(3, 1), 65535);
    // The fourth byte of rs32RGB stays.
    auto q = std::make_unique<TRSBitmap>(2, 1, TRSPixelFormat::rs32RGB);
    q->SetPixels_rs32RGB(0, 0, TRGBA{1, 2, 3, 77});
    NegativeBitmap(*q, 0, 0, 2, 1, TRSChannels{}, nullptr, nullptr);
    EXPECT_EQ(q->GetPixels_rs32RGB(0, 0), (TRGBA{254, 253, 252, 77}));
}

TEST(NegativeBitmap, PaletteAndColourSpaces) {
    auto p = Noise(3, 3, TRSPixelFormat::rs8p);
    const uint8_t idx = p->GetPixels_rs8(1, 1);
    // With a palette the colours are inverted and the indices stay, so the change reaches the
    // whole image whatever the rectangle, and the request for red alone has no effect either.
    NegativeBitmap(*p, 0, 0, 1, 1, TRSChannels{TRSChannel::rscRed}, nullptr, nullptr);
    EXPECT_EQ(p->GetPixels_rs8(1, 1), idx);
    // Entry 5 was {5, 250, 35}; each member is subtracted from 255.
    EXPECT_EQ(p->GetPalette(5), (TRGB{250, 5, 220}));

    auto lab = std::make_unique<TRSBitmap>(2, 1, TRSPixelFormat::rsCIELab);
    TCIELab white;
    RGBToCIELab(white, TRGB{255, 255, 255});
    lab->SetPixels_rsCIELab(0, 0, white);
    NegativeBitmap(*lab, 0, 0, 1, 1, TRSChannels{}, nullptr, nullptr);
    // White has the highest lightness, so its negative must be close to zero; the margin allows
    // for rounding in the conversion.
    EXPECT_LE(lab->GetPixels_rsCIELab(0, 0).l, 2);

    // CMYK pixels go through RGB: black becomes (nearly, after the round trip) white.
    auto cmyk = std::make_unique<TRSBitmap>(2, 1, TRSPixelFormat::rsCMYK);
    // Two pixels of three bytes each, which is also the size of the buffer read back below.
    const uint8_t black[6] = {0, 0, 0, 0, 0, 0};
    RGBRowToCMYK(black, cmyk->GetScanLine(0), 2);
    NegativeBitmap(*cmyk, 0, 0, 2, 1, TRSChannels{}, nullptr, nullptr);
    uint8_t back[6] = {};
    CMYKRowToRGB(cmyk->GetScanLine(0), back, 2, nullptr);
    for (uint8_t v : back)
        EXPECT_GE(v, 200);

    auto f = std::make_unique<TRSBitmap>(3, 1, TRSPixelFormat::rs32f);
    f->SetPixels_rs32f(0, 0, 0.25f);
    f->SetPixels_rs32f(1, 0, 1.0f);
    NegativeBitmap(*f, 0, 0, 3, 1, TRSChannels{}, nullptr, nullptr);
    // Floats are negated as 1 - v, taking 0 to 1 as the full range; the untouched third pixel goes
    // from 0 to 1.
    EXPECT_FLOAT_EQ(f->GetPixels_rs32f(0, 0), 0.75f);
    EXPECT_FLOAT_EQ(f->GetPixels_rs32f(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(f->GetPixels_rs32f(2, 0), 1.0f);
}

TEST(FindOpaqueBounds, WholeImageBoxAndEmpty) {
    TRSBitmap b(20, 10, TRSPixelFormat::rs24RGB);
    TRect r;
    FindOpaqueBounds(b, r);
    // The rectangle is inclusive: a 20 x 10 image without an alpha channel ends at 19 and 9.
    EXPECT_EQ(r, TRect(0, 0, 19, 9));
    b.AlphaFill(0, false);
    FindOpaqueBounds(b, r);
    // Negative right and bottom edges are the sign that nothing opaque was found.
    EXPECT_LT(r.Right, 0);
    EXPECT_LT(r.Bottom, 0);
    // An alpha of 1 already counts as opaque. The two points give opposite corners, so left and
    // bottom come from the first, top and right from the second.
    b.SetAlpha(3, 7, 1);
    b.SetAlpha(15, 2, 200);
    FindOpaqueBounds(b, r);
    EXPECT_EQ(r, TRect(3, 2, 15, 7));
    TRSBitmap e;
    FindOpaqueBounds(e, r);
    // The rectangle still held the previous result, so a negative edge shows that it is written
    // for an empty bitmap too.
    EXPECT_LT(r.Right, 0);
}

// ---------------------------------------------------------------------------
// Cross-check with an external tool. Geometry: ImageMagick turns clockwise for positive
// angles, so our angle A corresponds to its -A.

struct Netpbm {
    // "P4" for packed bits, "P5" for grey bytes, "P6" for colour bytes.
    std::string Magic;
    int32_t W = 0, H = 0;
    // Pixel rows from the top down, without padding between them beyond the last partial byte of a
    // P4 row.
    Bytes Data;
};

void WriteNetpbm(const std::string& Name, const Netpbm& P) {
    std::ofstream f(Name, std::ios::binary);
    f << P.Magic << "\n" << P.W << " " << P.H << "\n";
    // The bit format has no line for the largest value; writing one would shift the pixel data.
    if (P.Magic != "P4")
        f << "255\n";
    f.write(reinterpret_cast<const char*>(P.Data.data()), static_cast<std::streamsize>(P.Data.size()));
}

bool ReadNetpbm(const std::string& Name, Netpbm& P) {
    const Bytes all = test::ReadBytes(Name);
    size_t pos = 0;
    // Skips white space and comments running to the end of a line, then reads up to the next white
    // space. At the end of the data it returns an empty string, which the checks below reject.
    auto token = [&]() {
        while (pos < all.size() && (std::isspace(all[pos]) || all[pos] == '#')) {
            if (all[pos] == '#')
                while (pos < all.size() && all[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        std::string t;
        while (pos < all.size() && !std::isspace(all[pos]))
            t += static_cast<char>(all[pos++]);
        return t;
    };
    P.Magic = token();
    P.W = std::atoi(token().c_str());
    P.H = std::atoi(token().c_str());
    if (P.Magic != "P4" && token() != "255")
        return false;
    // Exactly one white space byte separates header and pixels. Skipping more would swallow pixel
    // bytes that happen to have the value of a space or a line break.
    ++pos;
    // The position is limited to the file's length, so a file that ends with its header gives no
    // pixels instead of a range beyond the end.
    P.Data.assign(all.begin() + static_cast<ptrdiff_t>(std::min(pos, all.size())), all.end());
    // atoi gives 0 for text that is no number, so a damaged header fails here.
    return P.W > 0 && P.H > 0;
}

// Bitmap as Netpbm: rs24RGB and rs8p as P6 (palette colours), rs8g as P5, rs1g as P4.
Netpbm ToNetpbm(TRSBitmap& b) {
    Netpbm p;
    p.W = b.Width();
    p.H = b.Height();
    switch (b.PixelFormat()) {
    case TRSPixelFormat::rs1g:
        // The bits are passed on as they are in both directions, so it does not matter to the
        // comparison whether a set bit means black or white.
        p.Magic = "P4";
        for (int32_t y = 0; y < p.H; ++y) {
            const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
            p.Data.insert(p.Data.end(), r, r + (p.W + 7) / 8);
        }
        break;
    case TRSPixelFormat::rs8g:
        p.Magic = "P5";
        for (int32_t y = 0; y < p.H; ++y) {
            const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
            p.Data.insert(p.Data.end(), r, r + p.W);
        }
        break;
    default:
        p.Magic = "P6";
        // Palette images are compared by colour, not by index, since this format cannot carry a
        // palette.
        p.Data = test::RGBOf(b);
        break;
    }
    return p;
}

// Passes a bitmap through the external tool by way of two temporary files and reads the answer
// back, so that the tests can compare it with the library's result byte by byte.
class RotateCrossCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("convert");
        tool = test::FindTool("convert");
    }
    // Runs the tool on the bitmap; false when it fails.
    bool Run(TRSBitmap& b, const std::vector<std::string>& Ops, Netpbm& Out) {
        const Netpbm in = ToNetpbm(b);
        // The extension tells the tool which format to write, so the answer has the same layout as
        // the input.
        const std::string ext = in.Magic == "P4" ? ".pbm" : in.Magic == "P5" ? ".pgm" : ".ppm";
        const std::string src = dir.File("in" + ext), dst = dir.File("out" + ext);
        WriteNetpbm(src, in);
        // The order is program, input, operations, output, because the tool applies operations to
        // the image read before them.
        std::vector<std::string> args{tool, src};
        args.insert(args.end(), Ops.begin(), Ops.end());
        args.push_back(dst);
        // The output is read only after a successful exit, and an answer in another Netpbm format
        // is refused, because its bytes could not be compared.
        return test::RunTool(args) == 0 && ReadNetpbm(dst, Out) && Out.Magic == in.Magic;
    }
    std::string tool;
    // Holds the input and output of each run; later runs with the same format overwrite them.
    test::TempDir dir;
};

TEST_F(RotateCrossCheck, RightAnglesMatchExactly) {
    for (auto fmt :
         {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g, TRSPixelFormat::rs1g, TRSPixelFormat::rs8p}) {
        for (double angle : {90.0, -90.0, 180.0}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(fmt) << " " << angle);
            auto b = Noise(23, 11, fmt, 5);
            Netpbm ref;
            std::ostringstream op;
            // The sign is turned because the tool counts clockwise: our 90 becomes -90. The stream
            // prints whole numbers without decimals.
            op << -angle;
            ASSERT_TRUE(Run(*b, {"-rotate", op.str()}, ref));
            RotateNearest(*b, 0, nullptr, nullptr, angle);
            if (fmt == TRSPixelFormat::rs8p) {
                // The byte comparison sees only colours, so one entry of the kept palette is
                // checked as well. Noise gives the same palette for any size, so a single pixel is
                // enough.
                EXPECT_EQ(b->GetPalette(7), Noise(1, 1, fmt)->GetPalette(7));
            }
            const Netpbm ours = ToNetpbm(*b);
            EXPECT_EQ(ours.W, ref.W);
            EXPECT_EQ(ours.H, ref.H);
            EXPECT_TRUE(ours.Data == ref.Data);
        }
    }
}

TEST_F(RotateCrossCheck, FlipsMatchExactly) {
    for (auto fmt :
         {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g, TRSPixelFormat::rs1g, TRSPixelFormat::rs8p}) {
        // This name hides the fixture's directory inside the loop; Run still uses the member.
        for (auto dir : {TFlipDir::fdHorizontal, TFlipDir::fdVertical}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(fmt) << " " << static_cast<int>(dir));
            auto b = Noise(21, 9, fmt, 11);
            Netpbm ref;
            // In the tool's terms, flop mirrors left and right, and flip mirrors top and bottom.
            ASSERT_TRUE(Run(*b, {dir == TFlipDir::fdHorizontal ? "-flop" : "-flip"}, ref));
            FlipBitmap(*b, dir);
            const Netpbm ours = ToNetpbm(*b);
            EXPECT_EQ(ours.W, ref.W);
            EXPECT_EQ(ours.H, ref.H);
            EXPECT_TRUE(ours.Data == ref.Data);
        }
    }
}

TEST_F(RotateCrossCheck, ThirtyDegreesBilinearMatchesWithinTwo) {
    // A smooth picture with a few hard lines.
    const int32_t W = 120, H = 80;
    auto b = std::make_unique<TRSBitmap>(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // White lines on each 29th column and 23rd row give hard edges; between them the
            // values rise evenly to at most 238, 237 and 198, so none wraps around.
            const bool line = x % 29 == 0 || y % 23 == 0;
            b->SetPixels_rs24RGB(x, y,
                                 line ? TRGB{255, 255, 255}
                                      : TRGB{static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3),
                                             static_cast<uint8_t>((x + y) % 256)});
        }
    const TColor bgColor = 0x00204060; // r 0x60, g 0x40, b 0x20
    TRSBitmap r;
    RotateAntialiased24To(*b, r, bgColor, nullptr, nullptr, TRSAntialiasMode::rsrBilinear, -30);
    // The tool: rotate 30 degrees clockwise about the source centre (W/2, H/2 in its
    // pixel-edge coordinates) onto the centre of an R.W x R.H viewport, sampling by plain
    // bilinear interpolation (point filter) and reading the background outside.
    std::ostringstream srt, vp;
    // The arguments are the centre, a scale of 1, the angle and the new centre. The middle of 120
    // pixels is 60 when counted from pixel edges and 59.5 when counted from pixel centres, as our
    // rotation does.
    srt << W / 2.0 << "," << H / 2.0 << " 1 30 " << r.Width() / 2.0 << "," << r.Height() / 2.0;
    // The viewport forces the tool's result to our size, without which the two images could not be
    // compared pixel by pixel.
    vp << r.Width() << "x" << r.Height() << "+0+0";
    Netpbm ref;
    ASSERT_TRUE(
        Run(*b,
            {"-background", "rgb(96,64,32)", "-virtual-pixel", "background", "-interpolate", "bilinear",
             "-filter", "point", "-define", "distort:viewport=" + vp.str(), "-distort", "SRT", srt.str()},
            ref));
    const Netpbm ours = ToNetpbm(r);
    ASSERT_EQ(ours.W, ref.W);
    ASSERT_EQ(ours.H, ref.H);
    size_t close = 0;
    const size_t n = ours.W * static_cast<size_t>(ours.H);
    for (size_t i = 0; i < n; ++i) {
        // A pixel counts as close only if all three channels are within 2.
        bool ok = true;
        for (int c = 0; c < 3; ++c)
            ok = ok && std::abs(ours.Data[3 * i + c] - ref.Data[3 * i + c]) <= 2;
        close += ok ? 1 : 0;
    }
    // One pixel in a hundred may differ by more, which leaves room for the two programs to compute
    // positions near hard edges slightly differently.
    EXPECT_GE(static_cast<double>(close), 0.99 * static_cast<double>(n)) << close << " of " << n;
}

} // namespace rsrotate_test
} // namespace rs
