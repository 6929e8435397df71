// Selection mask on class-library bitmaps and canvases: XOR inversion, the marching-ants
// outline, shading of the unselected part, masked copies; and the mask made from an image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "bitmap_test_util.h"
#include "graphics.h"
#include "rsmask.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace mask_canvas_test {

using PF = TRSPixelFormat;

// A pf24bit bitmap of random pixels, and a TRSBitmap holding the same pixels.
void RandomPair(TBitmap& b, TRSBitmap& r, int32_t w, int32_t h, uint32_t seed) {
    // The seed alone fixes the picture: std::mt19937 gives the same sequence on every platform, so
    // a failing case can be repeated exactly.
    std::mt19937 rng(seed);
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(w, h);
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails. The calling
    // test is marked as failed but carries on with whatever the two bitmaps then hold.
    ASSERT_TRUE(r.Allocate(w, h, PF::rs24RGB));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b.ScanLine(y);
        // Fills the 3 * w bytes that hold pixels and nothing beyond them in the row.
        for (int32_t i = 0; i < 3 * w; ++i)
            row[i] = static_cast<uint8_t>(rng());
        // Rows are copied as raw bytes, so the pair holds equal pictures only while both classes
        // store a 24-bit pixel in the same channel order. A change of order in either class breaks
        // each comparison built on this helper.
        std::memcpy(r.GetScanLine(y), row, size_t(3 * w));
    }
}

// Joins the rows without whatever follows their pixels, so that two bitmaps with different row
// strides can still be compared.
std::vector<uint8_t> Rows(TBitmap& b) {
    std::vector<uint8_t> v;
    // Rounds up to whole bytes: a 24-bit row of 45 pixels gives (1080 + 7) / 8 = 135, a 1-bit row
    // of 16 pixels gives 23 / 8 = 2. At 1 bit, unused bits in the last byte are part of the
    // result.
    const int32_t used = (b.Width() * b.BitsPerPixel() + 7) / 8;
    for (int32_t y = 0; y < b.Height(); ++y)
        v.insert(v.end(), b.ScanLine(y), b.ScanLine(y) + used);
    return v;
}

// The overload lets a test write Rows(b) == Rows(r) for the two bitmap classes and compare them
// byte for byte.
std::vector<uint8_t> Rows(TRSBitmap& b) {
    return test::UsedRowBytes(b);
}

// An 8-bit (or 1-bit) mask with an ellipse and a rectangle of varied strengths.
void Shapes(TRSMask& m, int32_t w, int32_t h, int32_t bpp) {
    m.AllocateBits(w, h, bpp, true);
    // A 1-bit mask can hold only 0 and 1. At 8 bits the strengths 200 and 90 are both partial, so
    // blending by strength is exercised too.
    m.SetEllipse(w / 3, h / 2, w / 2, h / 2, bpp == 1 ? 1 : 200);
    // Both corners belong to the rectangle: for a 30 x 20 mask it covers columns 15 to 27 and rows
    // 2 to 6.
    m.SetRectangle(w / 2, 2, w - 3, h / 3, bpp == 1 ? 1 : 90);
}

// ---- InvertCanvas ------------------------------------------------------------------------------

TEST(MaskCanvas, InvertCanvasXorsSelectedPixelsOnly) {
    TRSMask m;
    m.AllocateBits(8, 6, 1, true);
    // Selects columns 2 to 4 and rows 1 to 3, corners included. At twice the size that is canvas
    // columns 4 to 9 and rows 2 to 7.
    m.SetRectangle(2, 1, 4, 3, 1);
    TBitmap b(16, 12);
    // The three channels differ, and each inverts to its own value: 0x204080 xor 0xFFFFFF is
    // 0xDFBF7F. A channel left out or exchanged would show.
    b.Canvas()->Brush().SetColor(TColor(0x204080));
    b.Canvas()->FillRect(TRect(0, 0, 16, 12));
    // Shown at twice the size, at (0, 0).
    m.InvertCanvas(b.Canvas(), 0, 0, 16, 12, 0, 0, 8, 6);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Each mask pixel covers 2 x 2 canvas pixels, so integer halving leads back to it:
            // canvas columns 4 and 5 both read mask column 2.
            const bool sel = m.GetPixel(x / 2, y / 2) != 0;
            EXPECT_EQ(b.Canvas()->Pixels(x, y), sel ? TColor(0xDFBF7F) : TColor(0x204080)) << x << "," << y;
        }
    // Twice is nothing; an 8-bit mask draws nothing.
    m.InvertCanvas(b.Canvas(), 0, 0, 16, 12, 0, 0, 8, 6);
    // Canvas pixel (5, 3) shows mask pixel (2, 1), which is selected. It was therefore inverted by
    // the first call and has its old colour only because the second call undid that.
    EXPECT_EQ(b.Canvas()->Pixels(5, 3), TColor(0x204080));
    TRSMask m8;
    Shapes(m8, 8, 6, 8);
    m8.InvertCanvas(b.Canvas(), 0, 0, 16, 12, 0, 0, 8, 6);
    EXPECT_EQ(b.Canvas()->Pixels(5, 3), TColor(0x204080));
}

TEST(MaskCanvas, InvertCanvasShowsThePartAskedFor) {
    TRSMask m;
    m.AllocateBits(10, 10, 1, true);
    // The coordinates 7 and 8 differ, as do the offsets 6 and 7. Exchanging x and y in just one of
    // them would move the white pixel from (1, 1) to (2, 0) or (0, 2).
    m.SetPixel(7, 8, 1);
    TBitmap b(3, 3);
    b.Canvas()->Brush().SetColor(clBlack);
    b.Canvas()->FillRect(TRect(0, 0, 3, 3));
    // Mask rectangle (6, 7)..(8, 9) shown 1:1 at (0, 0): pixel (7, 8) lands on (1, 1).
    m.InvertCanvas(b.Canvas(), 0, 0, 3, 3, 6, 7, 3, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(b.Canvas()->Pixels(x, y), (x == 1 && y == 1) ? clWhite : clBlack) << x << "," << y;
}

// ---- DrawOutline ---------------------------------------------------------------------------------

TEST(MaskCanvas, DrawOutlinePaintsExactlyTheEnumeratedBorder) {
    // EnumOutline serves as the reference: the points and colours it hands to its callback must be
    // exactly what DrawOutline leaves on a canvas for the same arguments.
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        Shapes(m, 40, 30, bpp);
        struct View {
            int32_t xDst, yDst, dxDst, dyDst, xMask, yMask, dxMask, dyMask, ani;
        };
        // The views are the whole mask at 1:1, the whole mask doubled and moved, and a part of it
        // starting at (5, 5). The last number of each differs, so the dash pattern is compared in
        // several phases.
        for (const View v : {View{0, 0, 40, 30, 0, 0, 40, 30, 0}, View{5, 3, 80, 60, 0, 0, 40, 30, 3},
                             View{0, 0, 30, 20, 5, 5, 30, 20, 6}}) {
            // A set drops repeats and order. A pixel enumerated in two colours would still make
            // two entries, which the single colour read back from the bitmap could not match.
            std::set<std::tuple<int32_t, int32_t, TColor>> want;
            TRect r1{}, r2{};
            m.EnumOutline(v.xDst, v.yDst, v.dxDst, v.dyDst, v.xMask, v.yMask, v.dxMask, v.dyMask, v.ani,
                          clRed, clBlue, &r1, [&](int32_t X, int32_t Y, TColor C) {
                              want.insert({X, Y, C});
                          });
            // Two empty sets would compare equal, so an enumeration that yields nothing has to
            // fail here.
            ASSERT_FALSE(want.empty());
            // Must hold each view completely, since clipped points would be in want but not in
            // got. The largest view ends at 5 + 80 = 85 and 3 + 60 = 63.
            TBitmap b(100, 80);
            // White marks untouched pixels, so neither outline colour may be white.
            b.Canvas()->Brush().SetColor(clWhite);
            b.Canvas()->FillRect(TRect(0, 0, 100, 80));
            m.DrawOutline(b.Canvas(), v.xDst, v.yDst, v.dxDst, v.dyDst, v.xMask, v.yMask, v.dxMask, v.dyMask,
                          v.ani, clRed, clBlue, &r2);
            EXPECT_EQ(r1, r2);
            std::set<std::tuple<int32_t, int32_t, TColor>> got;
            for (int32_t y = 0; y < 80; ++y)
                for (int32_t x = 0; x < 100; ++x)
                    if (b.Canvas()->Pixels(x, y) != clWhite)
                        got.insert({x, y, b.Canvas()->Pixels(x, y)});
            EXPECT_EQ(got, want) << "bpp " << bpp << " view at " << v.xDst << "," << v.yDst;
        }
    }
}

TEST(MaskCanvas, DrawOutlineOfAnEmptyMaskDrawsNothing) {
    TRSMask m;
    m.AllocateBits(10, 10, 8, true);
    TBitmap b(10, 10);
    b.Canvas()->Brush().SetColor(clWhite);
    b.Canvas()->FillRect(TRect(0, 0, 10, 10));
    // The result rectangle is optional; this call passes null for it.
    m.DrawOutline(b.Canvas(), 0, 0, 10, 10, 0, 0, 10, 10, 0, clRed, clBlue, nullptr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(b.Canvas()->Pixels(x, y), clWhite);
}

// ---- DrawOuter and CopyBitmap against their TRSBitmap forms -------------------------------------

TEST(MaskCanvas, DrawOuterOnClassBitmapEqualsTheImageForm) {
    for (int32_t bpp : {1, 8})
        for (int32_t blend : {-1, 0, 100, 255}) {
            TRSMask m;
            Shapes(m, 30, 20, bpp);
            TBitmap b;
            TRSBitmap r;
            // Gives each combination its own picture. The sum stays positive even for blend -1,
            // where a 1-bit mask gets seed 6.
            RandomPair(b, r, 45, 35, uint32_t(blend + 7 * bpp));
            // The mask is doubled to 60 x 40 and placed at (-4, 3) on a 45 x 35 bitmap, so it
            // hangs over the left, right and bottom edges and both forms have to clip alike.
            m.DrawOuter(&b, -4, 3, 60, 40, 0, 0, 30, 20, blend, TColor(0x3366CC));
            m.DrawOuter(&r, -4, 3, 60, 40, 0, 0, 30, 20, blend, TColor(0x3366CC));
            EXPECT_EQ(Rows(b), Rows(r)) << "bpp " << bpp << " blend " << blend;
        }
    // Other pixel formats are left alone.
    TRSMask m;
    Shapes(m, 30, 20, 8);
    TBitmap g(30, 20, TPixelFormat::pf8bit);
    // The bitmap's contents are never set, so the test compares with this snapshot and not with a
    // fixed value.
    const auto before = Rows(g);
    m.DrawOuter(&g, 0, 0, 30, 20, 0, 0, 30, 20, 255, clRed);
    EXPECT_EQ(Rows(g), before);
}

TEST(MaskCanvas, CopyBitmapEqualsTheImageForm) {
    for (int32_t bpp : {1, 8})
        for (int flags = 0; flags < 4; ++flags) {
            // Bit 0 and bit 1 of the counter become the two switches, so 0 to 3 runs through their
            // four combinations.
            const bool dstonly = flags & 1, srconly = flags & 2;
            TRSMask m;
            Shapes(m, 30, 20, bpp);
            TBitmap bs, bd;
            TRSBitmap rs, rd;
            RandomPair(bs, rs, 30, 20, 11);
            // Another seed than the source's, because a copied pixel can be told from a kept one
            // only if the two pictures differ.
            RandomPair(bd, rd, 30, 20, 12);
            m.CopyBitmap(&bd, &bs, dstonly, srconly);
            m.CopyRSBitmap(&rd, &rs, dstonly, srconly, false);
            EXPECT_EQ(Rows(bd), Rows(rd)) << "bpp " << bpp << " flags " << flags;
        }
}

TEST(MaskCanvas, CopyBitmapOneBitAndMixedFormats) {
    TRSMask m;
    m.AllocateBits(16, 4, 8, true);
    // Strength 40 is far below full, yet the expected result has these pixels copied whole: a
    // single bit cannot be blended.
    m.SetRectangle(3, 1, 9, 2, 40);
    TBitmap s(16, 4, TPixelFormat::pf1bit), d(16, 4, TPixelFormat::pf1bit);
    for (int32_t y = 0; y < 4; ++y) {
        // Sixteen 1-bit pixels fill two bytes. With the source all ones and the destination all
        // zeros, a set bit afterwards can only have been copied.
        s.ScanLine(y)[0] = 0xFF;
        s.ScanLine(y)[1] = 0xFF;
        d.ScanLine(y)[0] = 0;
        d.ScanLine(y)[1] = 0;
    }
    m.CopyBitmap(&d, &s, false, false);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 3 is bit 4 of byte 0, x = 9
            // is bit 6 of byte 1.
            const bool set = (d.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
            EXPECT_EQ(set, x >= 3 && x <= 9 && y >= 1 && y <= 2) << x << "," << y;
        }
    // A 24-bit source and a 1-bit destination: nothing.
    TBitmap s24(16, 4);
    // Taken after the first copy, so the snapshot holds set and clear bits, and clearing the
    // destination would be noticed as well as writing to it.
    const auto before = Rows(d);
    m.CopyBitmap(&d, &s24, false, false);
    EXPECT_EQ(Rows(d), before);
}

// ---- Assign from an image ------------------------------------------------------------------------

TEST(MaskAssign, FromImagesOfEachFormat) {
    // rs1g: bits; rs8g: bytes; rs24RGB: grey levels.
    TRSBitmap bw(13, 5, PF::rs1g);
    bw.SetPixels_rs1g(4, 2, true);
    // The last column and last row of the image; column 12 lies in the second byte of its row.
    bw.SetPixels_rs1g(12, 4, true);
    TRSMask m;
    m.Assign(&bw, false);
    EXPECT_EQ(m.BitsPerPixel(), 1);
    EXPECT_EQ(m.Width(), 13);
    EXPECT_NE(m.GetPixel(4, 2), 0);
    EXPECT_NE(m.GetPixel(12, 4), 0);
    EXPECT_EQ(m.GetPixel(5, 2), 0);
    // Assign also works out the bounds of the selection: 4 is the leftmost selected column, and Y2
    // is the last selected row itself, not the one after it.
    EXPECT_EQ(m.X1(), 4);
    EXPECT_EQ(m.Y2(), 4);

    TRSBitmap g(6, 4, PF::rs8g);
    g.SetPixels_rs8(2, 3, 77);
    m.Assign(&g, false);
    EXPECT_EQ(m.BitsPerPixel(), 8);
    EXPECT_EQ(m.GetPixel(2, 3), 77);

    TRSBitmap rgb(6, 4, PF::rs24RGB);
    rgb.SetPixels_rs24RGB(1, 1, TRGB{255, 255, 255});
    // The same mask object is reused, so each Assign has to replace the size and depth left by the
    // one before.
    m.Assign(&rgb, false);
    EXPECT_EQ(m.BitsPerPixel(), 8);
    EXPECT_EQ(m.GetPixel(1, 1), 255);
    EXPECT_EQ(m.GetPixel(0, 0), 0);

    m.Assign(static_cast<TRSBitmap*>(nullptr), false); // nothing
    // A null image does not clear the mask: it keeps the width of the last image.
    EXPECT_EQ(m.Width(), 6);
}

TEST(MaskAssign, OtherFormatsGoThroughAGreyCopyAndTheSourceStays) {
    // Has to come first, because an rs32RGB image reaches the mask only through a pixel format
    // conversion.
    InstallPixelFormatConversion();
    TRSBitmap src(5, 3, PF::rs32RGB);
    // The fourth byte is 9, yet the mask value expected is 255: the level comes from the colour,
    // not from this byte.
    src.SetPixels_rs32RGB(3, 1, TRGBA{255, 255, 255, 9});
    const auto before = Rows(src);
    TRSMask m;
    m.Assign(&src, false);
    EXPECT_EQ(src.PixelFormat(), PF::rs32RGB);
    EXPECT_EQ(Rows(src), before);
    EXPECT_EQ(m.BitsPerPixel(), 8);
    EXPECT_EQ(m.GetPixel(3, 1), 255);
    EXPECT_EQ(m.GetPixel(2, 1), 0);
}

TEST(MaskAssign, AdaptSourceStretchesToTheMaskAndItsDepth) {
    InstallPixelFormatConversion();
    TRSBitmap src(4, 2, PF::rs8g);
    src.SetPixels_rs8(1, 0, 255);
    src.SetPixels_rs8(3, 1, 255);
    // An 8-bit mask of 8 x 4: each source pixel covers 2 x 2 mask pixels.
    TRSMask m;
    // With the second argument of Assign true, the mask's own size and depth are the target, so it
    // has to be allocated beforehand.
    m.AllocateBits(8, 4, 8, true);
    m.Assign(&src, true);
    ASSERT_EQ(m.Width(), 8);
    ASSERT_EQ(m.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(m.GetPixel(x, y), src.GetPixels_rs8(x / 2, y / 2)) << x << "," << y;
    // A 1-bit mask takes the image as bits.
    TRSMask b;
    b.AllocateBits(8, 4, 1, true);
    // Source pixel (1, 0) becomes columns 2 and 3 of rows 0 and 1; source pixel (3, 1) becomes
    // columns 6 and 7 of rows 2 and 3.
    b.Assign(&src, true);
    EXPECT_EQ(b.BitsPerPixel(), 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(b.GetPixel(x, y) != 0, src.GetPixels_rs8(x / 2, y / 2) == 255) << x << "," << y;
    // The stretching and the change of depth must happen on a copy, so the source is checked for
    // its old size and format.
    EXPECT_EQ(src.Width(), 4);
    EXPECT_EQ(src.PixelFormat(), PF::rs8g);
}

} // namespace mask_canvas_test
} // namespace rs
