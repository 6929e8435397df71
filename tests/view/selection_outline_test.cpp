// The selection's outline as the window shows it: the dashes of a vector outline repeat every
// eight pixels and shift with the phase, the marching ants of a mask move one pixel a step,
// the timer runs only while the view is shown, grips are found and dragged (a drag past the
// opposite edge mirrors the grip and keeps a pixel), and two pictures against goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "xvfb_rerun.h"

namespace rs {
namespace selection_outline_test {

constexpr TRGB kGrey{128, 128, 128}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

class Outline : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // A shown view of W x H grey pixels at zoom 100, the image at the client's origin.
    std::unique_ptr<TRastrumView> MakeView(int32_t W, int32_t H, int32_t CW = 160, int32_t CH = 120) {
        auto v = test::TopLeftView(CW, CH);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(RGBToColor(kGrey));
        v->Update();
        v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        v->Show();
        ProcessGuiEvents(30);
        v->Update();
        ProcessGuiEvents(30);
        return v;
    }
    // The window as it shows now.
    static TRGB At(TBitmap& G, int32_t x, int32_t y) {
        const uint8_t* p = G.ScanLine(y) + 3 * x;
        return TRGB{p[0], p[1], p[2]};
    }
    static void Grab(TRastrumView& V, TBitmap& G) {
        ProcessGuiEvents(30);
        V.GrabClient(G);
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_F(Outline, DashesRepeatEveryEightPixelsAndShiftWithThePhase) {
    auto v = MakeView(80, 50);
    // Points without EndSelect: the mask is still empty, so the vector outline is drawn.
    for (const TPoint& p : {TPoint(10, 10), TPoint(70, 10), TPoint(70, 40), TPoint(10, 40)})
        v->AddSelPoint(p.X, p.Y);
    ASSERT_TRUE(v->SelectionMask()->IsEmpty());
    v->VectorizedSelection().Sizeable = false; // no grips over the edge
    v->SetDelayTimer(1000000);                 // the steps come from the test alone
    ASSERT_EQ(v->XBmp2Scr(10), 10);
    for (int32_t phase = 0; phase <= 9; ++phase) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        ASSERT_EQ(v->VectorizedSelection().AniFt, phase);
        TBitmap g;
        Grab(*v, g);
        // The top edge from its left end, 40 pixels.
        for (int32_t k = 0; k < 40; ++k) {
            bool first;
            if (phase < 8)
                first = (k + phase) % 8 < 4;
            else
                first = k > 0 && (k - 1) % 8 < 4; // the first pixel is the second colour
            ASSERT_EQ(At(g, 10 + k, 10), first ? kBlack : kWhite) << "pixel " << k;
        }
        EXPECT_EQ(At(g, 12, 12), kGrey); // inside stays the image
        v->SelectionTimerTick();
    }
    EXPECT_EQ(v->VectorizedSelection().AniFt, 0); // back to 0 after 9
    // A drag freezes the dashes.
    v->BeginSelectionGripDrag(TRSGrip::rsBottomRight);
    v->SelectionTimerTick();
    EXPECT_EQ(v->VectorizedSelection().AniFt, 0);
}

TEST_F(Outline, VertexEventsAndCentreCross) {
    auto v = MakeView(80, 50);
    std::vector<std::string> calls;
    v->OnDrawPolygon = [&](TObject*, int32_t Polygon, int32_t Point, int32_t x, int32_t y) {
        calls.push_back(std::to_string(Polygon) + ":" + std::to_string(Point) + "@" + std::to_string(x) +
                        "," + std::to_string(y));
    };
    for (const TPoint& p : {TPoint(10, 10), TPoint(41, 10), TPoint(41, 31), TPoint(10, 31)})
        v->AddSelPoint(p.X, p.Y);
    TRSSelectionOptions o = v->SelectionOptions();
    o.Include(TRSSelectionOption::rssoShowCenter);
    v->SetSelectionOptions(o);
    TBitmap g;
    Grab(*v, g);
    // A rectangle: the end vertex of each edge, top, right, bottom, left (right and bottom
    // drawn one pixel inside).
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"0:1@40,10", "0:2@40,30", "0:3@10,30", "0:0@10,10"}));
    // A free polygon (a triangle) has a centre cross at its box's centre, 22 pixels across.
    v->Deselect();
    for (const TPoint& p : {TPoint(10, 10), TPoint(60, 10), TPoint(35, 40)})
        v->AddSelPoint(p.X, p.Y);
    v->SetSelectionOptions(o);
    Grab(*v, g);
    const int32_t cx = 35, cy = 25;
    EXPECT_NE(At(g, cx - 11, cy), kGrey);
    EXPECT_NE(At(g, cx + 10, cy), kGrey);
    EXPECT_NE(At(g, cx, cy - 11), kGrey);
    EXPECT_NE(At(g, cx, cy + 10), kGrey);
    EXPECT_EQ(At(g, cx, cy + 11), kGrey); // the walker leaves out the end point
    EXPECT_EQ(At(g, cx + 1, cy + 5), kGrey);
}

TEST_F(Outline, MaskAntsMoveOnePixelAStep) {
    auto v = MakeView(80, 50);
    v->Select(10, 10, 70, 40);
    v->InvertSelection(); // a mask-only selection: the frame around the rectangle
    v->InvertSelection();
    ASSERT_TRUE(v->Selected());
    ASSERT_TRUE(v->VectorizedSelection().IsEmpty());
    v->SetDelayDisplaySelection(false);
    v->SetDelayTimer(1000000);
    auto row = [&](TBitmap& g) {
        std::vector<TRGB> r;
        for (int32_t x = 20; x < 60; ++x)
            r.push_back(At(g, x, 10));
        return r;
    };
    TBitmap g0, g1;
    Grab(*v, g0);
    const std::vector<TRGB> a = row(g0);
    int black = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        ASSERT_TRUE(a[k] == kBlack || a[k] == kWhite) << k;
        black += a[k] == kBlack;
        if (k >= 8) {
            ASSERT_EQ(a[k], a[k - 8]) << k; // period 8
        }
    }
    EXPECT_EQ(black, 20); // four of each
    v->SelectionTimerTick();
    Grab(*v, g1);
    const std::vector<TRGB> b = row(g1);
    EXPECT_NE(a, b);
    bool shiftedLeft = true, shiftedRight = true;
    for (size_t k = 1; k + 1 < a.size(); ++k) {
        shiftedLeft = shiftedLeft && b[k] == a[k + 1];
        shiftedRight = shiftedRight && b[k] == a[k - 1];
    }
    EXPECT_TRUE(shiftedLeft || shiftedRight);
}

TEST_F(Outline, ATimerStepRepaintsOnlyTheTilesTheAntsCross) {
    auto v = MakeView(400, 300, 400, 300);
    v->Select(20, 20, 380, 280);
    v->InvertSelection(); // a mask-only selection: the frame around the rectangle
    v->InvertSelection();
    ASSERT_TRUE(v->VectorizedSelection().IsEmpty());
    v->SetDelayDisplaySelection(false);
    v->SetDelayTimer(1000000);
    ProcessGuiEvents(30);
    std::vector<TRect> parts;
    int32_t paints = 0;
    v->OnPaint = [&](TObject*) {
        ++paints;
        parts = v->PaintRects();
    };
    v->SelectionTimerTick();
    ProcessGuiEvents(30);
    v->OnPaint = nullptr;
    ASSERT_EQ(paints, 1);
    ASSERT_FALSE(parts.empty());
    int64_t area = 0;
    for (const TRect& r : parts) {
        EXPECT_LE(r.Bottom - r.Top, 32);
        area += int64_t(r.Right - r.Left) * (r.Bottom - r.Top);
    }
    // The ring's tiles, not the 360 x 260 box inside it.
    EXPECT_LT(area, 360 * 260 / 2);
    auto covered = [&](int32_t x, int32_t y) {
        for (const TRect& r : parts)
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
                return true;
        return false;
    };
    for (const TPoint& p :
         {TPoint(20, 20), TPoint(379, 279), TPoint(200, 20), TPoint(20, 150), TPoint(379, 150)})
        EXPECT_TRUE(covered(p.X, p.Y)) << p.X << "," << p.Y;
    EXPECT_FALSE(covered(200, 150));
    // And the window shows the ants of the new step there.
    TBitmap g;
    Grab(*v, g);
    EXPECT_TRUE(At(g, 200, 20) == kBlack || At(g, 200, 20) == kWhite);
    EXPECT_EQ(At(g, 200, 150), kGrey);
}

TEST_F(Outline, TimerRunsOnlyWhileShown) {
    auto v = MakeView(40, 30);
    v->Select(5, 5, 20, 20);
    ProcessGuiEvents(30);
    EXPECT_TRUE(v->SelectionTimerRunning());
    v->Hide();
    ProcessGuiEvents(30);
    EXPECT_FALSE(v->SelectionTimerRunning());
    v->Show();
    ProcessGuiEvents(30);
    EXPECT_TRUE(v->SelectionTimerRunning());
    v->Deselect();
    ProcessGuiEvents(30);
    EXPECT_FALSE(v->SelectionTimerRunning());
    // A fixed interval is kept.
    v->SetDelayTimer(100);
    EXPECT_EQ(v->SelectionTimerInterval(), 100);
}

TEST_F(Outline, AdaptiveIntervalFollowsTheMaskOutlinesDrawingTime) {
    // A mask of noise: a border at almost every pixel, costly to trace.
    auto v = MakeView(1200, 900, 1200, 900);
    TRSMask& m = *v->SelectionMask();
    for (int32_t y = 0; y < 900; ++y)
        for (int32_t x = 0; x < 1200; ++x)
            m.SetPixel(x, y, ((x * 7 + y * 13) ^ (x * y)) % 3 == 0 ? 1 : 0);
    v->SelectCustom();
    ASSERT_TRUE(v->Selected());
    v->SetDelayDisplaySelection(false);
    for (const int32_t delay : {-20, -1, -1000}) {
        SCOPED_TRACE("DelayTimer " + std::to_string(delay));
        v->SetDelayTimer(delay);
        v->Update(); // a recomposition: the outline is traced again while painting
        ProcessGuiEvents(60);
        const int32_t t = v->OutlineDrawTime();
        EXPECT_EQ(v->SelectionTimerInterval(), std::max(210, static_cast<int32_t>(t * 100.0 / -delay)));
        if (delay == -1) {
            // Tracing half a million border pixels takes milliseconds: 100 times that is
            // beyond the 210 ms floor.
            EXPECT_GE(t, 3);
            EXPECT_GT(v->SelectionTimerInterval(), 210);
        }
    }
    // Timer steps only stamp the traced pixels again: the interval comes back to the floor.
    v->SetDelayTimer(-20);
    v->SelectionTimerTick();
    ProcessGuiEvents(60);
    EXPECT_EQ(v->SelectionTimerInterval(), std::max(210, v->OutlineDrawTime() * 5));
    // A fixed interval is not adapted.
    v->SetDelayTimer(300);
    v->Update();
    ProcessGuiEvents(60);
    EXPECT_EQ(v->SelectionTimerInterval(), 300);
}

TEST_F(Outline, GripDraggedPastTheOppositeEdgeMirrorsAndKeepsAPixel) {
    struct Case {
        const char* name;
        TRSGrip grip;
        int32_t x, y; // bitmap point the grip is dragged to (exact)
        TRSGrip expect;
        int32_t x1, y1, x2, y2; // the box after (right and bottom exclusive)
    };
    // The selection is (10, 10) .. (30, 30) exclusive.
    const std::vector<Case> cases = {
        {"top-left past bottom-right", TRSGrip::rsTopLeft, 40, 35, TRSGrip::rsBottomRight, 30, 30, 40, 35},
        {"bottom-left past top-right", TRSGrip::rsBottomLeft, 36, 4, TRSGrip::rsTopRight, 30, 4, 36, 10},
        {"right side past the left", TRSGrip::rsRightSide, 2, 20, TRSGrip::rsLeftSide, 2, 10, 10, 30},
        {"top side past the bottom", TRSGrip::rsTopSide, 20, 45, TRSGrip::rsBottomSide, 10, 30, 30, 45},
        {"top-left onto the opposite corner", TRSGrip::rsTopLeft, 30, 30, TRSGrip::rsTopLeft, 29, 29, 30, 30},
        {"right side onto the left edge", TRSGrip::rsRightSide, 10, 20, TRSGrip::rsRightSide, 10, 10, 11, 30},
        {"past the image's corner: clamped", TRSGrip::rsBottomRight, 500, 500, TRSGrip::rsBottomRight, 10, 10,
         60, 50},
        {"onto the opposite corner at the border", TRSGrip::rsTopLeft, 0, 0, TRSGrip::rsTopLeft, 0, 0, 30,
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeView(60, 50);
        v->Select(10, 10, 30, 30);
        v->BeginSelectionGripDrag(c.grip);
        const TRSGrip g = v->SelectionGripResize(c.grip, v->XBmp2Scr(c.x), v->YBmp2Scr(c.y), true, false);
        EXPECT_EQ(g, c.expect);
        const TRSVectorizedSelection& s = v->VectorizedSelection();
        EXPECT_EQ(s.RX1, c.x1);
        EXPECT_EQ(s.RY1, c.y1);
        EXPECT_EQ(s.RX2, c.x2);
        EXPECT_EQ(s.RY2, c.y2);
        EXPECT_EQ(v->SelX2(), c.x2 - 1); // the outline's box while the grip is held
        v->EndSelectionGripDrag();
        ASSERT_TRUE(v->Selected());
        const TRSMask& m = *v->SelectionMask();
        EXPECT_EQ(m.X1(), c.x1);
        EXPECT_EQ(m.Y1(), c.y1);
        EXPECT_EQ(m.X2(), c.x2 - 1);
        EXPECT_EQ(m.Y2(), c.y2 - 1);
    }
}

TEST_F(Outline, GripKeepsTheAspectRatioAlongTheDiagonal) {
    struct Case {
        const char* name;
        TRSGrip grip;
        int32_t x, y;
        TRSGrip expect;
        int32_t x1, y1, x2, y2;
    };
    // The selection (10, 10) .. (50, 30) exclusive is 40 x 20: two pixels across per one down.
    const std::vector<Case> cases = {
        {"bottom-right", TRSGrip::rsBottomRight, 70, 0, TRSGrip::rsBottomRight, 10, 10, 70, 40},
        {"right side becomes bottom-right", TRSGrip::rsRightSide, 30, 0, TRSGrip::rsBottomRight, 10, 10, 30,
         20},
        {"top-left", TRSGrip::rsTopLeft, 0, 90, TRSGrip::rsTopLeft, 0, 5, 50, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeView(100, 80);
        v->Select(10, 10, 50, 30);
        v->BeginSelectionGripDrag(c.grip);
        EXPECT_EQ(v->SelectionGripResize(c.grip, v->XBmp2Scr(c.x), v->YBmp2Scr(c.y), true, true), c.expect);
        const TRSVectorizedSelection& s = v->VectorizedSelection();
        EXPECT_EQ(s.RX1, c.x1);
        EXPECT_EQ(s.RY1, c.y1);
        EXPECT_EQ(s.RX2, c.x2);
        EXPECT_EQ(s.RY2, c.y2);
    }
}

TEST_F(Outline, MinimumWidthAndGripsOfEllipsesAndShift) {
    auto v = MakeView(200, 120);
    v->SetSelectionAspectRatio(-2);
    v->SetSelectionAbsWidth(50);
    v->SetSelectionAbsHeight(0);
    v->Select(20, 20, 120, 80);
    v->BeginSelectionGripDrag(TRSGrip::rsBottomRight);
    v->SelectionGripResize(TRSGrip::rsBottomRight, v->XBmp2Scr(25), v->YBmp2Scr(20), true, false);
    const TRSVectorizedSelection& s = v->VectorizedSelection();
    EXPECT_EQ(s.RX2 - s.RX1, 50);
    EXPECT_EQ(s.RY2 - s.RY1, 1);
    v->EndSelectionGripDrag();

    // Corner grips of a rectangle, Shift turns them off.
    v->Select(20, 20, 120, 80);
    EXPECT_EQ(v->GetGripAt(v->XBmp2Scr(20) + 3, v->YBmp2Scr(20) - 5), TRSGrip::rsTopLeft);
    EXPECT_EQ(v->GetGripAt(v->XBmp2Scr(120), v->YBmp2Scr(80)), TRSGrip::rsBottomRight);
    EXPECT_EQ(v->GetGripAt(v->XBmp2Scr(70), v->YBmp2Scr(50)), TRSGrip::rsNone);
    EXPECT_EQ(v->SelectionGripAt(v->XBmp2Scr(20), v->YBmp2Scr(20), TShiftState{TShiftStateItem::ssShift}),
              TRSGrip::rsNone);
    EXPECT_EQ(v->CanMoveSelectionAt(v->XBmp2Scr(70), v->YBmp2Scr(50), {}), 0);
    EXPECT_EQ(v->CanMoveSelectionAt(v->XBmp2Scr(5), v->YBmp2Scr(5), {}), -1);

    // An ellipse has side grips with rssoCircleSizeable and none without.
    v->SelectEllipse(100, 60, 80, 60);
    const int32_t left = v->XBmp2Scr(v->VectorizedSelection().RX1);
    EXPECT_EQ(v->GetGripAt(left, v->YBmp2Scr(60)), TRSGrip::rsLeftSide);
    TRSSelectionOptions o = v->SelectionOptions();
    o.Exclude(TRSSelectionOption::rssoCircleSizeable);
    v->SetSelectionOptions(o);
    for (int32_t y = 0; y < 120; y += 3)
        for (int32_t x = 0; x < 160; x += 3)
            ASSERT_EQ(v->GetGripAt(x, y), TRSGrip::rsNone) << x << "," << y;
}

TEST_F(Outline, FillAndOuterDimmingFollowTheOptionsAndTheOutline) {
    struct Case {
        const char* name;
        bool filled, outer, hidden;
        TRGB inside, outside; // a pixel well inside the selection, and one of the image outside it
    };
    // Grey 128 dimmed with white at 128 of 255: 128 x (1 - 128/255) + 255 x 128/255 = 191.7.
    const TRGB dimmed{191, 191, 191}, inverted{127, 127, 127};
    const std::vector<Case> cases = {
        {"neither option", false, false, false, kGrey, kGrey},
        {"outer dimming", false, true, false, kGrey, dimmed},
        {"filled", true, false, false, inverted, kGrey},
        {"both", true, true, false, inverted, dimmed},
        {"both, outline hidden", true, true, true, kGrey, kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeView(80, 60);
        TRSSelectionOptions o = v->SelectionOptions();
        o.Exclude(TRSSelectionOption::rssoAnimated);
        if (c.filled)
            o.Include(TRSSelectionOption::rssoFilled);
        if (c.outer)
            o.Include(TRSSelectionOption::rssoMarkOuter);
        v->SetSelectionOptions(o);
        v->SetMarkOuterColor(static_cast<TColor>(0xFFFFFF));
        v->SetMarkOuterAlpha(128);
        v->Select(10, 10, 60, 50);
        if (c.hidden)
            v->SetVisibleSelection(false);
        v->Update();
        TBitmap g;
        Grab(*v, g);
        EXPECT_EQ(At(g, 22, 40), c.inside); // clear of the border, the grips and the centre cross
        EXPECT_EQ(At(g, 70, 55), c.outside);
        EXPECT_EQ(At(g, 100, 100), kWhite); // the background outside the image is never dimmed
    }
}

TEST_F(Outline, PicturesMatchGoldens) {
    {
        auto v = MakeView(100, 70, 120, 90);
        v->SetSelectionGridSize(3);
        v->Select(15, 12, 85, 58);
        TBitmap g;
        Grab(*v, g);
        test::ExpectMatchesGolden(g, "view/selection_outline_rect.png", 2, 0);
    }
    {
        auto v = MakeView(100, 70, 120, 90);
        v->SelectEllipse(50, 35, 70, 46);
        TBitmap g;
        Grab(*v, g);
        test::ExpectMatchesGolden(g, "view/selection_outline_ellipse.png", 2, 0);
    }
}

// The same once more as a real X client on a virtual display.
TEST(OutlineOnX, UnderAVirtualDisplay) {
    test::RerunUnderXvfb("Outline.*", "RS_OUTLINE_CHILD_RUN", "-screen 0 1280x1024x24");
}

} // namespace selection_outline_test
} // namespace rs
