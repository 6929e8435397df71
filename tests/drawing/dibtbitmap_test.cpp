// Class-library bitmap helpers: grey colour tables, copies, 1-bit and grey conversions, DIB
// drawing onto a canvas; class-library bitmaps in the virtual image list; DIB sections into
// class-library-bitmap storage.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics.h"
#include "rsdibhelpers.h"
#include "rsdibsection.h"
#include "rsdibtbitmap.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {
namespace dibtbitmap_test {

using enum TRSPixelFormat;

TEST(TBitmapHelpers, GrayColorTable) {
    TBitmap b(4, 4, TPixelFormat::pf8bit);
    EXPECT_FALSE(IsGrayColorTable(b)); // the default 8-bit table is not grey
    SetGrayColorTable(b);
    EXPECT_TRUE(IsGrayColorTable(b));
    EXPECT_EQ(b.Canvas()->StretchBltMode(), TStretchBltMode::COLORONCOLOR);
    auto t = b.ColorTable();
    t[7] = RGB(7, 7, 8);
    b.SetColorTable(t);
    EXPECT_FALSE(IsGrayColorTable(b));
    TBitmap rgb(2, 2, TPixelFormat::pf24bit);
    EXPECT_TRUE(IsGrayColorTable(rgb)); // no table counts as grey

    // The table into an rs8p palette, one Changed.
    TRSBitmap p(2, 2, rs8p);
    int changed = 0;
    p.OnChanged = [&](TObject*) { ++changed; };
    CopyColorTableToPalette(b, p);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(p.GetPalette(7), (TRGB{8, 7, 7}));
    EXPECT_EQ(p.GetPalette(200), (TRGB{200, 200, 200}));
    TRSBitmap g(2, 2, rs8g);
    CopyColorTableToPalette(b, g); // not rs8p: nothing
    EXPECT_EQ(g.PaletteLength(), 0);
}

TEST(TBitmapHelpers, CopiesAndClones) {
    TBitmap s(5, 3, TPixelFormat::pf8bit);
    SetGrayColorTable(s);
    s.ScanLine(2)[4] = 123;
    TBitmap d(9, 9, TPixelFormat::pf24bit);
    CopyTBitmapBits(s, d);
    EXPECT_EQ(d.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(d.Width(), 5);
    EXPECT_EQ(d.ScanLine(2)[4], 123);
    EXPECT_TRUE(IsGrayColorTable(d));
    auto c = CloneTBitmap(s);
    EXPECT_EQ(c->Height(), 3);
    EXPECT_EQ(c->ScanLine(2)[4], 123);
    c->ScanLine(2)[4] = 1;
    EXPECT_EQ(s.ScanLine(2)[4], 123); // a deep copy
    TBitmap empty(0, 0, TPixelFormat::pf1bit);
    CopyTBitmapBits(empty, d);
    EXPECT_EQ(d.Width(), 1);
    EXPECT_EQ(d.PixelFormat(), TPixelFormat::pf1bit);
}

TEST(TBitmapHelpers, OneBitTo24AndGrey) {
    TBitmap s(11, 2, TPixelFormat::pf1bit);
    s.SetColorTable({RGB(255, 0, 0), RGB(0, 0, 255)}); // not consulted
    s.ScanLine(1)[0] = 0x81;
    s.ScanLine(1)[1] = 0x20;
    TBitmap d;
    std::vector<int32_t> reports;
    TProgressRec pr;
    pr.OnProgress = [&](TObject*, int32_t p) { reports.push_back(p); };
    ConvertTBitmap1To24(s, d, &pr);
    ASSERT_EQ(d.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(d.Width(), 11);
    const uint8_t* r = d.ScanLine(1);
    for (int32_t x = 0; x < 11; ++x) {
        const uint8_t v = (x == 0 || x == 7 || x == 10) ? 255 : 0;
        ASSERT_EQ(r[3 * x], v) << x;
        ASSERT_EQ(r[3 * x + 2], v) << x;
    }
    EXPECT_EQ(reports, (std::vector<int32_t>{40, 80})); // Trunc(100 / 2.5 x rows)

    TBitmap c(3, 1, TPixelFormat::pf24bit);
    uint8_t* p = c.ScanLine(0);
    p[0] = 255, p[1] = 255, p[2] = 255; // white
    p[3] = 0, p[4] = 0, p[5] = 100;     // red 100
    p[6] = 0, p[7] = 0, p[8] = 0;       // black (new pixels are white)
    TBitmap g;
    TBitmap24ToGray8(c, g);
    EXPECT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_TRUE(IsGrayColorTable(g));
    EXPECT_EQ(g.ScanLine(0)[0], 255);
    EXPECT_EQ(g.ScanLine(0)[1], 21); // 100 x 21 div 100
    EXPECT_EQ(g.ScanLine(0)[2], 0);
}

TEST(TBitmapHelpers, DrawDibOntoCanvas) {
    TRSBitmap src(6, 4, rs24RGB);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            src.SetPixels_rs24RGB(x, y, TRGB{uint8_t(x * 40), uint8_t(y * 60), 9});
    const TRSPackedDIB dib = src.CreateDIB();
    TBitmap dst(10, 10, TPixelFormat::pf24bit);
    // The part (2, 1)..(5, 3) drawn 1:1 at (4, 5).
    ASSERT_TRUE(DrawDIBToCanvas(*dst.Canvas(), dib.data(), dib.size(), TRect(2, 1, 5, 3), TRect(4, 5, 7, 7)));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            const uint8_t* q = dst.ScanLine(5 + y) + 3 * (4 + x);
            ASSERT_EQ(q[0], (2 + x) * 40) << x << "," << y;
            ASSERT_EQ(q[1], (1 + y) * 60) << x << "," << y;
        }
    EXPECT_EQ(dst.ScanLine(4)[12], 255); // untouched (white)

    // An 8-bit DIB with fewer table entries than 256 finds its pixels after them.
    TRSBitmap grey(3, 2, rs8g);
    static_cast<uint8_t*>(grey.GetScanLine(0))[1] = 1;
    TRSPackedDIB g = grey.CreateDIB();
    g.erase(g.begin() + 40 + 8, g.begin() + 40 + 1024); // keep 2 entries
    g[32] = 2;                                          // biClrUsed
    g[44] = g[45] = g[46] = 200;                        // entry 1 light grey
    TBitmap out(3, 2, TPixelFormat::pf24bit);
    ASSERT_TRUE(DrawDIBToCanvas(*out.Canvas(), g.data(), g.size(), TRect(0, 0, 3, 2), TRect(0, 0, 3, 2)));
    EXPECT_EQ(out.ScanLine(0)[3], 200);
    EXPECT_EQ(out.ScanLine(0)[0], 0);

    // Short or malformed blocks are refused.
    TBitmap untouched(3, 3, TPixelFormat::pf24bit);
    EXPECT_FALSE(DrawDIBToCanvas(*untouched.Canvas(), dib.data(), dib.size() - 30, TRect(0, 0, 3, 3),
                                 TRect(0, 0, 3, 3)));
    EXPECT_FALSE(DrawDIBToCanvas(*untouched.Canvas(), dib.data(), 20, TRect(0, 0, 3, 3), TRect(0, 0, 3, 3)));
    EXPECT_FALSE(
        DrawDIBToCanvas(*untouched.Canvas(), dib.data(), dib.size(), TRect(0, 0, 0, 3), TRect(0, 0, 3, 3)));
    EXPECT_EQ(untouched.ScanLine(0)[0], 255);
}

TEST(TBitmapHelpers, VirtualImageListTakesClassLibraryBitmaps) {
    TRSVirtualImageList list("qt", false);
    TBitmap pal(5, 3, TPixelFormat::pf8bit);
    auto t = pal.ColorTable();
    t[4] = RGB(1, 2, 3);
    pal.SetColorTable(t);
    pal.ScanLine(2)[3] = 4;
    void* a = list.AddBitmap(&pal);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list.GetImagePixelFormat(a), rs8p);
    TRSBitmap back;
    list.CopyToRSBitmap(a, &back);
    EXPECT_EQ(static_cast<uint8_t*>(back.GetScanLine(2))[3], 4);
    EXPECT_EQ(back.GetPalette(4), (TRGB{3, 2, 1}));

    // A 16-bit bitmap is added as 24-bit colour; the caller's bitmap stays as it was.
    TBitmap w(2, 2, TPixelFormat::pf16bit);
    void* b = list.AddBitmap(&w);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list.GetImagePixelFormat(b), rs24RGB);
    EXPECT_EQ(w.PixelFormat(), TPixelFormat::pf16bit);
    EXPECT_EQ(list.AddBitmap(nullptr), nullptr);

    // A rectangle: rows in order, the part outside the bitmap zero.
    TBitmap rgb(6, 5, TPixelFormat::pf24bit);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t i = 0; i < 18; ++i)
            rgb.ScanLine(y)[i] = static_cast<uint8_t>(y * 18 + i);
    void* r = list.AddBitmapRect(&rgb, 4, 2, 4, 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(list.GetImageWidth(r), 4);
    TRSBitmap part;
    list.CopyToRSBitmap(r, &part);
    const auto* row0 = static_cast<const uint8_t*>(part.GetScanLine(0));
    EXPECT_EQ(row0[0], 2 * 18 + 12);
    EXPECT_EQ(row0[5], 2 * 18 + 17);
    EXPECT_EQ(row0[6], 0);                                             // column 6 lies outside
    EXPECT_EQ(static_cast<const uint8_t*>(part.GetScanLine(3))[0], 0); // row 5 lies outside
    EXPECT_EQ(static_cast<const uint8_t*>(part.GetScanLine(2))[3], 4 * 18 + 15);
    EXPECT_EQ(list.AddBitmapRect(&rgb, 0, 0, 0, 3), nullptr);

    TBitmap bw(20, 2, TPixelFormat::pf1bit);
    bw.ScanLine(1)[1] = 0x08; // pixel 12 set, 8..15 clear
    bw.ScanLine(1)[2] = 0x00; // 16..23 clear (new pixels are white, that is set)
    void* k = list.AddBitmapRect(&bw, 9, 1, 8, 1);
    TRSBitmap bits;
    list.CopyToRSBitmap(k, &bits);
    EXPECT_EQ(bits.PixelFormat(), rs1g);
    EXPECT_EQ(static_cast<const uint8_t*>(bits.GetScanLine(0))[0], 0x10); // pixel 3 of the part
}

TEST(TBitmapHelpers, DibSectionIntoClassLibraryStorage) {
    TRSDibbitmap sec;
    ASSERT_TRUE(sec.AllocateBits(7, 3, 1));
    static_cast<uint8_t*>(sec.GetScanLine(2))[0] = 0x42;
    TRSBitmap b;
    b.SetLocation(TRSLocation::rsTBitmap);
    b.CopyFromTDibBitmap(&sec);
    EXPECT_EQ(b.Location(), TRSLocation::rsTBitmap);
    EXPECT_EQ(b.PixelFormat(), rs1g);
    ASSERT_NE(b.VclBitmap(), nullptr);
    EXPECT_EQ(b.VclBitmap()->PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(b.VclBitmap()->ScanLine(2)[0], 0x42);
}

} // namespace dibtbitmap_test
} // namespace rs
