// The ruler engine and the ruler box: label spacing, label texts, the band's depth, grips
// held to their limits by mouse, the events and a sheet of rulers drawn in every direction
// and style compared with a golden picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
#include "qt_input.h"
#include "qtapp.h"
#include "rsstartup.h"
#include "rulerbox.h"

namespace rs {
namespace ruler_test {

void PinFont(TRulerBox& B) {
    B.Font().SetName("DejaVu Sans");
    B.Font().SetHeight(-10);
    B.Font().SetColor(clBlack);
}

TEST(RulerEngine, LabelsDoubleUntilTheyStandFarEnoughApart) {
    TRulerBox box;
    struct Case {
        double Dpu, LabelFreq, Freq;
        int32_t MinSpacing;
        bool Drawn;
        double WantLabel, WantTick;
    };
    const Case cases[] = {
        {1, 5, 10, 30, true, 40, 80},  // 5, 10, 20, 40
        {1, 40, 10, 30, true, 40, 10}, // already far enough
        {2, 5, 1, 30, true, 20, 4},    // 10 px, 20 px, 40 px
        {1, 5, 10, 0, true, 5, 10},    // no minimum: as set
        {0, 5, 10, 30, false, 0, 0},   // no scale: no band, and no endless doubling
        {1, 0, 10, 30, false, 0, 0},   {1, 5, -1, 30, false, 0, 0}, {-2, 5, 10, 30, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Dpu) + " " + std::to_string(c.LabelFreq) + " " +
                     std::to_string(c.Freq));
        box.SetDotPerUnit(c.Dpu);
        box.SetLabelFreq(c.LabelFreq);
        box.SetFrequency(c.Freq);
        box.SetMinLabelSpacing(c.MinSpacing);
        double l = 0, f = 0;
        ASSERT_EQ(box.Engine().LabelSpacing(l, f), c.Drawn);
        if (c.Drawn) {
            EXPECT_EQ(l, c.WantLabel);
            EXPECT_EQ(f, c.WantTick);
        }
        box.Update(); // draws (or skips) the band without hanging
    }
}

TEST(RulerEngine, LabelTexts) {
    TRulerBox box;
    struct Case {
        bool Hex;
        double Value;
        const char* Want;
    };
    const Case cases[] = {{true, 255, "FF"},       {true, 0, "0"},        {true, -16, "-10"},
                          {true, 16.9, "10"},      {false, 12.5, "12.5"}, {false, 3, "3"},
                          {false, 0.125, "0.125"}, {false, -40, "-40"}};
    for (const Case& c : cases) {
        box.SetHexLabels(c.Hex);
        EXPECT_EQ(box.Engine().FormatRulerLabel(c.Value), c.Want) << c.Value;
    }
    box.Engine().OnRulerGetText = [](TObject*, TRulerDir, double V, std::string& Text) {
        if (V == 0)
            Text = "zero";
    };
    EXPECT_EQ(box.Engine().FormatRulerLabel(0), "zero");
}

// The band of a box: a horizontal one is one and a half label heights and 3; a vertical one
// is what the grips leave, never below 0.
TEST(RulerEngine, BandDepth) {
    TRulerBox box;
    PinFont(box);
    TBitmap probe(1, 1);
    probe.Canvas()->SetFont(box.Font());
    const int32_t h = std::abs(probe.Canvas()->TextHeight("0"));
    EXPECT_EQ(box.Engine().RulerBandSize(), static_cast<int32_t>(h * 1.5) + 3);
    box.SetRulerDir(TRulerDir::rdVertical);
    box.SetBounds(0, 0, 40, 200);
    EXPECT_EQ(box.Engine().RulerBandSize(), 40 - 15);
    box.SetMaxGripHeight(60);
    EXPECT_EQ(box.Engine().RulerBandSize(), 0);
    box.SetRuler(false);
    EXPECT_EQ(box.Engine().RulerBandSize(), 0);
}

TEST(RulerEngine, GripsKeepTheirLimitsAndDefaults) {
    TRulerBox box;
    EXPECT_EQ(box.Width(), 300);
    EXPECT_EQ(box.Height(), 40);
    EXPECT_EQ(box.GripsCount(), 1);
    EXPECT_EQ(box.GetGripsKind(0), TGripKind::gkTriangle);
    EXPECT_EQ(box.GetGripsPos(5), 0); // beyond the count
    box.SetGripsPos(5, 3);            // ignored
    box.SetViewMax(255);
    box.SetGripsCount(3);
    EXPECT_EQ(box.GetGripsMax(2), 255);
    box.SetGripsPos(1, 300);
    EXPECT_EQ(box.GetGripsPos(1), 255);
    box.SetViewMin(10);
    EXPECT_EQ(box.GetGripsMin(0), 10);
    EXPECT_EQ(box.GetGripsMin(2), 10);
    // Colours follow the default until set.
    box.SetGripsColor(2, clRed);
    box.SetGripColorDefault(clBlue);
    EXPECT_EQ(box.GetGripsColor(0), clBlue);
    EXPECT_EQ(box.GetGripsColor(2), clRed);
    EXPECT_TRUE(TRulerBox::StoredDotPerUnit(1.001));
    EXPECT_FALSE(TRulerBox::StoredDotPerUnit(1.0004));
}

// A grip dragged by real mouse events past the end of a 0..255 scale stays at 255, and the
// events name the grip with its value.
TEST(RulerEngine, ADraggedGripStopsAtItsMaximum) {
    TRulerBox box;
    box.SetBounds(0, 0, 291, 40);
    box.SetViewMax(255);
    box.SetFitInView(true);
    box.SetGripsCount(2);
    box.SetGripsPos(0, 0);
    box.SetGripsPos(1, 128);
    std::vector<std::pair<int32_t, double>> moves;
    int clicks = 0;
    box.OnRulerPosChange() = [&](TObject*, TRulerDir, int32_t G, double P) { moves.emplace_back(G, P); };
    box.Engine().OnRulerGripClick = [&](TObject*, TRulerDir, int32_t, double) { ++clicks; };
    const TRect g = box.Engine().GripBounds(1);
    ASSERT_GT(g.Right, g.Left);
    const TPoint at{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
    box.SendMouseDown(TMouseButton::mbLeft, at);
    EXPECT_EQ(box.Engine().ClickedGrip(), 1);
    box.SendMouseMove({at.X + 100, at.Y}, {TShiftStateItem::ssLeft});
    // Past the end the grip steps on toward it, and stops at the maximum.
    box.SendMouseMove({400, at.Y}, {TShiftStateItem::ssLeft});
    EXPECT_TRUE(box.AutoScrolling());
    box.SendMouseMove({420, at.Y}, {TShiftStateItem::ssLeft});
    box.SendMouseUp(TMouseButton::mbLeft, {420, at.Y});
    EXPECT_EQ(box.GetGripsPos(1), 255);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().first, 1);
    EXPECT_EQ(moves.back().second, 255);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(box.AutoScrolling());
    // A press and release in place is a click.
    const TRect g0 = box.Engine().GripBounds(0);
    const TPoint at0{(g0.Left + g0.Right) / 2, (g0.Top + g0.Bottom) / 2};
    box.SendMouseDown(TMouseButton::mbLeft, at0);
    box.SendMouseUp(TMouseButton::mbLeft, at0);
    EXPECT_EQ(clicks, 1);
}

TEST(RulerEngine, AClickOnAnInvertedRulerReportsTheValueShown) {
    TRulerBox box;
    box.SetInverted(true);
    box.SetMaxGripHeight(0); // no grips to hit
    double got = -1;
    box.Engine().OnRulerClick = [&](TObject*, TRulerDir, double Ps) { got = Ps; };
    box.SendMouseDown(TMouseButton::mbLeft, {250, 20});
    box.SendMouseUp(TMouseButton::mbLeft, {250, 20});
    EXPECT_EQ(got, 50);
}

// A box's auto-scroll step: the ruler itself moves ScrollRate dots toward the end asked and
// the held grip stands at the visible end beyond it, both within their limits. Box 300 wide,
// the grip pressed DX pixels right of its own coordinate.
TEST(RulerEngine, TheBoxsAutoScrollStepMovesTheRulerAndTheHeldGrip) {
    struct Case {
        double Dpu, Rate, ViewMin, ViewMax, ViewPos, GripPos;
        int32_t Dx;
        bool TowardEnd;
        double WantPos, WantViewPos;
    };
    const Case cases[] = {
        {2, 4, 0, 0, 0, 50, 0, true, 151.5, 2},    // 299 / 2 + 0 + 2
        {2, 4, 0, 0, 10, 50, 3, false, 6.5, 8},    // -3 / 2 + 10 - 2
        {0.5, 1, 0, 0, 0, 50, 0, true, 600, 2},    // a dot is 2 units: 598 + 2
        {2, 4, 0, 200, 1, 50, 0, false, 0, 0},     // both stop at the start
        {2, 4, 0, 200, 49.5, 60, 0, true, 200, 50} // at the end: 201 -> 200, 51.5 -> 200 - 150
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ViewPos) + (c.TowardEnd ? " toward the end" : " toward the start"));
        TRulerBox box;
        box.SetViewMin(c.ViewMin);
        box.SetViewMax(c.ViewMax);
        box.SetDotPerUnit(c.Dpu);
        box.SetScrollRate(c.Rate);
        box.SetViewPos(c.ViewPos);
        box.SetGripsPos(0, c.GripPos);
        ASSERT_EQ(box.Engine().Length(), 300);
        std::vector<std::pair<TObject*, double>> fired;
        box.Engine().OnRulerGripPosChange = [&](TObject* Sender, TRulerDir, int32_t, double P) {
            fired.emplace_back(Sender, P);
        };
        const TRect g = box.Engine().GripBounds(0);
        const int32_t x = box.Engine().GripScreenPos(0) + c.Dx;
        box.Engine().HandleMouseDown(TMouseButton::mbLeft, {}, x, (g.Top + g.Bottom) / 2);
        ASSERT_EQ(box.Engine().ClickedGrip(), 0);
        box.Engine().OnCursorPos = [] { return TPoint{345, 7}; };
        EXPECT_EQ(box.Engine().BoxAutoScrollStep(c.TowardEnd), 345); // where the pointer is now
        EXPECT_DOUBLE_EQ(box.GetGripsPos(0), c.WantPos);
        EXPECT_DOUBLE_EQ(box.ViewPos(), c.WantViewPos);
        ASSERT_FALSE(fired.empty());
        EXPECT_EQ(fired.back().first, &box);
        EXPECT_DOUBLE_EQ(fired.back().second, c.WantPos);
    }
}

// Held beyond the end, the box keeps stepping on its timer while the pointer stays there,
// and stops by itself when the pointer comes back over the ruler, the button still down.
TEST(RulerEngine, TheBoxRepeatsItsStepsOnlyWhileThePointerStaysBeyondTheEnd) {
    TRulerBox box;
    box.SetGripsPos(0, 100);
    const TRect g = box.Engine().GripBounds(0);
    const TPoint at{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
    const TShiftState left{TShiftStateItem::ssLeft};
    const auto pointTo = [&](int32_t X) { test::QtSetPointer(box.ClientToScreen({X, at.Y})); };
    box.SendMouseDown(TMouseButton::mbLeft, at);
    pointTo(350);
    box.SendMouseMove({350, at.Y}, left);
    ASSERT_TRUE(box.AutoScrolling());
    const double afterMove = box.ViewPos();
    EXPECT_EQ(afterMove, 1); // the move's own step
    ProcessGuiEvents(400);
    EXPECT_GT(box.ViewPos(), afterMove + 1); // the timer's steps
    pointTo(150);
    ProcessGuiEvents(200);
    EXPECT_FALSE(box.AutoScrolling());
    const double stopped = box.ViewPos();
    ProcessGuiEvents(200);
    EXPECT_EQ(box.ViewPos(), stopped);
    box.SendMouseUp(TMouseButton::mbLeft, {150, at.Y});
}

// The direction of a point beyond the ends, mirrored on an inverted ruler; with no grip held a
// step moves nothing and, without a pointer source, answers where the last move was seen.
TEST(RulerEngine, AutoScrollDirectionsAndAStepWithoutAGrip) {
    TRulerBox box;
    box.SetOffsetX(10);
    struct Case {
        bool Inverted;
        int32_t X, Want;
    };
    const Case cases[] = {{false, 9, -1}, {false, 10, 0}, {false, 299, 0}, {false, 300, 1},
                          {true, 9, 1},   {true, 150, 0}, {true, 300, -1}};
    for (const Case& c : cases) {
        box.SetInverted(c.Inverted);
        EXPECT_EQ(box.Engine().AutoScrollDirection(c.X, 20), c.Want)
            << c.X << (c.Inverted ? " inverted" : "");
    }
    box.SetInverted(false);
    box.Engine().OnCursorPos = nullptr;
    box.Engine().HandleMouseMove({}, 333, 5);
    const double before = box.ViewPos();
    EXPECT_EQ(box.Engine().BoxAutoScrollStep(true), 333);
    EXPECT_EQ(box.ViewPos(), before);
}

// The ruler box's drag mode: by default a press on a grip drags the grip; in the automatic
// mode the left press drags the control itself, showing the drag cursor, and the press, the
// moves and the release never reach the grips or the mouse events.
TEST(RulerBoxDragMode, ManualByDefaultAutomaticDragsTheControl) {
    TRulerBox box;
    EXPECT_EQ(box.DragMode(), TDragMode::dmManual);
    EXPECT_EQ(box.DragCursor(), crDrag);
    box.SetGripsPos(0, 100);
    const TRect g = box.Engine().GripBounds(0);
    const TPoint at{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
    int downs = 0, moves = 0, ups = 0, starts = 0, ends = 0;
    TObject* endTarget = &box;
    box.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++downs; };
    box.OnMouseMove = [&](TObject*, TShiftState, int32_t, int32_t) { ++moves; };
    box.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++ups; };
    box.OnStartDrag = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &box);
        ++starts;
    };
    box.OnEndDrag = [&](TObject* Sender, TObject* Target, int32_t, int32_t) {
        EXPECT_EQ(Sender, &box);
        endTarget = Target;
        ++ends;
    };
    const TShiftState left{TShiftStateItem::ssLeft};

    // Manual: the grip follows the mouse.
    box.SendMouseDown(TMouseButton::mbLeft, at);
    EXPECT_FALSE(box.Dragging());
    EXPECT_EQ(box.Engine().ClickedGrip(), 0);
    box.SendMouseMove({at.X + 20, at.Y}, left);
    box.SendMouseUp(TMouseButton::mbLeft, {at.X + 20, at.Y});
    EXPECT_DOUBLE_EQ(box.GetGripsPos(0), 120);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(starts, 0);

    // Automatic: the left press begins dragging the control.
    box.SetDragMode(TDragMode::dmAutomatic);
    box.SetControlCursor(-3);
    const TRect g2 = box.Engine().GripBounds(0);
    const TPoint at2{(g2.Left + g2.Right) / 2, (g2.Top + g2.Bottom) / 2};
    downs = moves = ups = 0;
    box.SendMouseDown(TMouseButton::mbLeft, at2);
    EXPECT_TRUE(box.Dragging());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(box.ShownCursor(), crDrag);
    box.SetDragCursor(-21);
    EXPECT_EQ(box.ShownCursor(), -21);
    EXPECT_EQ(box.Engine().ClickedGrip(), -1);
    box.SendMouseMove({at2.X + 30, at2.Y}, left);
    box.SendMouseUp(TMouseButton::mbLeft, {at2.X + 30, at2.Y});
    EXPECT_FALSE(box.Dragging());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, nullptr); // nothing takes drops
    EXPECT_EQ(box.ShownCursor(), -3);
    EXPECT_DOUBLE_EQ(box.GetGripsPos(0), 120);
    EXPECT_EQ(downs + moves + ups, 0);

    // Only the left button drags; the others keep their mouse events.
    box.SendMouseDown(TMouseButton::mbRight, at2);
    box.SendMouseUp(TMouseButton::mbRight, at2);
    EXPECT_FALSE(box.Dragging());
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(starts, 1);
    // Ending a drag that does not run, or beginning one twice, fires nothing more.
    box.EndDrag(false);
    EXPECT_EQ(ends, 1);
    box.BeginDrag();
    box.BeginDrag();
    EXPECT_EQ(starts, 2);
    box.EndDrag(false);
    EXPECT_EQ(ends, 2);
}

// One picture of the rulers a developer looked at: horizontal with the band up and down,
// inverted, hexadecimal over 0..255, every grip kind, the three ways of showing values before
// 0, and vertical rulers both ways.
TEST(RulerEngine, SheetMatchesGolden) {
    TBitmap sheet(400, 380);
    TCanvas& c = *sheet.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, 400, 380});
    int32_t y = 0;
    auto place = [&](TRulerBox& B, int32_t X, int32_t Y) {
        TBitmap b(0, 0);
        B.PaintTo(b);
        c.Draw(X, Y, b);
    };
    auto row = [&](auto&& Setup) {
        TRulerBox box;
        box.SetBounds(0, 0, 300, 40);
        PinFont(box);
        box.LockUpdate();
        box.SetShowBorder(true);
        box.SetGripColorDefault(clYellow);
        Setup(box);
        box.UnlockUpdate();
        place(box, 0, y);
        y += 42;
    };
    row([](TRulerBox& B) { B.SetGripsPos(0, 50); });
    row([](TRulerBox& B) {
        B.SetGripsDir(TGripsDir::gdDown);
        B.SetGripsPos(0, 120);
    });
    row([](TRulerBox& B) {
        B.SetInverted(true);
        B.SetGripsPos(0, 50);
    });
    row([](TRulerBox& B) {
        B.SetHexLabels(true);
        B.SetViewMax(255);
        B.SetFitInView(true);
        B.SetFrequency(16);
        B.SetLabelFreq(64);
        B.SetGripsCount(2);
        B.SetGripsPos(0, 64);
        B.SetGripsPos(1, 200);
        B.SetGripsKind(1, TGripKind::gkArrow);
    });
    row([](TRulerBox& B) {
        B.SetGripsCount(10);
        for (int32_t k = 0; k < 10; ++k) {
            B.SetGripsKind(k, static_cast<TGripKind>(k));
            B.SetGripsPos(k, 15 + k * 28);
        }
    });
    for (TRSNegativeValueDisplay d :
         {TRSNegativeValueDisplay::rsnvDisabled, TRSNegativeValueDisplay::rsnvNever,
          TRSNegativeValueDisplay::rsnvTicksOnly})
        row([d](TRulerBox& B) {
            B.SetViewPos(-120);
            B.Engine().SetDisplayNegativeValues(d);
            B.SetGripsPos(0, 0);
        });
    for (TGripsDir d : {TGripsDir::gdUp, TGripsDir::gdDown}) {
        TRulerBox box;
        box.SetBounds(0, 0, 40, 370);
        PinFont(box);
        box.SetRulerDir(TRulerDir::rdVertical);
        box.SetGripsDir(d);
        box.SetShowBorder(true);
        box.SetGripsPos(0, 100);
        place(box, d == TGripsDir::gdUp ? 310 : 356, 4);
    }
    test::ExpectMatchesGolden(sheet, "viewtools/ruler_sheet.png");
}

} // namespace ruler_test
} // namespace rs
