/*
 * Checks the operations that measure a bitmap or rewrite its tones, and those that copy one bitmap
 * into another: blank and grey tests, hashes, black and white range, contrast, channel offsets,
 * normalizing, merging with alpha, masked copies and the negative. Each test writes known samples,
 * runs one operation and compares pixels with values worked out by hand. The tone settings are
 * stored first and then baked into the pixels by a second call, which also resets them.
 * ChangeCounter records the events, and DirtyPadding fills unused row bytes so that reading them
 * can show up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "rsblend.h"
#include "rsmask.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::test;

namespace rsxbitmaps_analysis_test {

using enum TRSPixelFormat;

// Counts the Changed notifications of a bitmap.
struct ChangeCounter {
    int count = 0;
    // The handler keeps a pointer to this counter, so the counter must stay where it is and be
    // alive whenever the bitmap raises the event. It also takes the place of a handler set
    // earlier.
    explicit ChangeCounter(TRSBitmap& b) {
        b.OnChanged = [this](TObject*) { ++count; };
    }
};

// Writes the bytes of row y (used bytes only).
void SetRowBytes(TRSBitmap& b, int32_t y, const std::vector<uint8_t>& bytes) {
    // The caller must pass no more bytes than the row holds; fewer leave the rest of the row,
    // padding included, as it was.
    std::memcpy(b.GetScanLine(y), bytes.data(), bytes.size());
}

// Puts a non-zero byte into the padding of every row, which no test may look at.
void DirtyPadding(TRSBitmap& b) {
    // The bit count is rounded up to whole bytes: 5 pixels of 1 bit use (5 + 7) / 8 = 1 byte.
    // Where the row has no padding, the inner loop does nothing.
    const int64_t used = (static_cast<int64_t>(b.Width()) * b.BitCount() + 7) / 8;
    for (int32_t y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int64_t i = used; i < b.RowLen64(); ++i)
            row[i] = 0xA5;
    }
}

// ---------------------------------------------------------------------------
// IsAllBlack and IsBlank, every format in both storages

class BlankTest : public ::testing::TestWithParam<FormatStorage> {};

// Blank means that all used bytes are equal; black means that they are all zero. The steps go from
// zero to one odd byte to uniform, so each answer is seen both ways.
TEST_P(BlankTest, ZeroUniformAndMixedImages) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 5, 3, pf, file);
    EXPECT_TRUE(b.IsAllBlack());
    EXPECT_TRUE(b.IsBlank());

    // One non-zero byte in the last row: neither blank nor black.
    static_cast<uint8_t*>(b.GetScanLine(2))[0] = 1;
    EXPECT_FALSE(b.IsAllBlack());
    EXPECT_FALSE(b.IsBlank());

    // Every used byte the same non-zero value: blank, not black.
    const int64_t used = (int64_t(b.Width()) * b.BitCount() + 7) / 8;
    // The comparison works on bytes, not samples: bytes of 7 make each rs16g sample 0x0707 = 1799,
    // and the image still counts as blank.
    for (int32_t y = 0; y < b.Height(); ++y)
        SetRowBytes(b, y, std::vector<uint8_t>(size_t(used), 7));
    EXPECT_TRUE(b.IsBlank());
    EXPECT_FALSE(b.IsAllBlack());
}

INSTANTIATE_TEST_SUITE_P(AllFormats, BlankTest, ::testing::ValuesIn(AllFormatsBothStorages()), CaseName);

TEST(IsBlank, PaddingIsNotLookedAt) {
    TRSBitmap b(3, 2, rs8g);
    // Without a fourth byte in the row there would be no padding to dirty, and the checks below
    // would show nothing.
    ASSERT_EQ(b.RowLen(), 4);
    DirtyPadding(b);
    EXPECT_TRUE(b.IsAllBlack());
    EXPECT_TRUE(b.IsBlank());
}

// With no pixels there is none that differs, so both answers are true, and callers get no error
// for an empty bitmap.
TEST(IsBlank, EmptyBitmapIsBlankAndBlack) {
    TRSBitmap b;
    EXPECT_TRUE(b.IsBlank());
    EXPECT_TRUE(b.IsAllBlack());
}

// ---------------------------------------------------------------------------
// IsGrayScale

TEST(IsGrayScale, ColourFormatsComparePixelChannels) {
    // The channels of a pixel may differ by at most the tolerance, that limit included: 12, 10, 10
    // fails at 1 and passes at 2. For rs48RGB the tolerance counts 16-bit steps, so a gap of 300
    // fails at 299.
    struct Case {
        TRSPixelFormat pf;
        int r, g, b, tolerance;
        bool grey;
    };
    const Case cases[] = {
        {rs24RGB, 10, 10, 10, 0, true},          {rs24RGB, 10, 11, 10, 0, false},
        {rs24RGB, 10, 11, 10, 1, true},          {rs24RGB, 12, 10, 10, 1, false},
        {rs24RGB, 12, 10, 10, 2, true},          {rs24RGB, 10, 10, 13, 2, false},
        {rs32RGB, 10, 10, 10, 0, true},          {rs32RGB, 10, 11, 10, 0, false},
        {rs32RGB, 9, 10, 10, 0, false},          {rs48RGB, 5000, 5000, 5000, 0, true},
        {rs48RGB, 5000, 5300, 5000, 299, false}, {rs48RGB, 5000, 5300, 5000, 300, true},
        {rs48RGB, 5300, 5000, 5000, 299, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.pf) + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                     std::to_string(c.b) + " tol " + std::to_string(c.tolerance));
        for (bool file : {false, true}) {
            TRSBitmap b;
            MakeBitmap(b, 4, 3, c.pf, file);
            // The narrowing is harmless for the byte formats, whose cases stay below 256. Blue is
            // named bl because b is the bitmap.
            const auto r = uint16_t(c.r), g = uint16_t(c.g), bl = uint16_t(c.b);
            // The odd pixel sits in the last column of the last row.
            switch (c.pf) {
            case rs24RGB:
                b.SetPixels_rs24RGB(3, 2, TRGB{uint8_t(bl), uint8_t(g), uint8_t(r)});
                break;
            case rs32RGB:
                // The fourth byte, 77, differs from all colour values; it must not count as a
                // channel.
                b.SetPixels_rs32RGB(3, 2, TRGBA{uint8_t(bl), uint8_t(g), uint8_t(r), 77});
                break;
            default:
                // TRGB48 lists r, g, b, the reverse of TRGB and TRGBA above.
                b.SetPixels_rs48RGB(3, 2, TRGB48{r, g, bl});
                break;
            }
            EXPECT_EQ(b.IsGrayScale(c.tolerance), c.grey);
        }
    }
}

TEST(IsGrayScale, PaletteAndFormatsWithoutColour) {
    TRSBitmap p(2, 2, rs8p);
    for (int32_t i = 0; i < p.PaletteLength(); ++i)
        p.SetPalette(i, TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
    EXPECT_TRUE(p.IsGrayScale(0));
    // A coloured entry counts even when no pixel uses it.
    p.SetPalette(p.PaletteLength() - 1, TRGB{0, 0, 200});
    EXPECT_FALSE(p.IsGrayScale(0));

    // These formats answer true without a look at colour. The byte 0x5A makes one component of an
    // rsCMYK or rsCIELab pixel differ from the rest, and the answer stays true.
    for (TRSPixelFormat pf : {rs1g, rs8g, rs16g, rs32f, rsCMYK, rsCIELab}) {
        TRSBitmap b(3, 3, pf);
        static_cast<uint8_t*>(b.GetScanLine(0))[0] = 0x5A;
        EXPECT_TRUE(b.IsGrayScale(0)) << FormatName(pf);
    }
}

TEST(IsGrayScale, ReadOnlyTestsRunOnSeveralThreadsAtOnce) {
    TRSBitmap b(64, 64, rs24RGB);
    b.Fill(TRGBA{9, 9, 9, 255});
    // The last pixel is off by one in red, so tolerance 0 must say no and tolerance 1 yes, after
    // the whole image has been read.
    b.SetPixels_rs24RGB(63, 63, TRGB{9, 9, 10});
    const TRSDataAccess before = b.Access();
    std::vector<std::thread> threads;
    // The threads only count wrong answers, and the main thread judges the sum after joining them,
    // so a failure is reported in one place.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (b.IsGrayScale(0) || !b.IsGrayScale(1) || b.IsBlank() || b.IsAllBlack())
                    ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    // The access mode belongs to the bitmap that the threads share. A reading test that switched
    // it would disturb the others and show up here.
    EXPECT_TRUE(b.Access() == before);
}

// ---------------------------------------------------------------------------
// GetHash

// A 5 x 3 bitmap of pf with a pattern in its used bytes, in the given storage and layout.
void MakePattern(TRSBitmap& b, TRSPixelFormat pf, bool file, int32_t alignment, TRSBitmapOrigin origin) {
    if (file)
        b.SetMinFileSize(1);
    // Minimum file size and alignment come before Allocate, which lays out the rows by them.
    b.SetBitAlignment(alignment);
    ASSERT_TRUE(b.Allocate(5, 3, pf));
    // The origin is set before the rows are written, so row y holds the same bytes in each layout
    // and equal hashes can be expected.
    b.SetOrigin(origin);
    const int64_t used = (int64_t(b.Width()) * b.BitCount() + 7) / 8;
    for (int32_t y = 0; y < b.Height(); ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(used));
        // Each byte depends on row and position, so swapped rows or shifted bytes change the
        // digest: row 2, byte 3 holds 2 * 31 + 3 * 7 + 1 = 84. Larger sums wrap at 256.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(y * 31 + i * 7 + 1);
        SetRowBytes(b, y, row);
    }
    for (int32_t i = 0; i < b.PaletteLength(); ++i)
        b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), 9});
    DirtyPadding(b);
}

TEST(GetHash, SameForEqualPixelsWhateverTheLayout) {
    for (TRSPixelFormat pf : kAllFormats) {
        SCOPED_TRACE(FormatName(pf));
        TRSBitmap ref;
        MakePattern(ref, pf, false, 32, TRSBitmapOrigin::rsboBOTTOMLEFT);
        const std::string h = ref.GetHash(CALG_SHA1);
        // SHA-1 has 20 bytes, written as two hex digits each.
        EXPECT_EQ(h.size(), 40u);
        struct Layout {
            bool file;
            int32_t alignment;
            TRSBitmapOrigin origin;
        };
        for (const Layout& l :
             {Layout{false, 8, TRSBitmapOrigin::rsboBOTTOMLEFT},
              Layout{false, 32, TRSBitmapOrigin::rsboTOPLEFT}, Layout{false, 8, TRSBitmapOrigin::rsboTOPLEFT},
              Layout{true, 32, TRSBitmapOrigin::rsboBOTTOMLEFT},
              Layout{true, 8, TRSBitmapOrigin::rsboTOPLEFT}}) {
            TRSBitmap other;
            MakePattern(other, pf, l.file, l.alignment, l.origin);
            EXPECT_EQ(other.GetHash(CALG_SHA1), h) << "file " << l.file << " alignment " << l.alignment;
        }
        // One changed byte changes the text.
        static_cast<uint8_t*>(ref.GetScanLine(1))[0] ^= 0x40;
        // One flipped bit in the first byte of row 1 must change the text; this rules out a hash
        // that is equal merely because it skips rows.
        EXPECT_NE(ref.GetHash(CALG_SHA1), h);
    }
}

TEST(GetHash, RowsFromTheBottomThenPalette) {
    // Top row "a", bottom row "b": the digest is of "ba".
    TRSBitmap g(1, 2, rs8g);
    static_cast<uint8_t*>(g.GetScanLine(0))[0] = 'a';
    static_cast<uint8_t*>(g.GetScanLine(1))[0] = 'b';
    EXPECT_EQ(g.GetHash(CALG_SHA1), "6c0596b8ac609191181a90517d51c0b486f23799");

    // A palette bitmap: pixel bytes, then b, g, r of every entry.
    TRSBitmap p(1, 1, rs8p);
    static_cast<uint8_t*>(p.GetScanLine(0))[0] = 3;
    std::vector<uint8_t> expected{3};
    // The expected bytes are gathered while the palette is set, so both follow the same order: the
    // index 3, then three bytes per entry. The products wrap at 256 in the same way on both sides.
    for (int32_t i = 0; i < p.PaletteLength(); ++i) {
        const TRGB c{uint8_t(i), uint8_t(i * 3), uint8_t(i * 5)};
        p.SetPalette(i, c);
        expected.insert(expected.end(), {c.b, c.g, c.r});
    }
    TRSHashStream oracle(CALG_MD5, false);
    oracle.Write(expected.data(), int64_t(expected.size()));
    const std::string h = p.GetHash(CALG_MD5);
    EXPECT_EQ(h, oracle.GetHash());
    // Entry 200 is used by no pixel, yet it changes the digest, so two images that look alike can
    // differ in hash through their palettes.
    p.SetPalette(200, TRGB{1, 2, 3});
    EXPECT_NE(p.GetHash(CALG_MD5), h);
}

// An empty bitmap feeds no bytes, so its hash is the digest of empty input. An algorithm number
// that is not known raises ERSException instead of giving an empty text.
TEST(GetHash, EmptyBitmapAndUnknownAlgorithm) {
    TRSBitmap e;
    TRSHashStream nothing(CALG_SHA_256, false);
    EXPECT_EQ(e.GetHash(CALG_SHA_256), nothing.GetHash());
    TRSBitmap b(2, 2, rs8g);
    EXPECT_THROW(b.GetHash(0x1234), ERSException);
}

// ---------------------------------------------------------------------------
// AutoCalcBWValues and StretchValues

TEST(AutoCalcBWValues, SmallestAndLargestSample) {
    TRSBitmap g8(3, 2, rs8g);
    SetRowBytes(g8, 0, {50, 20, 90});
    SetRowBytes(g8, 1, {200, 60, 70});
    DirtyPadding(g8);
    ChangeCounter changes(g8);
    // The smallest sample, 20, is in row 0 and the largest, 200, in row 1, so one row alone cannot
    // give the answer.
    g8.AutoCalcBWValues();
    EXPECT_EQ(g8.BlackValue(), 20);
    EXPECT_EQ(g8.WhiteValue(), 200);
    // Measuring touches no pixels and raises no event.
    EXPECT_EQ(changes.count, 0);

    TRSBitmap g16(2, 1, rs16g);
    g16.SetPixels_rs16g(0, 0, 300);
    g16.SetPixels_rs16g(1, 0, 60000);
    g16.AutoCalcBWValues();
    EXPECT_EQ(g16.BlackValue(), 300);
    EXPECT_EQ(g16.WhiteValue(), 60000);

    TRSBitmap rgb(2, 1, rs24RGB);
    rgb.SetPixels_rs24RGB(0, 0, TRGB{40, 41, 42});
    rgb.SetPixels_rs24RGB(1, 0, TRGB{43, 250, 5});
    // All three channels share one range: the smallest value, 5, is a red sample, and the largest,
    // 250, a green one from the same pixel.
    rgb.AutoCalcBWValues();
    EXPECT_EQ(rgb.BlackValue(), 5);
    EXPECT_EQ(rgb.WhiteValue(), 250);

    TRSBitmap f(3, 1, rs32f);
    f.SetPixels_rs32f(0, 0, -2.5f);
    // NaN lies between the two real values. Comparisons with NaN are false, so a careless minimum
    // or maximum could keep it; it has to be skipped.
    f.SetPixels_rs32f(1, 0, std::numeric_limits<float>::quiet_NaN());
    f.SetPixels_rs32f(2, 0, 7.25f);
    f.AutoCalcBWValues();
    EXPECT_EQ(f.BlackValue(), -2.5);
    EXPECT_EQ(f.WhiteValue(), 7.25);

    // rs48RGB is not measured, so the values 3 and 4 set by hand stay.
    TRSBitmap other(2, 1, rs48RGB);
    other.SetBlackValue(3);
    other.SetWhiteValue(4);
    other.AutoCalcBWValues();
    EXPECT_EQ(other.BlackValue(), 3);
    EXPECT_EQ(other.WhiteValue(), 4);
}

TEST(StretchValues, AfterAutoCalcMapsTheRangeToFullScale) {
    for (bool file : {false, true}) {
        TRSBitmap b;
        MakeBitmap(b, 3, 1, rs8g, file);
        SetRowBytes(b, 0, {20, 110, 200});
        b.AutoCalcBWValues();
        // The counter starts after AutoCalcBWValues, so the one event expected below belongs to
        // StretchValues.
        ChangeCounter changes(b);
        b.StretchValues();
        EXPECT_EQ(b.GetPixels_rs8(0, 0), 0);
        EXPECT_EQ(b.GetPixels_rs8(1, 0), 127); // Trunc (90 / 180 * 255) = Trunc (127.5)
        EXPECT_EQ(b.GetPixels_rs8(2, 0), 255);
        // The range goes back to 0 and 0, which counts as no range, so a second StretchValues
        // would not stretch the pixels twice.
        EXPECT_EQ(b.BlackValue(), 0);
        EXPECT_EQ(b.WhiteValue(), 0);
        EXPECT_EQ(changes.count, 1);
    }
}

TEST(StretchValues, IntegerFormatsFollowTheFormula) {
    // Black and white are truncated to whole levels a and b, the sample is limited to that range,
    // and the result is Trunc((v - a) / (b - a) * top), with top 255 or 65535. With 10.7 and 20.9,
    // sample 13 gives Trunc(3 / 10 * 255) = 76. Bounds such as 0.2 and 0.7 both truncate to 0, and
    // every sample then becomes 0 instead of dividing by zero.
    struct Case {
        const char* what;
        TRSPixelFormat pf;
        double black, white;
        int in;
        int out;
    };
    const Case cases[] = {
        {"below the range clamps to 0", rs8g, 10, 20, 5, 0},
        {"middle", rs8g, 10, 20, 15, 127},
        {"above the range clamps to 255", rs8g, 10, 20, 25, 255},
        {"fractions truncated: a 10, b 20", rs8g, 10.7, 20.9, 13, 76}, // Trunc (3 / 10 * 255)
        {"range inside one level maps to 0", rs8g, 0.2, 0.7, 0, 0},
        {"range inside one level maps to 0, any value", rs8g, 0.2, 0.7, 90, 0},
        {"range the wrong way round inverts", rs8g, 200, 20, 20, 255},
        {"range the wrong way round inverts, top", rs8g, 200, 20, 200, 0},
        {"range the wrong way round inverts, middle", rs8g, 200, 20, 65, 191}, // Trunc (-135 / -180 * 255)
        {"rs24RGB channel", rs24RGB, 100, 150, 120, 102},                      // Trunc (20 / 50 * 255)
        {"rs16g", rs16g, 1000, 3000, 2000, 32767},                             // Trunc (0.5 * 65535)
        {"rs16g clamps", rs16g, 1000, 3000, 65535, 65535},
        {"rs16g fractional one level", rs16g, 5.1, 5.9, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRSBitmap b(1, 1, c.pf);
        switch (c.pf) {
        case rs8g:
            b.SetPixels_rs8(0, 0, uint8_t(c.in));
            break;
        case rs16g:
            b.SetPixels_rs16g(0, 0, uint16_t(c.in));
            break;
        default:
            // All three channels get the same value, so one expected number serves for each of
            // them.
            b.SetPixels_rs24RGB(0, 0, TRGB{uint8_t(c.in), uint8_t(c.in), uint8_t(c.in)});
            break;
        }
        b.SetBlackValue(c.black);
        b.SetWhiteValue(c.white);
        b.StretchValues();
        switch (c.pf) {
        case rs8g:
            EXPECT_EQ(b.GetPixels_rs8(0, 0), c.out);
            break;
        case rs16g:
            EXPECT_EQ(b.GetPixels_rs16g(0, 0), c.out);
            break;
        default: {
            const TRGB o = b.GetPixels_rs24RGB(0, 0);
            EXPECT_EQ(o.r, c.out);
            EXPECT_EQ(o.g, c.out);
            EXPECT_EQ(o.b, c.out);
        }
        }
        EXPECT_EQ(b.BlackValue(), 0);
        EXPECT_EQ(b.WhiteValue(), 0);
    }
}

TEST(StretchValues, FloatRangeAndNoRange) {
    TRSBitmap f(4, 1, rs32f);
    const float in[] = {0.25f, 0.5f, 0.75f, 0.1f};
    for (int x = 0; x < 4; ++x)
        f.SetPixels_rs32f(x, 0, in[x]);
    // Float bounds are not truncated and the target is 0 to 1, not 0 to 255: (0.5 - 0.25) / 0.5 =
    // 0.5.
    f.SetBlackValue(0.25);
    f.SetWhiteValue(0.75);
    f.StretchValues();
    EXPECT_FLOAT_EQ(f.GetPixels_rs32f(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(f.GetPixels_rs32f(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(f.GetPixels_rs32f(2, 0), 1.0f);
    EXPECT_FLOAT_EQ(f.GetPixels_rs32f(3, 0), 0.0f); // clamped to the range first

    // White equal to black: nothing at all, no event, values kept.
    TRSBitmap b(1, 1, rs8g);
    // Equal bounds as given stop the call at once, with the values kept. This differs from 0.2 and
    // 0.7 above, which are equal only after truncation and do rewrite the pixels.
    b.SetPixels_rs8(0, 0, 77);
    b.SetBlackValue(30);
    b.SetWhiteValue(30);
    ChangeCounter changes(b);
    b.StretchValues();
    EXPECT_EQ(b.GetPixels_rs8(0, 0), 77);
    EXPECT_EQ(b.BlackValue(), 30);
    EXPECT_EQ(changes.count, 0);

    // Another format: no pixel changes, but the range is reset.
    TRSBitmap rgb48(1, 1, rs48RGB);
    rgb48.SetPixels_rs48RGB(0, 0, TRGB48{1, 2, 3});
    rgb48.SetBlackValue(0);
    rgb48.SetWhiteValue(1);
    rgb48.StretchValues();
    EXPECT_EQ(rgb48.GetPixels_rs48RGB(0, 0), (TRGB48{1, 2, 3}));
    EXPECT_EQ(rgb48.WhiteValue(), 0);
}

// ---------------------------------------------------------------------------
// FixContrast

TEST(FixContrast, BytesFollowTheFormula) {
    // Each byte becomes 128 + Trunc((v - 128) * F), limited to 0 to 255. Contrast 10 stands for F
    // = 2: 100 gives 128 - 56 = 72, and 250 would give 372 and stops at 255. The calculation is in
    // fixed point, with A = F * 65536.
    struct Case {
        int contrast;
        int in, out;
    };
    const Case cases[] = {
        {10, 138, 148},
        {10, 250, 255},
        {10, 128, 128},
        {10, 0, 0},
        {10, 100, 72},
        // F = 0.5: A = 32768; 127 gives -0.5, truncated toward zero to 0 (not -1).
        {-25, 138, 133},
        {-25, 0, 64},
        {-25, 255, 191},
        {-25, 127, 128},
        {-25, 125, 127},
        // F = 1 - 1 = 0: everything becomes 128.
        {-100, 3, 128},
        {-100, 250, 128},
        {5, 200, 236}, // F = 1.5, A = 98304: 98304 * 72 / 65536 = 108
        {0, 33, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("contrast " + std::to_string(c.contrast) + " value " + std::to_string(c.in));
        for (TRSPixelFormat pf : {rs24RGB, rs32RGB}) {
            TRSBitmap b(1, 1, pf);
            const uint8_t v = uint8_t(c.in);
            if (pf == rs24RGB)
                b.SetPixels_rs24RGB(0, 0, TRGB{v, v, v});
            else
                b.SetPixels_rs32RGB(0, 0, TRGBA{v, v, v, 42});
            b.SetContrast(c.contrast);
            ChangeCounter changes(b);
            b.FixContrast();
            // An rs24RGB pixel is widened with the same 42, so one comparison serves both formats;
            // for rs32RGB it also proves that the fourth byte was left alone.
            const TRGBA o = pf == rs24RGB ? [&] {
                const TRGB t = b.GetPixels_rs24RGB(0, 0);
                return TRGBA{t.b, t.g, t.r, 42};
            }()
                                          : b.GetPixels_rs32RGB(0, 0);
            EXPECT_EQ(o, (TRGBA{uint8_t(c.out), uint8_t(c.out), uint8_t(c.out), 42})) << FormatName(pf);
            // The contrast is now part of the pixels and goes back to 0, so a second call would
            // not apply it again. The event is raised even for contrast 0, where no pixel changes.
            EXPECT_EQ(b.Contrast(), 0);
            EXPECT_EQ(changes.count, 1);
        }
    }
}

TEST(FixContrast, WordsAndOtherFormats) {
    TRSBitmap w(3, 1, rs48RGB);
    w.SetPixels_rs48RGB(0, 0, TRGB48{40000, 32768, 0});
    w.SetPixels_rs48RGB(1, 0, TRGB48{65535, 30000, 32769});
    w.SetContrast(10);
    w.FixContrast();
    // The centre for words is 32768. With F = 2, 40000 gives 32768 + 2 * 7232 = 47232, the centre
    // stays, and 0 would go negative and stops at 0.
    EXPECT_EQ(w.GetPixels_rs48RGB(0, 0), (TRGB48{47232, 32768, 0}));
    EXPECT_EQ(w.GetPixels_rs48RGB(1, 0), (TRGB48{65535, 27232, 32770}));

    TRSBitmap half(1, 1, rs48RGB);
    // Words truncate after the centre is added, bytes before. So 32767 stays 32767 here, while the
    // byte 127 at the same F became 128 in the test above.
    half.SetPixels_rs48RGB(0, 0, TRGB48{32767, 0, 65535});
    half.SetContrast(-25); // F = 0.5
    half.FixContrast();
    // 32767: Trunc (-0.5 + 32768) = 32767; 0: 16384; 65535: Trunc (16383.5 + 32768) = 49151.
    EXPECT_EQ(half.GetPixels_rs48RGB(0, 0), (TRGB48{32767, 16384, 49151}));

    TRSBitmap g(1, 1, rs8g);
    g.SetPixels_rs8(0, 0, 200);
    g.SetContrast(10);
    ChangeCounter changes(g);
    g.FixContrast();
    // rs8g pixels are not touched, but the contrast is still reset and the event still raised.
    EXPECT_EQ(g.GetPixels_rs8(0, 0), 200);
    EXPECT_EQ(g.Contrast(), 0);
    EXPECT_EQ(changes.count, 1);
}

// Rows in file storage have to be marked as changed or written back; a result left in a buffer
// would read as 138 again. The expected value is 128 + 2 * 10 = 148.
TEST(FixContrast, FileStorageRowsAreWritten) {
    TRSBitmap b;
    MakeBitmap(b, 4, 3, rs24RGB, true);
    b.Fill(TRGBA{138, 138, 138, 255});
    b.SetContrast(10);
    b.FixContrast();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            ASSERT_EQ(b.GetPixels_rs24RGB(x, y), (TRGB{148, 148, 148}));
}

// ---------------------------------------------------------------------------
// FixChannelOffset

TEST(FixChannelOffset, AddsAndClampsPerChannel) {
    for (TRSPixelFormat pf : {rs24RGB, rs32RGB, rs48RGB}) {
        SCOPED_TRACE(FormatName(pf));
        TRSBitmap b(2, 1, pf);
        switch (pf) {
        case rs24RGB:
            // In b, g, r order the start is blue 50, green 10, red 100. The offsets below take red
            // to 110, green to -10, limited to 0, and blue to 350, limited to 255.
            b.SetPixels_rs24RGB(0, 0, TRGB{50, 10, 100});
            break;
        case rs32RGB:
            b.SetPixels_rs32RGB(0, 0, TRGBA{50, 10, 100, 9});
            break;
        default:
            b.SetPixels_rs48RGB(0, 0, TRGB48{65500, 10, 50});
            break; // r, g, b
        }
        b.SetEnableChannelOffset(true);
        b.SetChannelOffset(0, 10);  // red
        b.SetChannelOffset(1, -20); // green
        b.SetChannelOffset(2, 300); // blue
        // Index 3 names no colour channel, so the fourth byte keeps its 9, but the stored offset
        // is cleared with the others.
        b.SetChannelOffset(3, 77);  // not a colour channel
        ChangeCounter changes(b);
        b.FixChannelOffset();
        switch (pf) {
        case rs24RGB:
            EXPECT_EQ(b.GetPixels_rs24RGB(0, 0), (TRGB{255, 0, 110}));
            break;
        case rs32RGB:
            EXPECT_EQ(b.GetPixels_rs32RGB(0, 0), (TRGBA{255, 0, 110, 9}));
            break;
        default:
            // Offsets are in the sample's own units, not scaled up for 16 bits: blue 50 + 300 =
            // 350 fits here, and red 65500 + 10 stays just below the limit.
            EXPECT_EQ(b.GetPixels_rs48RGB(0, 0), (TRGB48{65510, 0, 350}));
            break;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b.ChannelOffset(i), 0);
        // Only the offsets are reset; the switch that enables them stays on.
        EXPECT_TRUE(b.EnableChannelOffset());
        EXPECT_EQ(changes.count, 1);
    }

    TRSBitmap g(1, 1, rs8g);
    g.SetPixels_rs8(0, 0, 5);
    g.SetChannelOffset(0, 100);
    g.FixChannelOffset();
    EXPECT_EQ(g.GetPixels_rs8(0, 0), 5);
    EXPECT_EQ(g.ChannelOffset(0), 0);
}

// Images above the thread pool's size threshold are rewritten in row bands in memory and
// row by row in file storage: both give the same pixels.
TEST(ToneOperations, BandsInMemoryEqualRowsInFile) {
    // Each case sets its values and bakes them in within op, so the same steps run on both
    // bitmaps.
    struct Case {
        const char* what;
        TRSPixelFormat pf;
        std::function<void(TRSBitmap&)> op;
    };
    const Case cases[] = {
        {"contrast", rs24RGB,
         [](TRSBitmap& b) {
             b.SetContrast(-7);
             b.FixContrast();
         }},
        {"channel offsets", rs32RGB,
         [](TRSBitmap& b) {
             b.SetChannelOffset(0, 30);
             b.SetChannelOffset(2, -40);
             b.FixChannelOffset();
         }},
        {"stretch", rs16g,
         [](TRSBitmap& b) {
             b.SetBlackValue(1000);
             b.SetWhiteValue(50000);
             b.StretchValues();
         }},
        {"stretch bytes", rs8g,
         [](TRSBitmap& b) {
             b.SetBlackValue(40);
             b.SetWhiteValue(180);
             b.StretchValues();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRSBitmap mem, file;
        MakeBitmap(mem, 301, 257, c.pf, false);
        MakeBitmap(file, 301, 257, c.pf, true);
        const int64_t used = (int64_t(mem.Width()) * mem.BitCount() + 7) / 8;
        for (int32_t y = 0; y < mem.Height(); ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(used));
            // The shifted index is mixed in so that the pattern does not simply repeat, and the
            // row number moves it; a band that starts at the wrong row would give other bytes.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t((i * 13 + size_t(y) * 7) ^ (i >> 3));
            SetRowBytes(mem, y, row);
            SetRowBytes(file, y, row);
        }
        const std::string before = mem.GetHash(CALG_SHA1);
        c.op(mem);
        c.op(file);
        // This check must come with the next one: an operation that did nothing to either bitmap
        // would also leave them equal.
        EXPECT_NE(mem.GetHash(CALG_SHA1), before);
        EXPECT_EQ(mem.GetHash(CALG_SHA1), file.GetHash(CALG_SHA1));
    }
}

// ---------------------------------------------------------------------------
// Normalize

TEST(Normalize, RescalesFloatsToUnitRange) {
    for (bool file : {false, true}) {
        TRSBitmap f;
        MakeBitmap(f, 3, 2, rs32f, file);
        // The range is -3 to -1, so v becomes (v + 3) / 2: -2 gives 0.5 and -2.5 gives 0.25. The
        // smallest and largest values are both in row 0, and the NaN is left out of the range and
        // stays NaN.
        const float in[2][3] = {{-3.0f, -2.0f, -1.0f},
                                {-2.5f, std::numeric_limits<float>::quiet_NaN(), -1.5f}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                f.SetPixels_rs32f(x, y, in[y][x]);
        ChangeCounter changes(f);
        f.Normalize();
        EXPECT_FLOAT_EQ(f.GetPixels_rs32f(0, 0), 0.0f);
        EXPECT_FLOAT_EQ(f.GetPixels_rs32f(1, 0), 0.5f);
        EXPECT_FLOAT_EQ(f.GetPixels_rs32f(2, 0), 1.0f);
        EXPECT_FLOAT_EQ(f.GetPixels_rs32f(0, 1), 0.25f);
        EXPECT_TRUE(std::isnan(f.GetPixels_rs32f(1, 1)));
        EXPECT_FLOAT_EQ(f.GetPixels_rs32f(2, 1), 0.75f);
        EXPECT_EQ(changes.count, 1);
    }
}

TEST(Normalize, LeavesPixelsAloneWhenNothingToDo) {
    struct Case {
        const char* what;
        std::vector<float> values;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A constant image has a range of width zero, an infinite value makes the width infinite, and
    // NaN alone gives no range at all. None of these can be divided by, so the pixels stay.
    const Case cases[] = {
        {"already exactly 0 .. 1", {0.0f, 0.3f, 1.0f}},
        {"constant", {4.0f, 4.0f, 4.0f}},
        {"an infinite value", {0.0f, 2.0f, inf}},
        {"only NaN", {std::numeric_limits<float>::quiet_NaN()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRSBitmap f(int32_t(c.values.size()), 1, rs32f);
        std::memcpy(f.GetScanLine(0), c.values.data(), c.values.size() * sizeof(float));
        ChangeCounter changes(f);
        f.Normalize();
        // Bytes are compared because NaN is not equal to itself, and a comparison of floats would
        // fail on an untouched pixel.
        EXPECT_EQ(std::memcmp(f.GetScanLine(0), c.values.data(), c.values.size() * sizeof(float)), 0);
        EXPECT_EQ(changes.count, 1);
    }

    TRSBitmap g(1, 1, rs8g);
    g.SetPixels_rs8(0, 0, 9);
    ChangeCounter changes(g);
    g.Normalize();
    EXPECT_EQ(g.GetPixels_rs8(0, 0), 9);
    // The event comes even for a format that Normalize does not handle, so an event does not prove
    // that pixels changed.
    EXPECT_EQ(changes.count, 1);
}

// ---------------------------------------------------------------------------
// MergeWithAlpha

constexpr auto kNormal = TRSRenderOperation::rslNormal;
constexpr auto kNoFilter = TResampleFilter::rfNone;

// An opaque rs24RGB image whose pixel (x, y) is (r x, g y, b 7).
void MakeCoded(TRSBitmap& b, int32_t w, int32_t h, bool file = false) {
    // Coordinates are stored in bytes, so the code is unique up to 256 x 256. The constant blue 7
    // tells even source pixel (0, 0) from an empty, black destination.
    MakeBitmap(b, w, h, rs24RGB, file);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_rs24RGB(x, y, TRGB{7, uint8_t(y), uint8_t(x)});
}

TEST(MergeWithAlpha, NegativePositionSkipsSourceColumns) {
    for (bool file : {false, true}) {
        TRSBitmap dst;
        MakeBitmap(dst, 100, 100, rs24RGB, file);
        dst.Fill(TRGBA{1, 2, 3, 255});
        TRSBitmap src;
        MakeCoded(src, 40, 20, file);
        ChangeCounter changes(dst);
        // The position -10 drops the first 10 source columns: columns 10 to 39 land on 0 to 29,
        // and rows 0 to 19 on 5 to 24. A size of -1 takes the source's own.
        dst.MergeWithAlpha(&src, -10, 5, -1, -1, 255, kNoFilter, kNormal, true, 0, 0, 1.0);
        EXPECT_EQ(changes.count, 1);
        // The rows and columns chosen lie on both sides of each edge of the pasted area, where an
        // error of one would show.
        for (int32_t y : {4, 5, 24, 25})
            for (int32_t x : {0, 1, 29, 30, 99}) {
                const bool written = x <= 29 && y >= 5 && y <= 24;
                const TRGB want = written ? TRGB{7, uint8_t(y - 5), uint8_t(x + 10)} : TRGB{1, 2, 3};
                EXPECT_EQ(dst.GetPixels_rs24RGB(x, y), want) << "x " << x << " y " << y << " file " << file;
                EXPECT_EQ(dst.GetAlpha(x, y), 255);
            }
    }
}

TEST(MergeWithAlpha, OpacityZeroKeepsTheDestination) {
    TRSBitmap dst(10, 10, TColor(0x00112233), 255);
    TRSBitmap src;
    MakeCoded(src, 10, 10);
    dst.MergeWithAlpha(&src, 0, 0, -1, -1, 255, kNoFilter, kNormal, true, 0, 0, 0.0);
    // A TColor keeps red in its lowest byte, so 0x00112233 reads as blue 0x11, green 0x22, red
    // 0x33.
    EXPECT_EQ(dst.GetPixels_rs24RGB(4, 4), (TRGB{0x11, 0x22, 0x33}));
    EXPECT_EQ(dst.GetAlpha(4, 4), 255);
}

TEST(MergeWithAlpha, PixelFormula) {
    // The source weight f is source alpha * transparency * opacity, the destination weight g is
    // its alpha * (1 - f), and h = f + g is the new alpha. Each channel is (f * source + g *
    // destination) / h, rounded. In the first case red is (0.25098 * 200 + 0.37598 * 100) /
    // 0.62696 = 140, and alpha is 0.62696 * 255 = 160.
    struct Case {
        const char* what;
        uint8_t dstAlpha, srcAlpha;
        int32_t transparency;
        double opacity;
        TRGB want;
        uint8_t wantAlpha;
    };
    // Destination (100, 100, 100), source r 200, g 50, b 0.
    const Case cases[] = {
        // ad = 128/255, as = 128/255 * 0.5: f = 0.25098, g = 0.37598, h = 0.62696.
        {"both half transparent", 128, 255, 128, 0.5, TRGB{60, 80, 140}, 160},
        {"opaque source replaces", 128, 255, 255, 1.0, TRGB{0, 50, 200}, 255},
        {"transparent source keeps", 77, 0, 255, 1.0, TRGB{100, 100, 100}, 77},
        {"nothing anywhere takes the source colour", 0, 0, 255, 1.0, TRGB{0, 50, 200}, 0},
        {"opacity above 1 is limited", 0, 255, 255, 3.0, TRGB{0, 50, 200}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRSBitmap dst(1, 1, rs24RGB);
        dst.SetPixels_rs24RGB(0, 0, TRGB{100, 100, 100});
        dst.SetAlpha(0, 0, c.dstAlpha);
        TRSBitmap src(1, 1, rs32RGB);
        src.SetPixels_rs32RGB(0, 0, TRGBA{0, 50, 200, c.srcAlpha});
        dst.MergeWithAlpha(&src, 0, 0, -1, -1, c.transparency, kNoFilter, kNormal, false, 0, 0, c.opacity);
        EXPECT_EQ(dst.GetPixels_rs24RGB(0, 0), c.want);
        // When both alphas are 0, h is 0 and cannot divide; that case takes the source colour and
        // leaves alpha 0.
        EXPECT_EQ(dst.GetAlpha(0, 0), c.wantAlpha);
    }
}

TEST(MergeWithAlpha, OperationBlendsBeforeMixing) {
    const TRGB d{100, 120, 140}, s{90, 200, 30};
    for (auto op : {TRSRenderOperation::rslAdd, TRSRenderOperation::rslMul, TRSRenderOperation::rslXOR}) {
        TRSBitmap dst(1, 1, rs24RGB);
        dst.SetPixels_rs24RGB(0, 0, d);
        TRSBitmap src(1, 1, rs24RGB);
        src.SetPixels_rs24RGB(0, 0, s);
        dst.MergeWithAlpha(&src, 0, 0, -1, -1, 255, kNoFilter, op, true, 0, 0, 1.0);
        TRGB want = d;
        // BlendPixel works on its second argument in place, so want must start as the destination
        // colour. With full opacity nothing of the old pixel is mixed in afterwards, and the
        // blended value is the result.
        BlendPixel(s, want, op, 0);
        EXPECT_EQ(dst.GetPixels_rs24RGB(0, 0), want) << int(op);
    }
}

TEST(MergeWithAlpha, SourceAlphaChannelAndOffsets) {
    TRSBitmap src;
    MakeCoded(src, 10, 4);
    src.SetAlpha(6, 1, 0); // this source pixel is invisible
    TRSBitmap dst(8, 8, rs24RGB);
    ASSERT_FALSE(dst.HasAlphaChannel());
    // From source (5, 1) on; the source ends after 5 columns and 3 rows.
    dst.MergeWithAlpha(&src, 2, 3, -1, -1, 255, kNoFilter, kNormal, true, 5, 1, 1.0);
    ASSERT_TRUE(dst.HasAlphaChannel());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // This turns a destination pixel back into a source pixel. Destination (6, 5) comes
            // from (9, 3), the last one available; x = 7 would need column 10 and stays black. The
            // invisible source pixel (6, 1) falls on destination (3, 3).
            const int32_t sx = x - 2 + 5, sy = y - 3 + 1;
            const bool inside = x >= 2 && y >= 3 && sx < 10 && sy < 4 && !(sx == 6 && sy == 1);
            const TRGB want = inside ? TRGB{7, uint8_t(sy), uint8_t(sx)} : TRGB{};
            EXPECT_EQ(dst.GetPixels_rs24RGB(x, y), want) << x << "," << y;
        }
}

TEST(MergeWithAlpha, SizeClippingAndOtherFormats) {
    TRSBitmap src;
    MakeCoded(src, 10, 10);
    // A smaller box without resampling only clips.
    TRSBitmap dst(10, 10, rs24RGB);
    // The ninth argument is false, so the 4 x 3 box cuts off the source's top-left corner, and (3,
    // 2) shows source (3, 2).
    dst.MergeWithAlpha(&src, 0, 0, 4, 3, 255, kNoFilter, kNormal, false, 0, 0, 1.0);
    EXPECT_EQ(dst.GetPixels_rs24RGB(3, 2), (TRGB{7, 2, 3}));
    EXPECT_EQ(dst.GetPixels_rs24RGB(4, 2), TRGB{});
    EXPECT_EQ(dst.GetPixels_rs24RGB(3, 3), TRGB{});
    // With resampling the whole source is shrunk into the box (nearest: column Trunc (x * 10 / 4),
    // row Trunc (y * 10 / 3)).
    dst.MergeWithAlpha(&src, 0, 0, 4, 3, 255, kNoFilter, kNormal, true, 0, 0, 1.0);
    // Column Trunc(3 * 10 / 4) = 7 and row Trunc(2 * 10 / 3) = 6, read here as {7, 6, 7} in b, g,
    // r order.
    EXPECT_EQ(dst.GetPixels_rs24RGB(3, 2), (TRGB{7, 6, 7}));
    EXPECT_EQ(dst.GetPixels_rs24RGB(1, 1), (TRGB{7, 3, 2}));
    EXPECT_EQ(dst.GetPixels_rs24RGB(4, 2), TRGB{});

    // A destination of another format goes through the generic pixel access.
    TRSBitmap d32(3, 3, rs32RGB);
    d32.MergeWithAlpha(&src, 1, 1, -1, -1, 255, kNoFilter, kNormal, true, 0, 0, 1.0);
    EXPECT_EQ(d32.GetPixels(2, 2), (TRGB{7, 1, 1}));
    EXPECT_EQ(d32.GetPixels(0, 0), TRGB{});

    // A source of another format contributes nothing.
    TRSBitmap grey(3, 3, rs8g);
    // Grey 200 would be plain to see in the black destination if it were merged. The event is
    // raised all the same.
    grey.Fill(200.0);
    TRSBitmap d(3, 3, rs24RGB);
    ChangeCounter changes(d);
    d.MergeWithAlpha(&grey, 0, 0, -1, -1, 255, kNoFilter, kNormal, true, 0, 0, 1.0);
    EXPECT_TRUE(d.IsAllBlack());
    EXPECT_EQ(changes.count, 1);

    // Onto itself, shifted: reads the pixels as they were.
    TRSBitmap self;
    MakeCoded(self, 6, 1);
    // Copying from left to right in place would spread pixel 0 over the whole row. The expected x
    // - 1 shows that the source is read as it was before the merge.
    self.MergeWithAlpha(&self, 1, 0, -1, -1, 255, kNoFilter, kNormal, true, 0, 0, 1.0);
    for (int32_t x = 1; x < 6; ++x)
        EXPECT_EQ(self.GetPixels_rs24RGB(x, 0).r, x - 1);
}

// ---------------------------------------------------------------------------
// Masked copies

// A 1-bit mask of w x h selecting the inclusive rectangle and one more pixel.
void MakeMask(TRSMask& m, int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The mask has one bit per pixel, so the value 255 simply means selected. Both corners belong
    // to the rectangle, and the callers clear single pixels afterwards.
    m.AllocateBits(w, h, 1, true);
    m.SetRectangle(x1, y1, x2, y2, 255);
}

TEST(CopyWithMask1, BoxSizedCopyOnBackgroundOrImage) {
    TRSBitmap src;
    MakeCoded(src, 10, 8);
    TRSMask m;
    MakeMask(m, 10, 8, 2, 3, 5, 4);
    m.SetPixel(2, 3, 0); // a hole in the top-left corner; the box stays 2, 3 .. 5, 4

    TRSBitmap onBg;
    // The copy has the size of the mask's box, and its pixel (x, y) comes from source (x + 2, y +
    // 3): (3, 1) shows source (5, 4). The background fills what the box contains but the mask
    // leaves out.
    src.CopyWithMask1(&onBg, &m, TColor(0x00C0B0A0));
    ASSERT_EQ(onBg.Width(), 4);
    ASSERT_EQ(onBg.Height(), 2);
    EXPECT_EQ(onBg.PixelFormat(), rs24RGB);
    EXPECT_EQ(onBg.GetPixels_rs24RGB(0, 0), (TRGB{0xC0, 0xB0, 0xA0})); // the hole: background
    EXPECT_EQ(onBg.GetPixels_rs24RGB(1, 0), (TRGB{7, 3, 3}));
    EXPECT_EQ(onBg.GetPixels_rs24RGB(3, 1), (TRGB{7, 4, 5}));

    TRSBitmap keep;
    // Without a background colour the same box is copied whole, so the hole shows the source pixel
    // (2, 3).
    src.CopyWithMask1(&keep, &m);
    ASSERT_EQ(keep.Width(), 4);
    ASSERT_EQ(keep.Height(), 2);
    EXPECT_EQ(keep.GetPixels_rs24RGB(0, 0), (TRGB{7, 3, 2})); // the hole keeps the image
    EXPECT_EQ(keep.GetPixels_rs24RGB(3, 1), (TRGB{7, 4, 5}));

    // An empty mask leaves Dest alone.
    TRSMask empty;
    empty.AllocateBits(10, 8, 1, true);
    // Size and format differ from the source on purpose: any allocation in the destination would
    // show, though nothing is selected.
    TRSBitmap untouched(3, 3, rs8g);
    src.CopyWithMask1(&untouched, &empty, clWhite);
    src.CopyWithMask1(&untouched, &empty);
    EXPECT_EQ(untouched.Width(), 3);
    EXPECT_EQ(untouched.PixelFormat(), rs8g);
}

TEST(CopyWithMask2, PastesCutOutAndItsAlpha) {
    TRSBitmap cut;
    MakeCoded(cut, 3, 2);
    cut.SetAlpha(1, 1, 40);
    TRSMask m;
    MakeMask(m, 8, 6, 4, 2, 6, 3);
    m.SetPixel(6, 2, 0); // not selected
    TRSBitmap dst(8, 6, rs24RGB);
    // This call comes before the paste, so if it did anything, the expected black pixels and alpha
    // values below would be disturbed.
    dst.CopyWithMask2(&dst, &m); // onto itself: nothing
    // The cut-out's (0, 0) goes to the top-left of the mask's box, (4, 2), so destination (5, 3)
    // takes cut-out pixel (1, 1) together with its alpha of 40.
    cut.CopyWithMask2(&dst, &m);
    EXPECT_EQ(dst.GetPixels_rs24RGB(4, 2), (TRGB{7, 0, 0}));
    EXPECT_EQ(dst.GetPixels_rs24RGB(5, 3), (TRGB{7, 1, 1}));
    EXPECT_EQ(dst.GetPixels_rs24RGB(6, 2), TRGB{});
    EXPECT_EQ(dst.GetPixels_rs24RGB(3, 2), TRGB{});
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.GetAlpha(5, 3), 40);
    EXPECT_EQ(dst.GetAlpha(4, 3), 255);
    // The channel now holds a 40, so the flag for an opaque channel has to be off; a stale true
    // would let callers skip the alpha.
    EXPECT_FALSE(dst.AlphaChannel()->Full());

    // Without an alpha channel in the cut-out, Dest gets none.
    TRSBitmap plain;
    MakeCoded(plain, 3, 2);
    TRSBitmap dst2(8, 6, rs24RGB);
    plain.CopyWithMask2(&dst2, &m);
    EXPECT_EQ(dst2.GetPixels_rs24RGB(4, 3), (TRGB{7, 1, 0}));
    EXPECT_FALSE(dst2.HasAlphaChannel());
}

// ---------------------------------------------------------------------------
// Negative

TEST(Negative, WholeImageOrChosenChannels) {
    TRSBitmap b(3, 2, rs24RGB);
    b.Fill(TRGBA{10, 20, 30, 255});
    int progressCalls = 0;
    TObject* sender = nullptr;
    // Progress need not be reported for so small an image, so the sender is checked only if a call
    // came.
    b.OnProgress = [&](TObject* s, int32_t) {
        ++progressCalls;
        sender = s;
    };
    ChangeCounter changes(b);
    b.Negative();
    // Each channel becomes 255 - v: 10, 20, 30 give 245, 235, 225.
    EXPECT_EQ(b.GetPixels_rs24RGB(2, 1), (TRGB{245, 235, 225}));
    EXPECT_EQ(b.GetPixels_rs24RGB(0, 0), (TRGB{245, 235, 225}));
    EXPECT_GE(changes.count, 1);
    if (progressCalls > 0) {
        EXPECT_EQ(sender, &b);
    }
    const int afterFirst = changes.count;

    TRSChannels red;
    red.Include(TRSChannel::rscRed);
    // Red alone is inverted a second time and returns from 225 to 30, while blue and green keep
    // their inverted values.
    b.Negative(red);
    EXPECT_EQ(b.GetPixels_rs24RGB(1, 1), (TRGB{245, 235, 30}));
    EXPECT_GT(changes.count, afterFirst);
}

} // namespace rsxbitmaps_analysis_test
