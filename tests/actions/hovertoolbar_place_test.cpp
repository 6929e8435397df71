// Placement of hover toolbars against a fixed work area: every position and alignment
// against the formulas, and the edges of the work area.
#include <gtest/gtest.h>

#include "rsxhovertoolbar_place.h"

namespace hovertoolbar_place_test {

using namespace rs;
using P = TRSToolbarPosition;
using A = TAlignment;

// A work area of 1000 x 700 at (100, 50) (a panel left and top), a toolbar of 300 x 34
// with a 1-pixel border: the window is 302 x 36.
constexpr TRect kWork{100, 50, 1100, 750};
constexpr int32_t kW = 300, kH = 34, kB = 1;

TRSHoverPlacement Place(TRect Target, P Pos, A Align) {
    TRSHoverPlacement p;
    p.Target = Target;
    p.WorkArea = kWork;
    p.ToolbarWidth = kW;
    p.ToolbarHeight = kH;
    p.Border = kB;
    p.Position = Pos;
    p.Alignment = Align;
    return p;
}

bool Inside(const TRect& R) {
    return R.Left >= kWork.Left && R.Top >= kWork.Top && R.Right <= kWork.Right && R.Bottom <= kWork.Bottom;
}

TEST(HoverToolbarPlacement, ViewKindEveryPositionAndAlignmentFollowsTheFormulas) {
    // A target well inside the work area: no clamping.
    const TRect r{400, 300, 800, 500};
    struct Case {
        P Pos;
        int32_t Y;
    };
    const Case positions[] = {
        {P::rspAbove, 300 - kH - 4 - 2 * kB},
        {P::rspAboveSelection, 300 - kH - 4 - 2 * kB},
        {P::rspTop, 300 - 2 * kB},
        {P::rspBottom, 500 - kH - 2 * kB},
        {P::rspBelow, 500 + 4},
        {P::rspBelowSelection, 500 + 4},
    };
    struct Align {
        A Al;
        int32_t X;
    };
    const Align aligns[] = {{A::taLeftJustify, 400 - 2},
                            {A::taCenter, 400 + (400 - kW) / 2},
                            {A::taRightJustify, 800 - kW - 2 - 2 * kB}};
    for (const Case& c : positions)
        for (const Align& a : aligns) {
            const TRect b = RSPlaceViewHoverToolbar(Place(r, c.Pos, a.Al));
            EXPECT_EQ(b.Left, a.X) << static_cast<int>(c.Pos) << "/" << static_cast<int>(a.Al);
            EXPECT_EQ(b.Top, c.Y) << static_cast<int>(c.Pos) << "/" << static_cast<int>(a.Al);
            EXPECT_EQ(b.Width(), kW + 2 * kB);
            EXPECT_EQ(b.Height(), kH + 2 * kB);
            // The rich-edit kind shares the horizontal rule and, here, the vertical one.
            const TRect e = RSPlaceRichEditHoverToolbar(Place(r, c.Pos, a.Al));
            EXPECT_EQ(e.Left, a.X);
            EXPECT_EQ(e.Top, c.Y);
        }
    // Centring divides toward zero: a toolbar wider than the target by an odd amount.
    const TRect narrow{400, 300, 499, 400};
    EXPECT_EQ(RSPlaceViewHoverToolbar(Place(narrow, P::rspAbove, A::taCenter)).Left, 400 + (99 - kW) / 2);
    EXPECT_EQ(400 + (99 - kW) / 2, 400 - 100);
}

TEST(HoverToolbarPlacement, ViewKindNeverLeavesTheWorkArea) {
    struct Case {
        const char* What;
        TRect Target;
        P Pos;
        A Align;
        int32_t X, Y;
    };
    const Case cases[] = {
        // A selection near the top: the window goes to the work area's top.
        {"selection near the top", {500, 60, 700, 120}, P::rspAboveSelection, A::taCenter, 450, 50},
        // A right-aligned toolbar over a target past the right edge.
        {"right-aligned past the right edge",
         {900, 300, 1400, 400},
         P::rspAbove,
         A::taRightJustify,
         1100 - kW - 2 - 2 * kB,
         300 - kH - 4 - 2 * kB},
        {"left of the left edge", {0, 300, 150, 400}, P::rspBelow, A::taLeftJustify, 100, 404},
        // Below a target at the bottom: the whole window stays above the work area's bottom.
        {"below at the bottom",
         {400, 600, 800, 740},
         P::rspBelowSelection,
         A::taLeftJustify,
         398,
         750 - kH - 2 * kB},
        {"bottom of a view past the bottom",
         {400, 600, 800, 900},
         P::rspBottom,
         A::taLeftJustify,
         398,
         750 - kH - 2 * kB},
    };
    for (const Case& c : cases) {
        const TRect b = RSPlaceViewHoverToolbar(Place(c.Target, c.Pos, c.Align));
        EXPECT_EQ(b.Left, c.X) << c.What;
        EXPECT_EQ(b.Top, c.Y) << c.What;
        EXPECT_TRUE(Inside(b)) << c.What;
    }
    // Wherever the target lies, the window stays inside.
    for (int32_t x = -400; x <= 1500; x += 97)
        for (int32_t y = -200; y <= 1000; y += 83)
            for (P pos : {P::rspAbove, P::rspBelow, P::rspTop, P::rspBottom, P::rspAboveSelection,
                          P::rspBelowSelection})
                for (A al : {A::taLeftJustify, A::taCenter, A::taRightJustify}) {
                    const TRect b = RSPlaceViewHoverToolbar(Place(TRect{x, y, x + 120, y + 90}, pos, al));
                    ASSERT_TRUE(Inside(b))
                        << x << "," << y << " " << static_cast<int>(pos) << "/" << static_cast<int>(al);
                }
}

TEST(HoverToolbarPlacement, RichEditKindIsKeptInsideTheSidesAndAboveTheBottom) {
    // Centred over a caret near the right edge: pulled back inside like the view kind.
    const TRect caret{1080, 300, 1090, 330};
    const TRect b = RSPlaceRichEditHoverToolbar(Place(caret, P::rspAboveSelection, A::taCenter));
    EXPECT_EQ(b.Left, 1100 - kW - 2 - 2 * kB);
    EXPECT_TRUE(Inside(b));
    const TRect l =
        RSPlaceRichEditHoverToolbar(Place(TRect{20, 300, 60, 330}, P::rspAbove, A::taLeftJustify));
    EXPECT_EQ(l.Left, 100);
    // Below a caret at the bottom: the window ends on the work area's bottom edge.
    const TRect low =
        RSPlaceRichEditHoverToolbar(Place(TRect{400, 700, 410, 730}, P::rspBelowSelection, A::taCenter));
    EXPECT_EQ(low.Bottom, 750);
    EXPECT_TRUE(Inside(low));
    // Above a caret at the top: the work area's top.
    const TRect high = RSPlaceRichEditHoverToolbar(Place(TRect{400, 60, 410, 90}, P::rspAbove, A::taCenter));
    EXPECT_EQ(high.Top, 50);
}

} // namespace hovertoolbar_place_test
