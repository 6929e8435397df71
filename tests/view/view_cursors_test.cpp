// The view's 40 cursors: every stored drawing loads as a 32 x 32 cursor with its hot spot,
// no two are alike, a view with an owner puts them at 1778 to 1817 of the cursor table, and
// all of them together match the contact sheet that was looked at.
#include <gtest/gtest.h>

#include <set>

#include "component.h"
#include "cursorres.h"
#include "golden_png.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rsviewcursors.h"

namespace rs {
namespace view_cursors_test {

std::vector<uint8_t> Planes(const TCursorData& C) {
    std::vector<uint8_t> r = C.ANDPlane();
    r.insert(r.end(), C.XORPlane().begin(), C.XORPlane().end());
    return r;
}

void ClearViewCursors() {
    for (int32_t i = 0; i < ViewCursorCount; ++i)
        SetScreenCursor(ViewCursorFirst + i, nullptr);
}

TEST(ViewCursors, EveryDrawingLoads) {
    EXPECT_EQ(CursorResourceNames().size(), static_cast<size_t>(ViewCursorCount));
    std::set<std::vector<uint8_t>> seen;
    for (const char* name : ViewCursorNames()) {
        SCOPED_TRACE(name);
        HCURSOR c = LoadCursorResource(name);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Width(), 32);
        EXPECT_EQ(c->Height(), 32);
        EXPECT_TRUE(c->HotSpotX() >= 0 && c->HotSpotX() < 32 && c->HotSpotY() >= 0 && c->HotSpotY() < 32);
        int black = 0, white = 0, clear = 0, inverted = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const bool a = c->ANDBit(x, y), o = c->XORBit(x, y);
                black += !a && !o;
                white += !a && o;
                clear += a && !o;
                inverted += a && o;
            }
        // A black drawing on a white rim over the screen; nothing inverts.
        EXPECT_GT(black, 10);
        EXPECT_GT(white, 10);
        EXPECT_GT(clear, 200);
        EXPECT_EQ(inverted, 0);
        EXPECT_TRUE(seen.insert(Planes(*c)).second) << "drawn like another cursor";
    }
    EXPECT_FALSE(LoadCursorResource("CURSOR_NONE"));
    EXPECT_FALSE(LoadCursorResource("cursor_arrow")); // names match exactly
}

TEST(ViewCursors, AViewWithAnOwnerInstallsThem) {
    ClearViewCursors();
    {
        auto lone = TRastrumView::Create();
        EXPECT_EQ(ScreenCursor(ViewCursorFirst), nullptr);
    }
    TComponent owner(nullptr);
    auto v = TRastrumView::Create(&owner);
    for (int32_t i = 0; i < ViewCursorCount; ++i) {
        const char* name = ViewCursorNames()[static_cast<size_t>(i)];
        SCOPED_TRACE(name);
        const TCursorData* c = ScreenCursor(ViewCursorFirst + i);
        ASSERT_NE(c, nullptr);
        HCURSOR want = LoadCursorResource(name);
        EXPECT_EQ(Planes(*c), Planes(*want));
        EXPECT_EQ(c->HotSpotX(), want->HotSpotX());
        EXPECT_EQ(c->HotSpotY(), want->HotSpotY());
    }
    EXPECT_EQ(ScreenCursor(ViewCursorFirst - 1), nullptr);
    EXPECT_EQ(ScreenCursor(ViewCursorFirst + ViewCursorCount), nullptr);
    EXPECT_STREQ(ViewCursorNames()[7], "CURSOR_CROCE3"); // 1785, the view's own cursor
    EXPECT_STREQ(ViewCursorNames()[39], "CURSOR_SLOPE"); // 1817
}

// All 40 from the cursor table, 8 to a row in number order, each pixel drawn 2 x 2 on grey:
// black, white, and the hot spot in red.
TEST(ViewCursors, ContactSheetMatchesTheGolden) {
    ASSERT_EQ(LoadViewCursors(), ViewCursorCount);
    constexpr int32_t Cell = 36, Scale = 2;
    TBitmap sheet(8 * Cell * Scale, 5 * Cell * Scale, TPixelFormat::pf24bit);
    for (int32_t y = 0; y < sheet.Height(); ++y) {
        uint8_t* row = sheet.ScanLine(y);
        for (int32_t x = 0; x < sheet.Width() * 3; ++x)
            row[x] = 128;
    }
    for (int32_t i = 0; i < ViewCursorCount; ++i) {
        const TCursorData* c = ScreenCursor(ViewCursorFirst + i);
        ASSERT_NE(c, nullptr);
        const int32_t ox = (i % 8) * Cell + 2, oy = (i / 8) * Cell + 2;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                int r, g, b;
                if (x == c->HotSpotX() && y == c->HotSpotY())
                    r = 255, g = b = 0;
                else if (c->ANDBit(x, y))
                    continue;
                else
                    r = g = b = c->XORBit(x, y) ? 255 : 0;
                for (int32_t dy = 0; dy < Scale; ++dy) {
                    uint8_t* p = sheet.ScanLine((oy + y) * Scale + dy) + 3 * (ox + x) * Scale;
                    for (int32_t dx = 0; dx < Scale; ++dx) {
                        p[3 * dx] = static_cast<uint8_t>(b);
                        p[3 * dx + 1] = static_cast<uint8_t>(g);
                        p[3 * dx + 2] = static_cast<uint8_t>(r);
                    }
                }
            }
    }
    test::ExpectMatchesGolden(sheet, "view/cursors_sheet.png", 0, 0.0);
}

} // namespace view_cursors_test
} // namespace rs
