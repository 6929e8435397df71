/*
 * Checks mirroring at two levels: the row kernels on plain byte buffers, and FlipBitmap on whole
 * bitmaps in memory and file storage. The parameterised test snapshots a random image and its
 * alpha channel, flips them and compares both with Mirror, which works out the answer from pixel
 * indices alone; a second flip must bring the image back. Random content comes from fixed seeds,
 * so a failure repeats. The remaining tests pin down calls that must change nothing, the bit
 * order, the palette and the access setting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rsbitmapflip.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::test;

namespace {

using enum TRSPixelFormat;

// The mirrored picture by definition, pixel by pixel.
std::vector<std::vector<uint8_t>> Mirror(const std::vector<std::vector<uint8_t>>& s, int32_t w, int32_t h,
                                         TFlipDir dir) {
    // A snapshot holds one byte vector per pixel at index y * w + x, so whole pixels move whatever
    // their size.
    std::vector<std::vector<uint8_t>> r(s.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // With w = 5, column 0 takes from column 4 and column 2 from itself. The direction
            // that is not flipped keeps its index.
            const int32_t sx = dir == TFlipDir::fdHorizontal ? w - 1 - x : x;
            const int32_t sy = dir == TFlipDir::fdVertical ? h - 1 - y : y;
            r[y * w + x] = s[sy * w + sx];
        }
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Row kernels

TEST(FlipRowKernels, BitsMatchPerPixelMirrorForAllWidths) {
    std::mt19937 rng(7);
    for (int32_t w = 1; w <= 70; ++w) {
        // Two spare bytes follow the row, so a width of 10 gets 2 row bytes and 2 guards. They are
        // random like the rest, which means clear padding bits afterwards must be the kernel's
        // work.
        std::vector<uint8_t> row((w + 7) / 8 + 2);
        for (auto& b : row)
            b = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> before = row;
        FlipRowBits(row.data(), w);
        // Pixel 0 is the top bit of byte 0, so pixel 9 is read from byte 1 with a shift of 6.
        auto bit = [](const std::vector<uint8_t>& r, int x) { return (r[x >> 3] >> (7 - (x & 7))) & 1; };
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(bit(row, x), bit(before, w - 1 - x)) << "width " << w << " x " << x;
        // The unused bits of the last byte end clear; bytes after the row are untouched.
        for (int32_t x = w; x < ((w + 7) / 8) * 8; ++x)
            EXPECT_EQ(bit(row, x), 0) << "width " << w;
        for (size_t i = (w + 7) / 8; i < row.size(); ++i)
            EXPECT_EQ(row[i], before[i]);
    }
}

TEST(FlipRowKernels, PixelsOfEverySizeAreReversedWhole) {
    for (int32_t bpp : {1, 2, 3, 4, 6, 5}) {
        for (int32_t w : {1, 2, 3, 8, 9}) {
            std::vector<uint8_t> row(w * bpp + 3, 0xEE);
            // The longest row is 9 * 6 = 54 bytes, so each byte has its own value and none equals
            // the guard 0xEE.
            for (int32_t i = 0; i < w * bpp; ++i)
                row[i] = static_cast<uint8_t>(i);
            FlipRowPixels(row.data(), w, bpp);
            // Pixels change places but their bytes keep their order: at 3 bytes and width 3 the
            // row must begin 6, 7, 8, not 8, 7, 6.
            for (int32_t x = 0; x < w; ++x)
                for (int32_t k = 0; k < bpp; ++k)
                    ASSERT_EQ(row[x * bpp + k], (w - 1 - x) * bpp + k) << "bpp " << bpp << " width " << w;
            EXPECT_EQ(row[w * bpp], 0xEE);
        }
    }
}

// ---------------------------------------------------------------------------
// FlipBitmap over formats, widths, origins and storage, against the per-pixel mirror

class FlipBitmapTest : public ::testing::TestWithParam<FormatStorage> {};

TEST_P(FlipBitmapTest, MirrorsImageAndAlphaChannel) {
    const FormatStorage c = GetParam();
    std::mt19937 rng(static_cast<unsigned>(static_cast<int>(c.pf) * 31 + c.file));
    // Widths 9, 17 and 33 end one pixel past a byte boundary in the 1-bit format, and odd heights
    // leave a middle row that must stay in place.
    for (int32_t w : {1, 7, 9, 17, 33}) {
        for (int32_t h : {1, 4, 5}) {
            for (TRSBitmapOrigin origin : {TRSBitmapOrigin::rsboBOTTOMLEFT, TRSBitmapOrigin::rsboTOPLEFT}) {
                for (TFlipDir dir : {TFlipDir::fdHorizontal, TFlipDir::fdVertical}) {
                    SCOPED_TRACE(FormatName(c.pf) + " " + std::to_string(w) + "x" + std::to_string(h) +
                                 (origin == TRSBitmapOrigin::rsboTOPLEFT ? " top-left" : " bottom-left") +
                                 (dir == TFlipDir::fdHorizontal ? " horizontal" : " vertical"));
                    TRSBitmap b;
                    b.SetOrigin(origin);
                    ASSERT_NO_FATAL_FAILURE(MakeBitmap(b, w, h, c.pf, c.file));
                    FillRandom(b, rng);
                    // AlphaChannel creates the channel when there is none, so it is called before
                    // the snapshots are taken.
                    TRSBitmap* alpha = b.AlphaChannel();
                    ASSERT_NE(alpha, nullptr);
                    FillRandom(*alpha, rng);
                    const auto img = Snapshot(b);
                    const auto alp = Snapshot(*alpha);
                    int changed = 0;
                    // Hooked up after the fills, so only the flip is counted: one notice, although
                    // image and alpha channel are both mirrored.
                    b.OnChanged = [&](TObject*) { ++changed; };

                    FlipBitmap(b, dir);

                    EXPECT_EQ(changed, 1);
                    EXPECT_EQ(b.Origin(), origin);
                    ASSERT_EQ(Snapshot(b), Mirror(img, w, h, dir));
                    ASSERT_EQ(Snapshot(*b.AlphaChannel()), Mirror(alp, w, h, dir));
                    // Twice is the identity.
                    FlipBitmap(&b, dir);
                    ASSERT_EQ(Snapshot(b), img);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FlipBitmapTest, ::testing::ValuesIn(AllFormatsBothStorages()), CaseName);

TEST(FlipBitmap, NoneEmptyAndNilChangeNothing) {
    TRSBitmap b(5, 3, rs24RGB);
    std::mt19937 rng(1);
    FillRandom(b, rng);
    const auto before = Snapshot(b);
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    FlipBitmap(b, TFlipDir::fdNone);
    EXPECT_EQ(Snapshot(b), before);
    EXPECT_EQ(changed, 0);
    // AlphaChannelOpt only looks; AlphaChannel would create the very channel whose absence is
    // checked.
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr); // flipping never creates an alpha channel

    TRSBitmap empty;
    FlipBitmap(empty, TFlipDir::fdHorizontal);
    EXPECT_TRUE(empty.IsEmpty());
    FlipBitmap(static_cast<TRSBitmap*>(nullptr), TFlipDir::fdVertical);
}

TEST(FlipBitmap, OneBitTenWideMovesPixelZeroToNine) {
    TRSBitmap b(10, 1, rs1g);
    std::memset(b.GetScanLine(0), 0, b.RowLen());
    static_cast<uint8_t*>(b.GetScanLine(0))[0] = 0x80; // pixel 0 only
    // Reversing all 16 bits would put the pixel at bit 15; the row must also shift by the 16 - 10
    // = 6 unused bits to land on 9.
    FlipBitmap(b, TFlipDir::fdHorizontal);
    const auto* row = static_cast<const uint8_t*>(b.GetScanLine(0));
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[1], 0x40); // pixel 9: byte 1, second bit
}

TEST(FlipBitmap, KeepsThePaletteOfAnIndexedImage) {
    TRSBitmap b(3, 2, rs8p);
    b.SetPalette(7, TRGB{1, 2, 3});
    // A flip moves indices, not colours, so the entry must come through unchanged.
    FlipBitmap(b, TFlipDir::fdVertical);
    EXPECT_EQ(b.GetPalette(7), (TRGB{1, 2, 3}));
}

TEST(FlipBitmap, ReadsAndWritesFileRowsWhateverTheAccess) {
    TRSBitmap b;
    // Set before Allocate so that it applies to this allocation; at 1, even a 4 x 3 picture
    // reaches the threshold.
    b.SetMinFileSize(1);
    ASSERT_TRUE(b.Allocate(4, 3, rs8g));
    for (int32_t y = 0; y < 3; ++y)
        std::memset(b.GetScanLine(y), y + 1, b.RowLen());
    // A flip has to read rows as well as write them, so it must work under a write-only setting
    // and leave that setting as it found it.
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdWrite});
    FlipBitmap(b, TFlipDir::fdVertical);
    EXPECT_EQ(b.Access(), TRSDataAccess{TRSDataAccessItem::rsdWrite});
    // Reading is switched on again before the rows are checked. They held 1, 2, 3 and must now
    // hold 3, 2, 1.
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite});
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(y))[0], 3 - y);
}
