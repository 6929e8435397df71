// DIB sections, work bitmaps and the partial-alpha test.
#include "rsdibsection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rssettings.h"

namespace rs {
namespace rsdibsection_test {

TEST(DibBitmap, AllocateByFormat) {
    TRSDibbitmap d;
    EXPECT_FALSE(d.Allocate(10, 10, TRSPixelFormat::rs8g));
    EXPECT_FALSE(d.Allocate(10, 10, TRSPixelFormat::rs32RGB));
    ASSERT_TRUE(d.Allocate(10, 10, TRSPixelFormat::rs1g));
    EXPECT_EQ(d.BitCount(), 1);
    // Ten 1-bit pixels need 2 bytes, and DIB rows are padded to a multiple of 4. Ten such rows
    // give the 40 bytes expected in biSizeImage below.
    EXPECT_EQ(d.RowLen(), 4);
    EXPECT_EQ(d.PixelFormat(), TRSPixelFormat::rs1g);
    EXPECT_EQ(d.ColorTable()[0], (TRGBQuad{0, 0, 0, 0}));
    EXPECT_EQ(d.ColorTable()[1], (TRGBQuad{255, 255, 255, 0}));
    // A positive biHeight is how Windows marks a bottom-up DIB, which GetScanLine relies on.
    EXPECT_EQ(d.BitmapInfoHeader().biHeight, 10);
    EXPECT_EQ(d.BitmapInfoHeader().biSizeImage, 40u);
    ASSERT_TRUE(d.Allocate(5, 3, TRSPixelFormat::rs24RGB));
    // 5 pixels of 3 bytes are 15 bytes, padded to 16.
    EXPECT_EQ(d.RowLen(), 16);
    EXPECT_EQ(d.PixelFormat(), TRSPixelFormat::rs24RGB);
    // The overload that takes a colour and an alpha throws, while the format overload reports
    // refusal by returning false.
    EXPECT_THROW(d.Allocate(1, 1, clRed, 255), EAbstractError);
}

TEST(DibBitmap, RowsAreBottomUp) {
    TRSDibbitmap d;
    ASSERT_TRUE(d.AllocateBits(7, 10, 24));
    // With 10 rows the top one starts 9 row lengths into the block and the bottom one at its
    // start.
    EXPECT_EQ(d.GetScanLine(0), d.Bits() + 9 * d.RowLen());
    EXPECT_EQ(d.GetScanLine(9), d.Bits());
}

TEST(DibBitmap, FailuresAndSizeKept) {
    TRSDibbitmap d;
    ASSERT_TRUE(d.AllocateBits(4, 4, 24));
    EXPECT_FALSE(d.AllocateBits(0, 4, 24)); // nothing freed
    EXPECT_EQ(d.Width(), 4);
    EXPECT_NE(d.Bits(), nullptr);
    // A depth of 7 is refused before the old section is touched, so the 4 x 4 bitmap survives.
    EXPECT_FALSE(d.AllocateBits(4, 4, 7));
    EXPECT_EQ(d.Width(), 4);
    // Too large to allocate: the new size is kept, there are no pixels.
    EXPECT_FALSE(d.AllocateBits(0x7FFFFFFF, 0x7FFFFFFF, 32));
    EXPECT_EQ(d.Bits(), nullptr);
    // The row lookup has to test for missing pixels itself, because the kept size alone would give
    // a non-null offset.
    EXPECT_EQ(d.GetScanLine(0), nullptr);
    d.FreeBits();
    EXPECT_EQ(d.Width(), 0);
    EXPECT_EQ(d.BitCount(), 0);
}

TEST(DibBitmap, CannotResizeAndAssign) {
    TRSDibbitmap a, b;
    try {
        a.SetWidth(3);
        FAIL();
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Cannot resize TRSDibBitmap");
    }
    EXPECT_THROW(a.SetHeight(3), ERSException);
    ASSERT_TRUE(a.AllocateBits(3, 2, 24));
    static_cast<uint8_t*>(a.GetScanLine(1))[2] = 77;
    b.Assign(&a);
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[2], 77);
    // Different addresses prove that the pixels were copied, so freeing one bitmap cannot affect
    // the other.
    EXPECT_NE(b.Bits(), a.Bits());
    TRSBitmap other(2, 2, TRSPixelFormat::rs24RGB);
    b.Assign(&other); // not a section: nothing
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.GetPalette(5), (TRGB{}));
    EXPECT_EQ(b.PaletteLength(), 0);
}

TEST(WorkBitmap, CellsAndRowLength) {
    TRSWorkBitmap w(100, 50, 64);
    EXPECT_EQ(w.Rowlen(), 800);
    // A 64-bit cell takes 8 bytes, so column 2 starts at byte 16.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(w.GetPDouble(3, 2)), w.GetScanline(3) + 16);
    EXPECT_EQ(w.GetScanline(49), w.Bits()); // one block, bottom-up
    *w.GetPDouble(3, 2) = 1.5;
    EXPECT_EQ(*w.GetPDouble(3, 2), 1.5);
    TRSWorkBitmap b(20, 2, 1);
    EXPECT_EQ(b.Rowlen(), 4);
    b.SetBit(1, 9, 1);
    // Bit 9 lies in byte 9 / 8 = 1 at position 9 % 8 = 1 from the top, which is 0x80 >> 1 = 0x40.
    EXPECT_EQ(b.GetScanline(1)[1], 0x40);
    b.SetBit(1, 9, 0);
    EXPECT_EQ(b.GetScanline(1)[1], 0);
    TRSWorkBitmap rgb(3, 3, 24);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rgb.GetPRGB(1, 2)), rgb.GetScanline(1) + 6);
    // The typed accessors step by their own cell size, not by the bitmap's depth: column 2 is byte
    // 6 for TRGB, 4 for a word and 8 for an integer.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rgb.GetPWord(1, 2)), rgb.GetScanline(1) + 4);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rgb.GetPInteger(1, 2)), rgb.GetScanline(1) + 8);
}

TEST(WorkBitmap, EmptyReallocateAndErrors) {
    TRSWorkBitmap w(0, 10, 8);
    EXPECT_EQ(w.Bits(), nullptr);
    EXPECT_EQ(w.Width(), 0);
    w.AllocateBits(4, 4, 8);
    uint8_t* before = w.Bits();
    *w.GetPByte(0, 0) = 9;
    w.AllocateBits(4, 4, 8); // unchanged: kept
    EXPECT_EQ(w.Bits(), before);
    EXPECT_EQ(*w.GetPByte(0, 0), 9);
    EXPECT_THROW(w.AllocateBits(4, 4, 0), ERSException);
    EXPECT_THROW(w.AllocateBits(0x7FFFFFFF, 0x7FFFFFFF, 64), EOutOfMemory);
    // A failed allocation leaves this class with no size, unlike TRSDibbitmap, which keeps the
    // requested one.
    EXPECT_EQ(w.Width(), 0);
    w.FreeBits();
    EXPECT_EQ(w.Rowlen(), 0);
}

// With the largest block limited, the rows go into top-down fragments.
TEST(WorkBitmap, Fragments) {
    // The limit is shared by the whole process, so it is saved here and put back at the end.
    const int64_t oldMax = MaxMemoryBlockSize();
    SetMaxMemoryBlockSize(4000);
    {
        TRSWorkBitmap w(1000, 10, 8); // 10,000 bytes: no single block
        EXPECT_EQ(w.Bits(), nullptr);
        ASSERT_GT(w.FragmentsCount(), 0);
        // Four rows of 1000 bytes would exactly fill the limit of 4000, but the expected split is
        // three.
        EXPECT_EQ(w.RowsPerFragment(), 3);
        // Rows 3 and 4 share the second fragment (3 / 3 = 4 / 3 = 1), and inside a fragment the
        // next row lies at the higher address.
        EXPECT_EQ(w.GetScanline(4), w.GetScanline(3) + 1000);
        for (int r = 0; r < 10; ++r)
            *w.GetPByte(r, 999) = static_cast<uint8_t>(r);
        // Reading back only after all writes shows up rows that overlap.
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(*w.GetPByte(r, 999), r);
        GetGlobalSettings()->SetAutoFragmentBitmap(false);
        EXPECT_THROW(TRSWorkBitmap(1000, 11, 8), EOutOfMemory);
        GetGlobalSettings()->SetAutoFragmentBitmap(true);
    }
    SetMaxMemoryBlockSize(oldMax);
}

TEST(PartialAlpha, OnlyZeroAnd255AreNotPartial) {
    TRSBitmap b(4, 4, TRSPixelFormat::rs24RGB);
    EXPECT_FALSE(HasPartialAlpha(&b));
    EXPECT_FALSE(b.HasAlphaChannel()); // not created by the test
    b.SetAlpha(1, 1, 0);
    b.SetAlpha(2, 1, 255);
    // False here also requires the pixels not set above to hold 0 or 255 in the alpha channel.
    EXPECT_FALSE(HasPartialAlpha(&b));
    b.SetAlpha(3, 3, 128);
    EXPECT_TRUE(HasPartialAlpha(&b));
    EXPECT_FALSE(HasPartialAlpha(nullptr));
}

} // namespace rsdibsection_test
} // namespace rs
