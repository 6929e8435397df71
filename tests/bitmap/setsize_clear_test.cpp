#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rsxbitmaps.h"

using namespace rs;

namespace setsize_clear_test {

using enum TRSPixelFormat;

// Every byte of every row (padding included) becomes 0xFF, so stale bytes show up.
void Saturate(TRSBitmap& b) {
    for (int32_t r = 0; r < b.Height(); ++r)
        std::memset(b.GetScanLine(r), 0xFF, static_cast<size_t>(b.RowLen()));
}

bool PixelIsZero(TRSBitmap& b, int32_t x, int32_t y) {
    const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
    const int64_t bit = static_cast<int64_t>(x) * b.BitCount();
    for (int64_t i = bit; i < bit + b.BitCount(); ++i)
        if (row[i / 8] & (0x80 >> (i % 8)))
            return false;
    return true;
}

bool PixelIsFull(TRSBitmap& b, int32_t x, int32_t y) {
    const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
    const int64_t bit = static_cast<int64_t>(x) * b.BitCount();
    for (int64_t i = bit; i < bit + b.BitCount(); ++i)
        if (!(row[i / 8] & (0x80 >> (i % 8))))
            return false;
    return true;
}

struct Case {
    TRSPixelFormat Format;
    int32_t Width; // widths that leave padding (or a partly used byte) in the old rows
};

class SetSizeClear : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

// Widening and heightening keep the old pixels and give the new columns and rows zero,
// never the old row padding or what the allocation held; in memory and in file storage.
TEST_P(SetSizeClear, NewColumnsAndRowsAreZero) {
    const auto [c, inFile] = GetParam();
    TRSBitmap b;
    if (inFile)
        b.SetMinFileSize(1);
    ASSERT_TRUE(b.Allocate(c.Width, 3, c.Format));
    if (inFile) {
        ASSERT_EQ(b.Location(), TRSLocation::rsFile);
    }
    Saturate(b);

    const int32_t w = c.Width + 9, h = 5;
    b.SetWidth(w);
    b.SetHeight(h);
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (x < c.Width && y < 3)
                EXPECT_TRUE(PixelIsFull(b, x, y)) << "old pixel " << x << "," << y;
            else
                EXPECT_TRUE(PixelIsZero(b, x, y)) << "new pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, SetSizeClear,
                         ::testing::Combine(::testing::Values(Case{rs1g, 3}, Case{rs1g, 13}, Case{rs8g, 5},
                                                              Case{rs8p, 6}, Case{rs16g, 3}, Case{rs24RGB, 5},
                                                              Case{rs32RGB, 3}, Case{rs48RGB, 1},
                                                              Case{rsCMYK, 2}, Case{rs32f, 1}),
                                            ::testing::Bool()));

// Narrowing and widening again: the cut columns do not come back.
TEST(SetSizeClearRoundTrip, CutColumnsDoNotReturn) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(10, 2, rs24RGB));
    Saturate(b);
    b.SetWidth(4);
    b.SetWidth(10);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(x < 4, PixelIsFull(b, x, y)) << x << "," << y;
}

} // namespace setsize_clear_test
