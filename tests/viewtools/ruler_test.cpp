// The ruler engine and the ruler box: label spacing, label texts, the band's depth, grips
// held to their limits by mouse, the events and a sheet of rulers drawn in every direction
// and style compared with a golden picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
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
    box.Engine().OnRulerGripPosChange = [&](TObject*, TRulerDir, int32_t G, double P) {
        moves.emplace_back(G, P);
    };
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
