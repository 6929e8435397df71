// Class-library bitmap storage of TRSBitmap: allocation, the formats it holds or refuses,
// moving images in and out, drawing on Canvas seen through GetScanLine with either origin,
// changes made directly to the class-library bitmap, canvas alpha, and copies to and from
// class-library bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsdibtbitmap.h"
#include "rsgdiplus.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace tbitmap_storage_test {

using enum TRSPixelFormat;

// One pixel of an rs1g, 8-bit, 16-bit, 24-bit or 32-bit image read through GetScanLine.
uint32_t Px(TRSBitmap& b, int32_t x, int32_t y) {
    // Works on bytes, so the result does not depend on alignment or on the row's element type.
    // Channels are joined low byte first: RGB(10, 20, 30), stored as 30, 20, 10, comes back as
    // 0x0A141E.
    const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
    switch (b.PixelFormat()) {
    case rs1g:
        // The leftmost pixel is the top bit of its byte. For x = 9 this reads byte 1 and shifts by
        // 6, so it tests the bit with mask 0x40.
        return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case rs8g:
    case rs8p:
        return r[x];
    case rs16g:
        return r[2 * x] | (r[2 * x + 1] << 8);
    case rs24RGB:
        return r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
    default:
        // The stride is four bytes but only three are joined. The fourth byte of a 32-bit pixel is
        // left out, so comparisons through Px cannot see a change in it.
        return r[4 * x] | (r[4 * x + 1] << 8) | (r[4 * x + 2] << 16);
    }
}

class TBitmapStorage : public ::testing::Test {
  protected:
    // Runs once for each suite built on this fixture, so CanvasSharing gets it too. The tests that
    // move rs16g images or change formats in place expect a conversion to be available.
    static void SetUpTestSuite() { InstallPixelFormatConversion(); }
};

TEST_F(TBitmapStorage, AllocationKeepsOrRefusesFormats) {
    struct Case {
        TRSPixelFormat asked, got;
        bool ok;
    };
    // Each row gives the format asked for, the format expected afterwards and the result of
    // Allocate. Only rs16g succeeds with another format, rs8g; the four refused formats are still
    // reported by PixelFormat although nothing is held.
    const Case cases[] = {{rs1g, rs1g, true},         {rs8p, rs8p, true},       {rs8g, rs8g, true},
                          {rs16g, rs8g, true},        {rs24RGB, rs24RGB, true}, {rs32RGB, rs32RGB, true},
                          {rs32f, rs32f, false},      {rsCMYK, rsCMYK, false},  {rs48RGB, rs48RGB, false},
                          {rsCIELab, rsCIELab, false}};
    for (const Case& c : cases) {
        TRSBitmap b;
        b.SetLocation(TRSLocation::rsTBitmap);
        // The location is set before Allocate, so the request is judged by what class-library
        // storage can hold.
        EXPECT_EQ(b.Allocate(13, 7, c.asked), c.ok) << static_cast<int>(c.asked);
        EXPECT_EQ(b.PixelFormat(), c.got);
        EXPECT_EQ(b.Location(), TRSLocation::rsTBitmap);
        if (!c.ok) { // refused: nothing allocated
            EXPECT_EQ(b.Width(), 0);
            EXPECT_TRUE(b.IsEmpty());
            // Either outcome counts as nothing allocated: no class-library bitmap at all, or one
            // that is empty.
            EXPECT_EQ(b.VclBitmap() != nullptr && !b.VclBitmap()->Empty(), false);
            continue;
        }
        // An ASSERT rather than an EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(b.VclBitmap(), nullptr);
        EXPECT_EQ(b.Width(), 13);
        EXPECT_EQ(b.BitCount(), PixelFormatToBitsPerPixel(c.got));
        EXPECT_EQ(b.RowLen(), b.VclBitmap()->RowLength());
        // Rows start zero and are the class-library bitmap's rows.
        for (int32_t y = 0; y < 7; ++y) {
            // Compares addresses, not contents: the image's own row table must point at the very
            // rows of the class-library bitmap, or drawing and pixel access would part ways.
            EXPECT_EQ(b.TBitmapScanlines()[static_cast<size_t>(y)], b.VclBitmap()->ScanLine(y));
            for (int32_t x = 0; x < 13; ++x)
                ASSERT_EQ(Px(b, x, y), 0u);
        }
        // rs8g and rs8p both use 8-bit storage, so the colour table is what tells them apart when
        // the bitmap is read back.
        if (c.got == rs8g) {
            EXPECT_TRUE(IsGrayColorTable(*b.VclBitmap()));
        }
    }
}

TEST_F(TBitmapStorage, CanvasOfAnEmptyBitmap) {
    TRSBitmap b;
    // With no pixels there is nothing to draw on, so Canvas gives null. The call still leaves the
    // image in class-library storage, as the last check shows.
    EXPECT_EQ(b.Canvas(), nullptr);
    EXPECT_EQ(b.PixelFormat(), rs24RGB);
    EXPECT_EQ(b.Location(), TRSLocation::rsTBitmap);
}

// Drawing on Canvas is seen through GetScanLine: a line from (0, 0) to (10, 0) lands in row 0
// and a filled rectangle in its rows, whatever the origin and format.
struct DrawCase {
    TRSPixelFormat pf;
    TRSBitmapOrigin origin;
    TColor ink;
    uint32_t expect; // the pixel value the ink gives
};

// Takes the conversion set-up from TBitmapStorage and adds the parameter, so the one test body
// below runs for each DrawCase.
class CanvasSharing : public TBitmapStorage, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(CanvasSharing, DrawingLandsInTheRowsOfGetScanLine) {
    const DrawCase c = GetParam();
    TRSBitmap b(20, 12, c.pf);
    // The origin is set before the first Canvas call, so the move into class-library storage
    // happens with the origin already chosen and has to preserve it.
    b.SetOrigin(c.origin);
    TCanvas* cv = b.Canvas();
    ASSERT_NE(cv, nullptr);
    ASSERT_EQ(b.Location(), TRSLocation::rsTBitmap);
    ASSERT_EQ(b.Origin(), c.origin); // moving the storage keeps the row order
    cv->Pen().SetColor(c.ink);
    cv->MoveTo(0, 0);
    // LineTo leaves out its end point, so the pixels drawn are x = 0 to 9.
    cv->LineTo(10, 0);
    cv->Brush().SetColor(c.ink);
    // The right and bottom edges are exclusive: columns 3 to 6 and rows 5 to 8 are filled.
    cv->FillRect(TRect(3, 5, 7, 9));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // Row 0 and rows 5 to 8 do not mirror onto themselves in a height of 12. A canvas
            // turned the wrong way would put the line in row 11 and fail here.
            const bool ink = (y == 0 && x < 10) || (x >= 3 && x < 7 && y >= 5 && y < 9);
            ASSERT_EQ(Px(b, x, y), ink ? c.expect : 0u) << x << "," << y;
        }
    // Moving back to memory keeps what was drawn.
    b.SetLocation(TRSLocation::rsMemory);
    ASSERT_EQ(b.Location(), TRSLocation::rsMemory);
    // These three points sit on the edges: (9, 0) is the last pixel of the line, (6, 8) the last
    // corner of the rectangle, and (7, 8) the first pixel to its right.
    EXPECT_EQ(Px(b, 9, 0), c.expect);
    EXPECT_EQ(Px(b, 6, 8), c.expect);
    EXPECT_EQ(Px(b, 7, 8), 0u);
}

// Colour cases expect red in the high byte, so RGB(200, 100, 50) reads as 0xC86432. A grey ink in
// rs8g gives its own level, and white in rs1g gives a set bit.
INSTANTIATE_TEST_SUITE_P(
    FormatsAndOrigins, CanvasSharing,
    ::testing::Values(DrawCase{rs24RGB, TRSBitmapOrigin::rsboBOTTOMLEFT, RGB(10, 20, 30), 0x0A141E},
                      DrawCase{rs24RGB, TRSBitmapOrigin::rsboTOPLEFT, RGB(10, 20, 30), 0x0A141E},
                      DrawCase{rs8g, TRSBitmapOrigin::rsboBOTTOMLEFT, RGB(77, 77, 77), 77},
                      DrawCase{rs8g, TRSBitmapOrigin::rsboTOPLEFT, RGB(77, 77, 77), 77},
                      DrawCase{rs1g, TRSBitmapOrigin::rsboTOPLEFT, clWhite, 1},
                      DrawCase{rs1g, TRSBitmapOrigin::rsboBOTTOMLEFT, clWhite, 1},
                      DrawCase{rs32RGB, TRSBitmapOrigin::rsboTOPLEFT, RGB(200, 100, 50), 0xC86432}));

TEST_F(TBitmapStorage, OriginChangeKeepsRowsAndTurnsTheCanvas) {
    TRSBitmap b(8, 6, rs8g);
    // Called for its effect: it moves the image into class-library storage, so the origin changes
    // that follow act on that bitmap and not on plain memory.
    b.Canvas();
    static_cast<uint8_t*>(b.GetScanLine(1))[2] = 99;
    b.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
    EXPECT_EQ(Px(b, 2, 1), 99u);
    // Canvas is asked for again after each SetOrigin instead of being kept in a variable, since it
    // is the access to Canvas that turns it to suit the current origin.
    b.Canvas()->SetPixels(4, 0, RGB(5, 5, 5));
    EXPECT_EQ(Px(b, 4, 0), 5u);
    b.SetOrigin(TRSBitmapOrigin::rsboBOTTOMLEFT);
    EXPECT_EQ(Px(b, 4, 0), 5u);
    b.Canvas()->SetPixels(5, 0, RGB(6, 6, 6));
    EXPECT_EQ(Px(b, 5, 0), 6u);
    // With the bottom-left origin back in force no turn is needed, so a canvas in advanced mode
    // must hold the identity transform and not a leftover from the top-left origin.
    if (b.Canvas()->GraphicsMode() == TGraphicsMode::GM_ADVANCED) {
        EXPECT_EQ(b.Canvas()->GetWorldTransform(), TXForm{});
    }
}

// Canvas fires Changed only when it really turns the canvas, so a handler that draws on
// every change does not start an endless loop.
TEST_F(TBitmapStorage, CanvasAccessFromOnChangedDoesNotLoop) {
    TRSBitmap b(6, 4, rs24RGB);
    b.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
    // The first access moves the storage and turns the canvas. Doing it before the handler is
    // installed keeps those changes out of the count.
    b.Canvas();
    int calls = 0;
    b.OnChanged = [&](TObject*) {
        // The limit of 50 ends a recursion that should not happen, so a regression shows up as a
        // wrong count and not as an exhausted stack.
        if (++calls < 50)
            b.Canvas()->SetPixels(0, 0, clWhite);
    };
    b.Changed();
    b.Canvas();
    // The one call comes from the explicit Changed. Neither the Canvas access and SetPixels inside
    // the handler nor the later Canvas call may add another.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Px(b, 0, 0), 0xFFFFFFu);
}

// Images move in and out without losing a value; formats the storage cannot hold are
// converted (rs16g to its high bytes) or stay where they are, never garbled.
TEST_F(TBitmapStorage, MovingImagesInAndOut) {
    // The seed is fixed, so each run uses the same pixel data and a failure can be repeated.
    std::mt19937 rng(5);
    for (TRSPixelFormat pf : {rs1g, rs8p, rs8g, rs24RGB, rs32RGB}) {
        TRSBitmap b(17, 9, pf);
        for (int32_t y = 0; y < 9; ++y) {
            auto* r = static_cast<uint8_t*>(b.GetScanLine(y));
            // Fills the whole row including padding. Only the 17 real columns are compared later,
            // so padding bytes are free to change in the move.
            for (int32_t i = 0; i < b.RowLen(); ++i)
                r[i] = static_cast<uint8_t>(rng());
        }
        if (pf == rs8p) {
            // Each entry differs from the others, and TRGB holds blue, green, red. Entry 3 is
            // therefore b = 3, g = 252, r = 7, which the colour table must show as RGB(7, 252, 3).
            for (int i = 0; i < 256; ++i)
                b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), 7});
        }
        std::vector<uint32_t> before;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 17; ++x)
                before.push_back(Px(b, x, y));
        b.SetLocation(TRSLocation::rsTBitmap);
        ASSERT_EQ(b.Location(), TRSLocation::rsTBitmap);
        EXPECT_EQ(b.PixelFormat(), pf);
        if (pf == rs8p) {
            // The palette is written through to the colour table.
            EXPECT_EQ(b.VclBitmap()->ColorTable()[3], RGB(7, 252, 3));
            EXPECT_EQ(b.GetPalette(3), (TRGB{3, 252, 7}));
        }
        b.SetLocation(TRSLocation::rsMemory);
        // Walks the saved values in the order they were pushed, row by row; the loops here and
        // above must stay alike.
        size_t i = 0;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 17; ++x)
                ASSERT_EQ(Px(b, x, y), before[i++]) << static_cast<int>(pf);
    }

    // Reducing to 8 bits keeps the high byte and does not round: 1000 is 0x03E8 and gives 3, and
    // 65535 gives 255.
    TRSBitmap g(4, 2, rs16g);
    static_cast<uint16_t*>(g.GetScanLine(1))[3] = 1000;
    static_cast<uint16_t*>(g.GetScanLine(0))[0] = 65535;
    g.SetLocation(TRSLocation::rsTBitmap);
    EXPECT_EQ(g.PixelFormat(), rs8g);
    EXPECT_EQ(Px(g, 3, 1), 3u); // 1000 shr 8
    EXPECT_EQ(Px(g, 0, 0), 255u);

    // For these formats SetLocation does not throw; the image simply stays in memory. Canvas then
    // has no bitmap to draw on and returns null, and the marker byte proves that the data was not
    // touched.
    for (TRSPixelFormat pf : {rs32f, rsCMYK, rs48RGB, rsCIELab}) {
        TRSBitmap r(5, 3, pf);
        static_cast<uint8_t*>(r.GetScanLine(2))[1] = 0x5A;
        r.SetLocation(TRSLocation::rsTBitmap);
        EXPECT_EQ(r.Location(), TRSLocation::rsMemory);
        EXPECT_EQ(r.Canvas(), nullptr);
        EXPECT_EQ(r.PixelFormat(), pf);
        EXPECT_EQ(static_cast<uint8_t*>(r.GetScanLine(2))[1], 0x5A);
    }
}

TEST_F(TBitmapStorage, AssignIntoTBitmapStorageConvertsOrKeepsInMemory) {
    TRSBitmap g16(3, 2, rs16g);
    static_cast<uint16_t*>(g16.GetScanLine(1))[2] = 0x1234;
    TRSBitmap t;
    t.SetLocation(TRSLocation::rsTBitmap);
    // The target's location is kept and the source is fitted to it: 0x1234 becomes its high byte
    // 0x12 in rs8g.
    t.Assign(&g16);
    EXPECT_EQ(t.Location(), TRSLocation::rsTBitmap);
    EXPECT_EQ(t.PixelFormat(), rs8g);
    EXPECT_EQ(Px(t, 2, 1), 0x12u);

    TRSBitmap rgb48(3, 2, rs48RGB);
    // With three 16-bit words per pixel, word 4 is the middle channel of pixel 1.
    static_cast<uint16_t*>(rgb48.GetScanLine(0))[4] = 0xBEEF;
    TRSBitmap u;
    u.SetLocation(TRSLocation::rsTBitmap);
    u.Assign(&rgb48);
    // Here the format wins over the requested location. Nothing in class-library storage can hold
    // rs48RGB, so the full 16-bit value survives only because the image leaves that storage.
    EXPECT_EQ(u.PixelFormat(), rs48RGB);
    EXPECT_NE(u.Location(), TRSLocation::rsTBitmap);
    EXPECT_EQ(static_cast<uint16_t*>(u.GetScanLine(0))[4], 0xBEEF);
}

TEST_F(TBitmapStorage, DirectChangesToTheClassLibraryBitmapAreSeen) {
    TRSBitmap b(10, 4, rs24RGB);
    // Asking for the class-library bitmap gives one even though the image was built without
    // choosing a location. The pointer is then used to change the bitmap behind the image's back.
    TBitmap* v = b.VclBitmap();
    ASSERT_NE(v, nullptr);
    v->SetSize(25, 6);
    // No update call comes first: the getters themselves must notice the new size, otherwise row
    // access would use the old dimensions and stale row pointers.
    EXPECT_EQ(b.Width(), 25);
    EXPECT_EQ(b.Height(), 6);
    EXPECT_EQ(b.RowLen(), v->RowLength());
    // Byte 74 is the last byte of pixel 24 (24 * 3 + 2), the right end of the last row at the new
    // size, which the old 10 by 4 image did not have.
    static_cast<uint8_t*>(b.GetScanLine(5))[74] = 0x77;
    EXPECT_EQ(v->ScanLine(5)[74], 0x77);

    // An alpha channel of the old size starts anew, fully opaque.
    TRSBitmap a(4, 4, rs24RGB);
    // Filled with a value other than 255, so alpha carried over from the old size would be noticed
    // in the check of the corner (5, 4).
    a.AlphaChannel()->Fill(10.0);
    a.VclBitmap()->SetSize(6, 5);
    EXPECT_EQ(a.Width(), 6);
    EXPECT_EQ(a.AlphaChannel()->Width(), 6);
    EXPECT_EQ(a.GetAlpha(5, 4), 255);

    // A pf8bit bitmap reads back as rs8g with a grey table, else rs8p with its table.
    TRSBitmap p(3, 3, rs24RGB);
    p.VclBitmap()->SetPixelFormat(TPixelFormat::pf8bit);
    SetGrayColorTable(*p.VclBitmap());
    // Called explicitly after each table change, where the size and the bitmap's format stay the
    // same and only the colours decide between rs8g and rs8p.
    p.UpdateFromTBitmap();
    EXPECT_EQ(p.PixelFormat(), rs8g);
    std::vector<TColor> table(256, clBlack);
    table[9] = RGB(1, 2, 3);
    p.VclBitmap()->SetColorTable(table);
    p.UpdateFromTBitmap();
    EXPECT_EQ(p.PixelFormat(), rs8p);
    // The table entry is RGB(1, 2, 3) while TRGB lists blue first, hence 3, 2, 1.
    EXPECT_EQ(p.GetPalette(9), (TRGB{3, 2, 1}));

    // Formats the image cannot address are turned into 24-bit colour.
    TRSBitmap q(5, 2, rs24RGB);
    q.VclBitmap()->SetPixelFormat(TPixelFormat::pf4bit);
    // Reading the format is enough to trigger the conversion, and it changes the class-library
    // bitmap itself, as the next check on it shows.
    EXPECT_EQ(q.PixelFormat(), rs24RGB);
    EXPECT_EQ(q.VclBitmap()->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(q.RowLen(), q.VclBitmap()->RowLength());
}

TEST_F(TBitmapStorage, CanvasCurrentAlphaDrawsGreyValues) {
    TRSBitmap b(12, 6, clWhite, 255);
    // -1 means that no current alpha has been set; values from 0 up are grey levels to draw with.
    EXPECT_EQ(b.CanvasCurrentAlpha(), -1);
    b.SetCanvasCurrentAlpha(128);
    EXPECT_EQ(b.PixelFormat(), rs8g);
    EXPECT_EQ(b.Location(), TRSLocation::rsTBitmap);
    // The white image must keep its value through the change to rs8g, so white becomes 255 and not
    // the new drawing level.
    EXPECT_EQ(Px(b, 0, 0), 255u);
    TCanvas* c = b.Canvas();
    // No colour is set in this test, so both the brush used here and the pen used for the line
    // must have received grey 128 from SetCanvasCurrentAlpha.
    c->FillRect(TRect(1, 1, 4, 3));
    c->MoveTo(0, 5);
    c->LineTo(6, 5);
    EXPECT_EQ(Px(b, 2, 2), 128u);
    EXPECT_EQ(Px(b, 5, 5), 128u);
    // The line ends before x = 6, so this pixel still shows the white background.
    EXPECT_EQ(Px(b, 6, 5), 255u);
    b.SetCanvasCurrentAlpha(0);
    b.Canvas()->FillRect(TRect(8, 0, 9, 1));
    EXPECT_EQ(Px(b, 8, 0), 0u);
}

TEST_F(TBitmapStorage, PixelFormatChangesInPlace) {
    TRSBitmap b(6, 3, rs24RGB);
    TBitmap* v = b.VclBitmap();
    // Bytes 3 to 5 are the three channels of pixel 1, made white so that its grey value is 255
    // whatever weights the conversion uses.
    static_cast<uint8_t*>(b.GetScanLine(1))[3] = 255;
    static_cast<uint8_t*>(b.GetScanLine(1))[4] = 255;
    static_cast<uint8_t*>(b.GetScanLine(1))[5] = 255;
    b.SetPixelFormat(rs8g);
    EXPECT_EQ(b.PixelFormat(), rs8g);
    EXPECT_EQ(b.VclBitmap(), v); // the same class-library bitmap
    EXPECT_EQ(v->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(Px(b, 1, 1), 255u);
    EXPECT_EQ(Px(b, 0, 1), 0u);
    try {
        b.SetPixelFormat(rs48RGB);
        // Reached only if no exception was thrown. It records the failure and leaves the test, so
        // the final check runs only after a proper refusal.
        FAIL();
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "rsRGB48 pixel format not allowed when RSBitmap.Location=rsTBitmap");
    }
    // The refused change must leave the image as it was, not halfway between two formats.
    EXPECT_EQ(b.PixelFormat(), rs8g);
}

TEST_F(TBitmapStorage, EncapsulatedBitmapIsSharedAndNeverFreed) {
    // Declared outside the inner block so that it outlives the wrapper, which lets the test check
    // what the wrapper's destructor leaves behind.
    TBitmap mine(9, 4, TPixelFormat::pf24bit);
    mine.ScanLine(2)[3] = 0x42;
    {
        TRSBitmap b;
        b.EncapsulateTBitmap(&mine, true);
        EXPECT_TRUE(b.EncapsulatedFromTBitmap());
        EXPECT_EQ(b.Location(), TRSLocation::rsTBitmap);
        EXPECT_EQ(b.Width(), 9);
        // Equal addresses show that the wrapper uses the caller's rows directly; the blue byte
        // 0x42 of pixel 1 is seen without a copy.
        EXPECT_EQ(b.GetScanLine(2), mine.ScanLine(2));
        EXPECT_EQ(Px(b, 1, 2) & 0xFF, 0x42u);
        // Reallocating resizes the caller's bitmap in place.
        ASSERT_TRUE(b.Allocate(5, 5, rs8g));
        EXPECT_EQ(mine.Width(), 5);
        EXPECT_EQ(mine.PixelFormat(), TPixelFormat::pf8bit);
        EXPECT_EQ(b.GetScanLine(0), mine.ScanLine(0));
    }
    EXPECT_EQ(mine.Height(), 5); // still alive after the wrapper is gone
    // Writes the last pixel of the 5 by 5 bitmap, so the rows themselves, and not just the stored
    // height, must still be valid.
    mine.ScanLine(4)[4] = 1;

    TBitmap pal(4, 1, TPixelFormat::pf8bit);
    std::vector<TColor> t(256, clBlack);
    // One coloured entry is enough to make the table not grey, so the wrapped bitmap is read as
    // rs8p and its palette is taken over.
    t[1] = RGB(9, 8, 7);
    pal.SetColorTable(t);
    TRSBitmap c;
    c.EncapsulateTBitmap(&pal, true);
    EXPECT_EQ(c.PixelFormat(), rs8p);
    EXPECT_EQ(c.GetPalette(1), (TRGB{7, 8, 9}));
}

// A class-library bitmap over rows a caller lends: its canvas, and that of an image wrapping
// it, draws on the caller's rows themselves (the way up the image's origin says); a new size
// gives it rows of its own and the caller's are left alone from then on.
TEST_F(TBitmapStorage, ACallersRowsAreDrawnOnWhereTheyAre) {
    // A null buffer, or a zero width as below, yields no bitmap instead of an empty one, so
    // callers have to check the result.
    EXPECT_EQ(TBitmap::OverRows(nullptr, 4, 4), nullptr);
    std::vector<uint8_t> rows(8 * 6 * 4, 0);
    EXPECT_EQ(TBitmap::OverRows(rows.data(), 0, 6), nullptr);
    for (TRSBitmapOrigin origin : {TRSBitmapOrigin::rsboBOTTOMLEFT, TRSBitmapOrigin::rsboTOPLEFT}) {
        SCOPED_TRACE(origin == TRSBitmapOrigin::rsboTOPLEFT ? "top-left" : "bottom-left");
        std::fill(rows.begin(), rows.end(), uint8_t{0});
        std::unique_ptr<TBitmap> v = TBitmap::OverRows(rows.data(), 8, 6);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->PixelFormat(), TPixelFormat::pf32bit);
        // The rows lie one after another with no gap, 8 * 4 = 32 bytes each, so row 2 starts at
        // byte 64 of the buffer.
        EXPECT_EQ(v->ScanLine(2), rows.data() + 2 * 8 * 4);
        {
            TRSBitmap b;
            b.SetOrigin(origin);
            b.EncapsulateTBitmap(v.get(), true);
            ASSERT_EQ(b.PixelFormat(), rs32RGB);
            // Row 1 of the image, drawn through its canvas, is found there and in the caller's rows.
            b.Canvas()->Brush().SetColor(RGB(0, 0, 255));
            b.Canvas()->FillRect(TRect(0, 1, 8, 2));
            EXPECT_EQ(Px(b, 3, 1), 0xFFu); // blue
            EXPECT_EQ(Px(b, 3, 2), 0u);
            // With the top-left origin the image's rows run opposite to the stored ones: row 1 of
            // 6 is stored at 6 - 1 - 1 = 4. With the bottom-left origin the numbers agree. Blue is
            // the first byte, here at (4 * 8 + 3) * 4 = 140.
            const int32_t stored = origin == TRSBitmapOrigin::rsboTOPLEFT ? 4 : 1;
            EXPECT_EQ(rows[(stored * 8 + 3) * 4], 255) << "blue of the caller's row " << stored;
        }
        // Taken after the wrapper is gone and before the resize, so any later write to the
        // caller's rows shows up as a difference.
        const std::vector<uint8_t> drawn = rows;
        v->SetSize(9, 6);
        v->Canvas()->Brush().SetColor(RGB(0, 255, 0));
        v->Canvas()->FillRect(TRect(0, 0, 9, 6));
        EXPECT_EQ(rows, drawn);
    }
}

TEST_F(TBitmapStorage, SwapAndSwitchToMoveTheClassLibraryBitmap) {
    TRSBitmap a(5, 5, rs24RGB), m(3, 3, rs8g);
    TBitmap* v = a.VclBitmap();
    a.Swap(&m);
    // Swapping exchanges the storage along with the image. The bitmap object moves by pointer, so
    // v stays valid but now belongs to m, and a is left with m's memory.
    EXPECT_EQ(m.Location(), TRSLocation::rsTBitmap);
    EXPECT_EQ(m.VclBitmap(), v);
    EXPECT_EQ(a.Location(), TRSLocation::rsMemory);
    TRSBitmap t;
    // Unlike Swap this goes one way: t takes over the same bitmap object and m is left empty.
    m.SwitchTo(&t);
    EXPECT_EQ(t.VclBitmap(), v);
    EXPECT_EQ(t.Width(), 5);
    EXPECT_TRUE(m.IsEmpty());
}

// The antialiased canvas draws into the same rows and lives until the image is
// reallocated or freed.
TEST_F(TBitmapStorage, RSCanvasDrawsIntoTheImage) {
    TRSBitmap empty;
    EXPECT_EQ(empty.RSCanvas(), nullptr);
    for (TRSBitmapOrigin origin : {TRSBitmapOrigin::rsboBOTTOMLEFT, TRSBitmapOrigin::rsboTOPLEFT}) {
        TRSBitmap b(16, 10, rs24RGB);
        b.SetOrigin(origin);
        TRSCanvas* c = b.RSCanvas();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(b.RSCanvas(), c); // kept
        c->Brush().SetColor(RGB(0, 0, 255));
        // Without an outline only the fill is drawn, so the pixels checked depend on the brush
        // alone.
        c->Pen().SetStyle(TPenStyle::psClear);
        c->Rectangle(2, 1, 8, 4);
        EXPECT_EQ(Px(b, 4, 2), 0x0000FFu) << static_cast<int>(origin); // b = 255 in byte 0
        // Row 7 is where row 2 would land in a 10-row image drawn upside down (10 - 1 - 2), so
        // this catches a wrong turn for either origin.
        EXPECT_EQ(Px(b, 4, 7), 0u);
        ASSERT_TRUE(b.Allocate(20, 10, rs24RGB));
        // The pointer c must not be used after Allocate. The new one is only checked for null,
        // since a new canvas may well get the old address.
        TRSCanvas* d = b.RSCanvas();
        ASSERT_NE(d, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Copies to and from class-library bitmaps

TEST_F(TBitmapStorage, CopyToTBitmapByFormat) {
    // Shared by all the copies below, so each copy must replace the size, format and colour table
    // left by the one before.
    TBitmap d;
    TRSBitmap g16(4, 2, rs16g);
    static_cast<uint16_t*>(g16.GetScanLine(1))[2] = 1000;
    g16.CopyToTBitmap(&d);
    EXPECT_EQ(d.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(d.ScanLine(1)[2], 3);
    EXPECT_TRUE(IsGrayColorTable(d));

    TRSBitmap f(4, 1, rs32f);
    // Floats are scaled by 255, cut to an integer and clamped: 0.5 gives 127.5 and so 127, 2.0
    // stops at 255, and -1.0 stops at 0.
    const float vals[4] = {0.5f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    std::memcpy(f.GetScanLine(0), vals, sizeof vals);
    f.CopyToTBitmap(&d);
    EXPECT_EQ(d.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_TRUE(IsGrayColorTable(d));
    EXPECT_EQ(d.ScanLine(0)[0], 127);
    EXPECT_EQ(d.ScanLine(0)[1], 255);
    EXPECT_EQ(d.ScanLine(0)[2], 0);
    EXPECT_EQ(d.ScanLine(0)[3], 0); // NaN counts as 0

    TRSBitmap p(2, 2, rs8p);
    p.SetPalette(5, TRGB{1, 2, 3});
    static_cast<uint8_t*>(p.GetScanLine(0))[1] = 5;
    p.CopyToTBitmap(&d);
    EXPECT_EQ(d.ColorTable()[5], RGB(3, 2, 1));
    EXPECT_EQ(d.ScanLine(0)[1], 5);

    TRSBitmap bw(10, 2, rs1g);
    // Mask 0x40 in byte 1 is pixel 9, the last one in the row; the packed bits are expected to
    // arrive unchanged.
    static_cast<uint8_t*>(bw.GetScanLine(1))[1] = 0x40;
    bw.CopyToTBitmap(&d);
    EXPECT_EQ(d.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(d.ScanLine(1)[1], 0x40);

    struct Refused {
        TRSPixelFormat pf;
        const char* msg;
    };
    for (const Refused& r : {Refused{rsCMYK, "CMYK to TBitmap not supported"},
                             Refused{rs48RGB, "RGB48 to TBitmap not supported"},
                             Refused{rsCIELab, "CIELab to TBitmap not supported"}}) {
        TRSBitmap x(4, 4, r.pf);
        try {
            x.CopyToTBitmap(&d);
            FAIL() << r.msg;
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), r.msg);
        }
        // After a refusal the target does not keep its former image: it held 10 by 2 pixels before
        // the loop and is 1 by 1 after the exception.
        EXPECT_EQ(d.Width(), 1);
        EXPECT_EQ(d.Height(), 1);
    }
}

TEST_F(TBitmapStorage, CopyFromTBitmapByFormat) {
    // 15 and 16-bit words: 5 (or 6) bits per channel scaled by 8 (or 4).
    struct WordCase {
        TPixelFormat pf;
        uint16_t w;
        TRGB expect; // b, g, r
    };
    // Scaling does not stretch to 255: a full 5-bit channel gives 31 * 8 = 248 and a full 6-bit
    // one gives 63 * 4 = 252. The single-channel words show which bits belong to which colour.
    for (const WordCase& c : {WordCase{TPixelFormat::pf16bit, 0xFFFF, {248, 252, 248}},
                              WordCase{TPixelFormat::pf16bit, 0x001F, {248, 0, 0}},
                              WordCase{TPixelFormat::pf16bit, 0x07E0, {0, 252, 0}},
                              WordCase{TPixelFormat::pf15bit, 0x7FFF, {248, 248, 248}},
                              WordCase{TPixelFormat::pf15bit, 0x7C00, {0, 0, 248}}}) {
        TBitmap s(2, 1, c.pf);
        // The word goes into pixel 1, bytes 2 and 3, low byte first.
        s.ScanLine(0)[2] = static_cast<uint8_t>(c.w & 0xFF);
        s.ScanLine(0)[3] = static_cast<uint8_t>(c.w >> 8);
        TRSBitmap b;
        b.CopyFromTBitmap(&s);
        EXPECT_EQ(b.PixelFormat(), rs24RGB);
        EXPECT_EQ(b.GetPixels_rs24RGB(1, 0), c.expect) << std::hex << c.w;
    }
    {
        TBitmap s(3, 1, TPixelFormat::pf4bit);
        // Two pixels share a byte with the left one in the high half, so 0x9C, 0x30 unpacks to the
        // indices 9, 12 and 3.
        s.ScanLine(0)[0] = 0x9C;
        s.ScanLine(0)[1] = 0x30;
        TRSBitmap b;
        b.CopyFromTBitmap(&s);
        EXPECT_EQ(b.PixelFormat(), rs8p);
        EXPECT_EQ(Px(b, 0, 0), 9u);
        EXPECT_EQ(Px(b, 1, 0), 12u);
        EXPECT_EQ(Px(b, 2, 0), 3u);
        EXPECT_EQ(b.PaletteUsed(), 16);
    }
    {
        TBitmap s(10, 1, TPixelFormat::pf1bit);
        s.ScanLine(0)[1] = 0x40;
        TRSBitmap b;
        b.CopyFromTBitmap(&s);
        EXPECT_EQ(b.PixelFormat(), rs1g);
        EXPECT_EQ(Px(b, 9, 0), 1u);
        // With colours of its own the 1-bit bitmap can no longer be plain black and white, so the
        // same pixels now come back as palette indices with two entries in use.
        s.SetColorTable({RGB(255, 0, 0), RGB(0, 0, 255)});
        b.CopyFromTBitmap(&s);
        EXPECT_EQ(b.PixelFormat(), rs8p);
        EXPECT_EQ(b.PaletteUsed(), 2);
        EXPECT_EQ(Px(b, 9, 0), 1u);
        EXPECT_EQ(b.GetPalette(0), (TRGB{0, 0, 255}));
    }
    {
        TBitmap s(2, 2, TPixelFormat::pf32bit);
        s.ScanLine(1)[4] = 17;
        TRSBitmap b(&s); // the constructor copies
        EXPECT_EQ(b.PixelFormat(), rs32RGB);
        EXPECT_EQ(Px(b, 1, 1) & 0xFF, 17u);
        EXPECT_FALSE(b.Modified());
    }
    {
        // In class-library storage the image's own bitmap becomes a copy; a 4-bit source goes
        // through 24-bit colour and stays as the caller made it.
        TBitmap s(3, 2, TPixelFormat::pf4bit);
        TRSBitmap b;
        // The location changes the outcome: the same 4-bit format copied into memory above became
        // rs8p, but here it becomes rs24RGB.
        b.SetLocation(TRSLocation::rsTBitmap);
        b.CopyFromTBitmap(&s);
        EXPECT_EQ(b.Location(), TRSLocation::rsTBitmap);
        EXPECT_EQ(b.PixelFormat(), rs24RGB);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(s.PixelFormat(), TPixelFormat::pf4bit);
    }
}

TEST_F(TBitmapStorage, RectangleOfAClassLibraryBitmap) {
    TBitmap s(8, 6, TPixelFormat::pf24bit);
    // Byte 13 is the green channel of pixel 4 in row 3, the mark looked for in each rectangle
    // below.
    s.ScanLine(3)[3 * 4 + 1] = 0x66;
    TRSBitmap b(&s, TRect(6, 5, 2, 2)); // corners in any order, clipped
    // Both corners belong to the rectangle: columns 2 to 6 make 5 and rows 2 to 5 make 4. The mark
    // at (4, 3) therefore appears at (2, 1).
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_EQ((Px(b, 2, 1) >> 8) & 0xFF, 0x66u);
    TRSBitmap r;
    // Because the corners are inclusive, equal corners select one pixel and not an empty
    // rectangle.
    r.AssignRect(&s, TRect(4, 3, 4, 3), false);
    EXPECT_EQ(r.Width(), 1);
    EXPECT_EQ((Px(r, 0, 0) >> 8) & 0xFF, 0x66u);
    TRSBitmap a;
    a.Assign(&s);
    EXPECT_EQ(a.Width(), 8);
    EXPECT_EQ(a.Location(), TRSLocation::rsMemory);
}

} // namespace tbitmap_storage_test
} // namespace rs
