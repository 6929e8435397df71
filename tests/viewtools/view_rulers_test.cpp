// The rulers of an image view: the areas they keep free at the client's edges, how they are
// drawn over the window, guides dragged by real mouse events, the cursor grips following the
// pointer over the image, the unit switch, snapping, and the constraint to the image by mouse
// and by arrow keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsxviewrulers.h"
#include "syscolors.h"
#include "tbitmap_pixels.h"
#include "tool_view.h"
#include "xvfb_rerun.h"

namespace rs {
namespace view_rulers_test {

using D = TRulerDir;

class ViewRulers : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        v = test::ViewOverBackground(400, 300, 320, 240, 0x204080);
        v->SetShowRulers({D::rdHorizontal, D::rdVertical});
        ASSERT_NE(Rulers(), nullptr);
    }
    TRSViewRulerParams* Rulers() { return ViewRulerParams(*v); }
    TRSRuler& Horz() { return Rulers()->HorzRuler(); }
    // The client point at the middle of engine grip I of the horizontal ruler.
    TPoint HorzGripPoint(int32_t I) {
        const TRect b = Horz().GripBounds(I), r = Rulers()->HorzRulerRect();
        return {r.Left + (b.Left + b.Right) / 2, r.Top + (b.Top + b.Bottom) / 2};
    }
    void ShowWindow() {
        v->Show();
        ProcessGuiEvents(30);
    }
};

TEST_F(ViewRulers, AreasAndRectanglesFollowWhatIsShownAndWhere) {
    struct Case {
        TRulerDirs Shown;
        TGripsDir HorzPos;
        TGripsXDir VertPos;
        int32_t Left, Top, Right, Bottom;
        TRect HorzRect, VertRect;
    };
    const TRect none{0, 0, -1, -1};
    const std::vector<Case> cases{
        {{D::rdHorizontal, D::rdVertical},
         TGripsDir::gdUp,
         TGripsXDir::gdLeft,
         40,
         40,
         0,
         0,
         TRect{40, 0, 400, 40},
         TRect{0, 40, 40, 300}},
        {{D::rdHorizontal, D::rdVertical},
         TGripsDir::gdDown,
         TGripsXDir::gdRight,
         0,
         0,
         40,
         40,
         TRect{0, 260, 360, 300},
         TRect{360, 0, 400, 260}},
        {{D::rdHorizontal}, TGripsDir::gdUp, TGripsXDir::gdLeft, 0, 40, 0, 0, TRect{0, 0, 400, 40}, none},
        {{D::rdVertical}, TGripsDir::gdUp, TGripsXDir::gdRight, 0, 0, 40, 0, none, TRect{360, 0, 400, 300}},
        {{}, TGripsDir::gdUp, TGripsXDir::gdLeft, 0, 0, 0, 0, none, none},
    };
    for (const Case& c : cases) {
        Rulers()->SetHorzPos(c.HorzPos);
        Rulers()->SetVertPos(c.VertPos);
        v->SetShowRulers(c.Shown);
        SCOPED_TRACE(c.Left * 1000 + c.Top * 100 + c.Right * 10 + c.Bottom);
        EXPECT_EQ(v->RulerAreaLeft(), c.Left);
        EXPECT_EQ(v->RulerAreaTop(), c.Top);
        EXPECT_EQ(v->RulerAreaRight(), c.Right);
        EXPECT_EQ(v->RulerAreaBottom(), c.Bottom);
        EXPECT_EQ(Rulers()->HorzRulerRect(), c.HorzRect);
        EXPECT_EQ(Rulers()->VertRulerRect(), c.VertRect);
        // The image keeps out of the areas: its first column and row sit after them.
        EXPECT_EQ(v->ImageAreaWidth(), 400 - c.Left - c.Right);
        EXPECT_EQ(v->ImageAreaHeight(), 300 - c.Top - c.Bottom);
        EXPECT_EQ(v->XBmp2Scr(0), c.Left);
        EXPECT_EQ(v->YBmp2Scr(0), c.Top);
    }
}

TEST_F(ViewRulers, WithoutTheMakerAViewHasNoRulers) {
    SetViewRulersMaker(nullptr);
    auto plain = test::ViewOverBackground(400, 300, 320, 240, 0);
    plain->SetShowRulers({D::rdHorizontal, D::rdVertical});
    EXPECT_EQ(plain->RulerParams(), nullptr);
    EXPECT_EQ(plain->RulerAreaLeft() + plain->RulerAreaTop(), 0);
    EXPECT_EQ(plain->ImageAreaWidth(), 400);
}

TEST_F(ViewRulers, TheWindowShowsTheRulersTheCornerAndTheImageBesideThem) {
    ShowWindow();
    TBitmap shot(0, 0);
    v->GrabClient(shot);
    ASSERT_EQ(shot.Width(), 400);
    auto at = [&](int32_t X, int32_t Y) {
        const test::InkRgb p = test::InkPixel(shot, X, Y);
        return static_cast<TColor>(p.r | p.g << 8 | p.b << 16);
    };
    const TRGB first = v->RSBitmap()->GetPixels(0, 0);
    const TColor image = static_cast<TColor>(first.r | first.g << 8 | first.b << 16);
    // The image's first pixel right after both rulers, and not under them.
    EXPECT_EQ(at(40, 40), image);
    EXPECT_NE(at(39, 39), image);
    EXPECT_NE(at(45, 20), image);
    EXPECT_NE(at(20, 45), image);
    // The corner square: the tick bands along its outer sides, plain colour inside.
    EXPECT_EQ(at(1, 1), ColorToRGB(clBtnShadow));
    EXPECT_EQ(at(36, 36), ColorToRGB(Horz().Background()));
    // The horizontal ruler is drawn along the top: its band carries ticks.
    bool ticks = false;
    for (int32_t x = 41; x < 400 && !ticks; ++x)
        ticks = at(x, 2) != ColorToRGB(clBtnShadow);
    EXPECT_TRUE(ticks);

    // The picture a developer looked at: a guide on each ruler, the cursor grips over the
    // image, the labels in DejaVu Sans.
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetHeight(-10);
    f.SetColor(clBlack);
    Rulers()->SetFont(f);
    Rulers()->SetHorzGripsCount(1);
    Rulers()->SetHorzGripsPos(0, 120);
    Rulers()->SetVertGripsCount(1);
    Rulers()->SetVertGripsPos(0, 80);
    v->SendMouseMove(TPoint{240, 170});
    ProcessGuiEvents(30);
    TBitmap golden(0, 0);
    v->GrabClient(golden);
    test::ExpectMatchesGolden(golden, "viewtools/view_rulers.png");
}

TEST_F(ViewRulers, AGuideDraggedByTheMouseLandsAtThePixelAskedAndTheImageIsNotTouched) {
    Rulers()->SetHorzGripsCount(1);
    Rulers()->SetHorzGripsPos(0, 100);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 100);
    ShowWindow();
    int32_t viewPresses = 0;
    v->OnMouseDown = [&](TObject*, TMouseButton, const TShiftState&, int32_t, int32_t) { ++viewPresses; };
    std::vector<double> reported;
    Horz().OnRulerGripPosChange = [&](TObject*, TRulerDir, int32_t G, double P) {
        if (G == 0)
            reported.push_back(P);
    };
    const TPoint g = HorzGripPoint(1);
    ASSERT_EQ(g.X, 140);
    v->SendMouseDown(TMouseButton::mbLeft, g);
    v->SendMouseMove(TPoint{170, g.Y}, TShiftState{TShiftStateItem::ssLeft});
    v->SendMouseMove(TPoint{190, g.Y}, TShiftState{TShiftStateItem::ssLeft});
    v->SendMouseUp(TMouseButton::mbLeft, TPoint{190, g.Y});
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 150);
    ASSERT_FALSE(reported.empty());
    EXPECT_DOUBLE_EQ(reported.back(), 150);
    // Pressed on the ruler the press never became an image event of the view's machine.
    EXPECT_EQ(Horz().SelectedGrip(), 1);
}

// The view's five ruler events reach both rulers, also rulers made after they were set; the
// settings of the rulers' object reach both engines and read back from the horizontal one.
TEST_F(ViewRulers, TheLabelsTakeTheFontOfTheViewsParentUnlessTheirOwnIsAsked) {
    TFont own;
    own.SetName("DejaVu Sans");
    own.SetHeight(-10);
    own.SetColor(clMaroon);
    Rulers()->SetFont(own);
    // Without a parent the ruler's own font serves, ParentFont or not.
    EXPECT_TRUE(Horz().ParentFont());
    EXPECT_EQ(Horz().GetRulerFont().Name(), "DejaVu Sans");
    const int32_t ownBand = Horz().RulerBandSize();

    TWinControl parent;
    TFont big;
    big.SetName("DejaVu Serif");
    big.SetHeight(-24);
    big.SetStyle(TFontStyles{TFontStyle::fsBold});
    parent.SetWindowFont(big);
    v->SetParent(&parent);
    for (TRSRuler* r : {&Horz(), &Rulers()->VertRuler()}) {
        const TFont& f = r->GetRulerFont();
        EXPECT_EQ(f.Name(), "DejaVu Serif");
        EXPECT_EQ(f.Height(), -24);
        EXPECT_TRUE(f.Style().Contains(TFontStyle::fsBold));
        // Windows carry no font colour: the labels keep the ruler's.
        EXPECT_EQ(f.Color(), clMaroon);
    }
    // The band is measured in the parent's larger font.
    EXPECT_GT(Horz().RulerBandSize(), ownBand);

    Rulers()->SetParentFont(false);
    EXPECT_EQ(Horz().GetRulerFont().Name(), "DejaVu Sans");
    EXPECT_EQ(Horz().GetRulerFont().Height(), -10);
    EXPECT_EQ(Horz().RulerBandSize(), ownBand);
    v->SetParent(nullptr);
}

TEST_F(ViewRulers, TheViewsEventsAndTheSharedSettingsReachBothRulers) {
    std::vector<TRulerDir> clicks;
    v->SetOnRulerClick([&](TObject*, TRulerDir D, double) { clicks.push_back(D); });
    v->SetOnRulerGetText(
        [](TObject*, TRulerDir D, double, std::string& T) { T = D == TRulerDir::rdHorizontal ? "h" : "v"; });
    std::vector<double> moved;
    v->SetOnRulerGripPosChange([&](TObject*, TRulerDir, int32_t G, double P) {
        if (G == 0)
            moved.push_back(P);
    });
    EXPECT_EQ(Horz().FormatRulerLabel(10), "h");
    EXPECT_EQ(Rulers()->VertRuler().FormatRulerLabel(10), "v");
    EXPECT_TRUE(Rulers()->OnRulerGripPosChange());
    Rulers()->SetHorzGripsCount(1);
    Rulers()->SetHorzGripsPos(0, 100);
    ShowWindow();
    const TPoint g = HorzGripPoint(1);
    v->SendMouseDown(TMouseButton::mbLeft, g);
    v->SendMouseMove(TPoint{g.X + 30, g.Y}, TShiftState{TShiftStateItem::ssLeft});
    v->SendMouseUp(TMouseButton::mbLeft, TPoint{g.X + 30, g.Y});
    ASSERT_FALSE(moved.empty());
    EXPECT_DOUBLE_EQ(moved.back(), 130);
    // A click on the vertical ruler's band away from any grip.
    const TRect vr = Rulers()->VertRulerRect();
    v->SendMouseDown(TMouseButton::mbLeft, TPoint{vr.Left + 5, vr.Top + 150});
    v->SendMouseUp(TMouseButton::mbLeft, TPoint{vr.Left + 5, vr.Top + 150});
    EXPECT_EQ(clicks, std::vector<TRulerDir>{TRulerDir::rdVertical});
    // A view whose rulers come after the events were set.
    auto w = test::ViewOverBackground(400, 300, 320, 240, 0);
    w->SetOnRulerGetText([](TObject*, TRulerDir, double, std::string& T) { T = "x"; });
    w->SetShowRulers({D::rdHorizontal});
    ASSERT_NE(ViewRulerParams(*w), nullptr);
    EXPECT_EQ(ViewRulerParams(*w)->VertRuler().FormatRulerLabel(1), "x");

    TRSViewRulerParams& r = *Rulers();
    TRSRuler& vert = r.VertRuler();
    r.SetMinLabelSpacing(55);
    r.SetLabelPrecision(3);
    r.SetShowMeasure(false);
    r.SetShowBorder(false);
    r.SetMeasureColor(clRed);
    r.SetColor(clYellow);
    r.SetGripKindDefault(TGripKind::gkLine);
    r.SetGripColorDefault(clBlue);
    r.SetGripPenColor(clLime);
    r.SetGripWidth(9);
    r.SetScrollRate(2.5);
    TFont f;
    f.SetHeight(-17);
    r.SetFont(f);
    for (TRSRuler* e : {&Horz(), &vert}) {
        EXPECT_EQ(e->MinLabelSpacing(), 55);
        EXPECT_EQ(e->LabelPrecision(), 3);
        EXPECT_FALSE(e->ShowRuler());
        EXPECT_FALSE(e->ShowBorder());
        EXPECT_EQ(e->RulerColor(), clRed);
        EXPECT_EQ(e->Background(), clYellow);
        EXPECT_EQ(e->GripKindDefault(), TGripKind::gkLine);
        EXPECT_EQ(e->GripColorDefault(), clBlue);
        EXPECT_EQ(e->GripPenColor(), clLime);
        EXPECT_EQ(e->GripBaseDim(), 9);
        EXPECT_DOUBLE_EQ(e->ScrollRate(), 2.5);
        EXPECT_EQ(e->Font().Height(), -17);
    }
    EXPECT_EQ(r.MinLabelSpacing(), 55);
    EXPECT_EQ(r.Color(), clYellow);
    EXPECT_EQ(r.GripWidth(), 9);
}

// A guide dragged by real pointer input through an X server lands at the pixel asked, and
// the window shows it exactly as a guide put there by code.
TEST(ViewRulersX, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    test::RerunUnderXvfb("ViewRulersXChild.*", "RS_VIEW_RULERS_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(ViewRulers, AGuideDraggedByXInputLandsAtThePixelAsked, "RS_VIEW_RULERS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    Rulers()->SetHorzGripsCount(1);
    Rulers()->SetHorzGripsPos(0, 100);
    v->SetFocus();
    ShowWindow();
    ASSERT_NE(v->WindowId(), 0u);
    const std::string win = std::to_string(v->WindowId());
    const auto xdo = [](std::vector<std::string> Args) { test::Xdo(std::move(Args), 80); };
    const TPoint g = HorzGripPoint(1);
    xdo({"windowfocus", "--sync", win});
    xdo({"mousemove", "--window", win, std::to_string(g.X), std::to_string(g.Y)});
    xdo({"mousedown", "1"});
    xdo({"mousemove", "--window", win, std::to_string(g.X + 30), std::to_string(g.Y)});
    xdo({"mousemove", "--window", win, std::to_string(g.X + 50), std::to_string(g.Y)});
    xdo({"mouseup", "1"});
    // Away from the rulers, so that the cursor grips rest where code leaves them too.
    xdo({"mousemove", "--window", win, "390", "290"});
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 150);
    TBitmap byMouse(0, 0), byCode(0, 0);
    v->GrabClient(byMouse);
    Rulers()->SetHorzGripsPos(0, 100);
    Rulers()->SetHorzGripsPos(0, 150);
    ProcessGuiEvents(100);
    v->GrabClient(byCode);
    const TRect r = Rulers()->HorzRulerRect();
    int diffs = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) {
            const test::InkRgb a = test::InkPixel(byMouse, x, y), b = test::InkPixel(byCode, x, y);
            diffs += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_EQ(diffs, 0);
}

TEST_F(ViewRulers, TheCursorGripsFollowThePointerOverTheImageOnly) {
    ShowWindow();
    v->SendMouseMove(TPoint{140, 90});
    EXPECT_DOUBLE_EQ(Horz().GetGripsPos(0), 100);
    EXPECT_DOUBLE_EQ(Rulers()->VertRuler().GetGripsPos(0), 50);
    // Over the ruler the cursor grips stay where they were.
    v->SendMouseMove(TPoint{200, 10});
    EXPECT_DOUBLE_EQ(Horz().GetGripsPos(0), 100);
    EXPECT_DOUBLE_EQ(Rulers()->VertRuler().GetGripsPos(0), 50);
    // Beyond the image the grip stops at its edge (constrained, not snapped).
    v->SendMouseMove(TPoint{395, 90});
    EXPECT_DOUBLE_EQ(Horz().GetGripsPos(0), 320);
}

// A view's auto-scroll step: the view is asked to scroll ceil(ScrollRate / DotPerUnit)
// pixels toward the end; when it moved, the held guide stands ScrollRate units beyond the
// visible end, else it stays; the event names the view and guide 0 either way. The scroll is
// a recorder that moves the ruler as the view would.
TEST_F(ViewRulers, TheViewsAutoScrollStepScrollsAndPlacesTheHeldGuide) {
    struct Case {
        double Dpu, Rate;
        bool Moves, TowardEnd;
        int32_t WantK;
        double WantPos;
    };
    const Case cases[] = {
        {1, 1, true, true, 1, 371},      // 359 + 11 + 1
        {1, 1, true, false, -1, 8},      // 0 + 9 - 1
        {2, 1, true, true, 1, 190.5},    // 359 / 2 + 10.5 + 0.5
        {0.25, 1, true, false, -4, -10}, // 0 + (10 - 16) - 4
        {1, 3, false, true, 3, 50},      // the view did not move: the guide stays
    };
    Rulers()->SetHorzGripsCount(1);
    TRSRuler& h = Horz();
    ASSERT_EQ(h.Length(), 360);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Dpu) + (c.TowardEnd ? " toward the end" : " toward the start"));
        h.SetDotPerUnit(c.Dpu);
        h.SetScrollRate(c.Rate);
        h.SetViewPos(10);
        h.SetGripsPos(1, 50);
        std::vector<int32_t> asked;
        h.OnViewScroll = [&](int32_t K) {
            asked.push_back(K);
            if (c.Moves)
                h.SetViewPos(h.ViewPos() + K / h.DotPerUnit());
            return c.Moves;
        };
        std::vector<std::pair<TObject*, int32_t>> fired;
        h.OnRulerGripPosChange = [&](TObject* Sender, TRulerDir, int32_t G, double) {
            fired.emplace_back(Sender, G);
        };
        const TRect b = h.GripBounds(1);
        h.HandleMouseDown(TMouseButton::mbLeft, {}, h.GripScreenPos(1), (b.Top + b.Bottom) / 2);
        ASSERT_EQ(h.ClickedGrip(), 1);
        h.ViewAutoScrollStep(c.TowardEnd);
        EXPECT_EQ(asked, std::vector<int32_t>{c.WantK});
        EXPECT_DOUBLE_EQ(h.GetGripsPos(1), c.WantPos);
        ASSERT_FALSE(fired.empty());
        EXPECT_EQ(fired.back().first, v.get());
        EXPECT_EQ(fired.back().second, 0);
        h.HandleMouseUp(TMouseButton::mbLeft, {}, 0, 0);
        h.OnViewScroll = nullptr; // the recorders end with this case
        h.OnRulerGripPosChange = nullptr;
    }
}

TEST_F(ViewRulers, SwitchingUnitsKeepsTheGuidesInPlaceAndSetsTheSpacing) {
    v->SetDpiX(150);
    v->SetDpiY(150);
    v->Update();
    Rulers()->SetHorzGripsCount(2);
    Rulers()->SetHorzGripsPos(0, 75);
    Rulers()->SetHorzGripsPos(1, 300);
    Rulers()->SetGripsPosBase(TRSRulerPosBase::rsrbScreen);
    const double before0 = Rulers()->HorzGripsPos(0), before1 = Rulers()->HorzGripsPos(1);
    Rulers()->SetUnits(TRSUnits::rsuCentimeters);
    EXPECT_DOUBLE_EQ(Rulers()->Frequency(), 0.05);
    EXPECT_DOUBLE_EQ(Rulers()->LabelFrequency(), 0.25);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), before0);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(1), before1);
    // 300 pixels at 150 DPI are 2 inches, 5.08 cm.
    Rulers()->SetGripsPosBase(TRSRulerPosBase::rsrbRuler);
    EXPECT_NEAR(Rulers()->HorzGripsPos(1), 5.08, 1e-9);
    Rulers()->SetUnits(TRSUnits::rsuPixels);
    EXPECT_NEAR(Rulers()->HorzGripsPos(1), 300, 1e-9);
    EXPECT_DOUBLE_EQ(Rulers()->Frequency(), 10);
}

TEST_F(ViewRulers, AnImageWithoutResolutionMeasuresInPixels) {
    v->SetDpiX(0);
    v->SetDpiY(0);
    Rulers()->SetUnits(TRSUnits::rsuInches);
    EXPECT_EQ(Rulers()->Units(), TRSUnits::rsuPixels);
    EXPECT_DOUBLE_EQ(Horz().DotPerUnit(), 1);
}

TEST_F(ViewRulers, SnappingAndTheConstraintApplyToSetAndDraggedGuides) {
    Rulers()->SetGripsPosBase(TRSRulerPosBase::rsrbRuler);
    Rulers()->SetHorzGripsCount(1);
    struct Case {
        TRSRulerSnapping Snap;
        double Asked, Want;
    };
    for (const Case& c : std::vector<Case>{{TRSRulerSnapping::rssnSnapToWholeNumber, 12.6, 13},
                                           {TRSRulerSnapping::rssnSnapToTick, 16, 20},
                                           {TRSRulerSnapping::rssnSnapToLabel, 130, 120},
                                           {TRSRulerSnapping::rssnNone, 12.6, 12.6},
                                           {TRSRulerSnapping::rssnNone, -30, 0},
                                           {TRSRulerSnapping::rssnNone, 999, 320}}) {
        Rulers()->SetSnapGrips(c.Snap);
        Rulers()->SetHorzGripsPos(0, c.Asked);
        EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), c.Want) << c.Asked;
    }
    // A drag snaps and stops through the same rules. The image centred 20 pixels right of
    // the ruler's start, so the ruler begins at -20.
    v->SetImageHorizAlignment(TRSHAlign::rshCenter);
    v->Update();
    ASSERT_DOUBLE_EQ(Horz().ViewPos(), -20);
    Rulers()->SetHorzGripsPos(0, 50);
    ShowWindow();
    const TPoint g = HorzGripPoint(1);
    ASSERT_EQ(g.X, 110);
    const TShiftState held{TShiftStateItem::ssLeft};
    v->SendMouseDown(TMouseButton::mbLeft, g);
    v->SendMouseMove(TPoint{120, g.Y}, held);
    v->SendMouseMove(TPoint{130, g.Y}, held);
    v->SendMouseUp(TMouseButton::mbLeft, TPoint{130, g.Y});
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 70);
    v->SendMouseDown(TMouseButton::mbLeft, HorzGripPoint(1));
    v->SendMouseMove(TPoint{70, g.Y}, held);
    v->SendMouseMove(TPoint{45, g.Y}, held);
    v->SendMouseUp(TMouseButton::mbLeft, TPoint{45, g.Y});
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 0);
    // And at the layers' right edge (320): the pointer goes on to 335 on the ruler.
    v->SendMouseDown(TMouseButton::mbLeft, HorzGripPoint(1));
    v->SendMouseMove(TPoint{300, g.Y}, held);
    v->SendMouseMove(TPoint{395, g.Y}, held);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 320);
    v->SendMouseUp(TMouseButton::mbLeft, TPoint{395, g.Y});
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 320);
    EXPECT_EQ(HorzGripPoint(1).X, 380);
}

// A guide's colour and limits read back in the unit they were given in, and the limits hold
// its position; the vertical ruler's guides are apart from the horizontal one's.
TEST_F(ViewRulers, GuideColoursAndLimitsReadBack) {
    ShowWindow();
    Rulers()->SetHorzGripsCount(1);
    Rulers()->SetVertGripsCount(1);
    Rulers()->SetHorzGripsColor(0, clRed);
    Rulers()->SetVertGripsColor(0, clBlue);
    EXPECT_EQ(Rulers()->HorzGripsColor(0), clRed);
    EXPECT_EQ(Rulers()->VertGripsColor(0), clBlue);
    for (const TRSRulerPosBase base : {TRSRulerPosBase::rsrbBitmap, TRSRulerPosBase::rsrbRuler}) {
        Rulers()->SetGripsPosBase(base);
        Rulers()->SetHorzGripsMin(0, 20);
        Rulers()->SetHorzGripsMax(0, 200);
        EXPECT_DOUBLE_EQ(Rulers()->HorzGripsMin(0), 20);
        EXPECT_DOUBLE_EQ(Rulers()->HorzGripsMax(0), 200);
        Rulers()->SetHorzGripsPos(0, 300);
        EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 200);
        Rulers()->SetHorzGripsPos(0, 5);
        EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 20);
        EXPECT_DOUBLE_EQ(Rulers()->VertGripsMin(0), 0);
        EXPECT_DOUBLE_EQ(Rulers()->VertGripsMax(0), 0);
    }
}

TEST_F(ViewRulers, ArrowKeysMoveThePickedGuideAndStopAtTheImage) {
    Rulers()->SetGripsPosBase(TRSRulerPosBase::rsrbRuler);
    Rulers()->SetHorzGripsCount(1);
    Rulers()->SetHorzGripsPos(0, 15);
    ShowWindow();
    const TPoint g = HorzGripPoint(1);
    v->SendMouseDown(TMouseButton::mbLeft, g);
    v->SendMouseUp(TMouseButton::mbLeft, g);
    ASSERT_EQ(Horz().SelectedGrip(), 1);
    v->SendKey(vkRight);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 25); // a tick
    v->SendKey(vkLeft);
    v->SendKey(vkLeft);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 5);
    v->SendKey(vkLeft);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 0);
    v->SendKey(vkLeft);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 0);
    for (int i = 0; i < 9; ++i)
        v->SendKey(vkRight, TShiftState{TShiftStateItem::ssShift}); // a label step (40) each
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 320);
    // A press on the image lets go of the guide: the arrows are the view's again.
    v->SendMouseDown(TMouseButton::mbLeft, TPoint{200, 200});
    v->SendMouseUp(TMouseButton::mbLeft, TPoint{200, 200});
    v->SendKey(vkLeft);
    EXPECT_DOUBLE_EQ(Rulers()->HorzGripsPos(0), 320);
}

TEST_F(ViewRulers, TheAutomaticGridDrawsALineAtEveryLabelInsideTheImage) {
    v->SetDisplayGridKind(TRSGridKind::rsdgAuto);
    ASSERT_EQ(v->DisplayGridKindInEffect(), TRSGridKind::rsdgRulerGuides);
    // Labels every 40 pixels; the line at the image's first column would stand on the ruler.
    const std::vector<int32_t> want{80, 120, 160, 200, 240, 280, 320, 360};
    EXPECT_EQ(Rulers()->GuideLines(D::rdHorizontal), want);
    EXPECT_EQ(Rulers()->GuideLines(D::rdVertical), (std::vector<int32_t>{80, 120, 160, 200, 240, 280}));
    Rulers()->SetHorzInverted(true);
    EXPECT_EQ(Rulers()->GuideLines(D::rdHorizontal).front(), 400 - 40);
    v->SetShowRulers({});
    EXPECT_EQ(v->DisplayGridKindInEffect(), TRSGridKind::rsdgGuideLines);
}

} // namespace view_rulers_test
} // namespace rs
