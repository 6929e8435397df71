// The painter's drawing tools and brushes, driven through the canvas's mouse events (the
// same path a user's input takes) and the tool buttons' clicks.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "painter_window.h"
#include "painttools.h"
#include "pickdialog.h"
#include "stdctrls.h"
#include "syscolors.h"

namespace rs {
namespace paintdraw_tools_test {

class PaintTools : public test::PainterWindow {
  protected:
    void SetUp() override {
        test::PainterWindow::SetUp();
        Start();
        W().View().SetZoom(100);
    }
    // The view point that shows bitmap pixel (X, Y).
    TPoint At(int32_t X, int32_t Y) { return TPoint{W().View().XBmp2Scr(X), W().View().YBmp2Scr(Y)}; }
    void Press(int32_t X, int32_t Y) { W().View().SendMouseDown(TMouseButton::mbLeft, At(X, Y)); }
    void Drag(int32_t X, int32_t Y) { W().View().SendMouseMove(At(X, Y), {TShiftStateItem::ssLeft}); }
    void Hover(int32_t X, int32_t Y) { W().View().SendMouseMove(At(X, Y)); }
    void Release(int32_t X, int32_t Y) { W().View().SendMouseUp(TMouseButton::mbLeft, At(X, Y)); }
    void ShowPage(TTabSheet* Ribbon, TTabSheet* Options) {
        W().PageControl2->SelectPage(Ribbon->PageIndex());
        (void)Options;
    }
    void DrawPage() { ShowPage(W().DrawTab2, W().DrawTab); }
    // The image filled with Color and alpha Alpha.
    void Paint(TColor Color, uint8_t Alpha) {
        Img().Fill(static_cast<double>(ColorToRGB(Color)));
        Img().AlphaFill(Alpha, false);
    }
    // The image: layer 0, also while the brush layer is current.
    TRSBitmap& Img() { return *W().View().LayerBitmap(0); }
    TRGB Px(int32_t X, int32_t Y) { return Img().GetPixels(X, Y); }
    uint8_t Alpha(int32_t X, int32_t Y) { return Img().GetAlpha(X, Y); }
};

const TRGB kRed{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST_F(PaintTools, PenWritesTheColourAndTheOpacityAsAlpha) {
    struct Case {
        const char* Opacity;
        uint8_t Alpha;
    };
    for (const Case c : {Case{"50", 127}, Case{"100", 255}, Case{"0", 0}, Case{"10", 25}}) {
        SCOPED_TRACE(c.Opacity);
        Paint(clWhite, 255);
        DrawPage();
        W().PaintPoint->Click();
        if (!W().PaintPoint->Down())
            W().PaintPoint->Click();
        W().PaintColor->SetColor(clRed);
        W().Opacity1->SetText(c.Opacity);
        const int32_t undo = W().Proc().UndoCount();
        Press(20, 30);
        Release(20, 30);
        EXPECT_EQ(Px(20, 30), kRed);
        EXPECT_EQ(Alpha(20, 30), c.Alpha);
        EXPECT_EQ(Px(21, 30), kWhite);
        EXPECT_EQ(Alpha(21, 30), 255);
        EXPECT_EQ(W().Proc().UndoCount(), undo + 1); // one entry per stroke
    }
}

// A fast drag: one move from (10, 10) to (40, 10). With "chkContinuous" the pixels between
// are drawn; without it only the two points.
TEST_F(PaintTools, ContinuousPenConnectsTheMovesElseDots) {
    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        Paint(clWhite, 255);
        DrawPage();
        W().PaintPoint->SetDown(true);
        W().PaintColor->SetColor(clBlack);
        W().Opacity1->SetText("100");
        W().chkContinuous->SetChecked(continuous);
        Press(10, 10);
        Drag(40, 10);
        Release(40, 10);
        EXPECT_EQ(Px(10, 10), kBlack);
        EXPECT_EQ(Px(40, 10), kBlack);
        int32_t drawn = 0;
        for (int32_t x = 11; x < 40; ++x)
            drawn += Px(x, 10) == kBlack;
        EXPECT_EQ(drawn, continuous ? 29 : 0);
        EXPECT_EQ(Px(25, 11), kWhite);
    }
}

TEST_F(PaintTools, EllipseOutlineKeepsAlphaFilledOneWritesBorderAndInterior) {
    DrawPage();
    W().PaintEllipse->SetDown(true);
    W().PaintColor->SetColor(clBlack);
    W().FillColor->SetColor(clRed);
    // Outline only: the pen colour on the outline, the alpha channel as it was.
    Paint(clWhite, 100);
    W().Filled1->SetChecked(false);
    Press(10, 10);
    Drag(30, 30); // a first shape, drawn over by the next move
    Drag(50, 40);
    Release(50, 40);
    EXPECT_EQ(Px(30, 10), kBlack); // top of the outline
    EXPECT_EQ(Px(30, 25), kWhite); // inside: no fill
    EXPECT_EQ(Px(29, 29), kWhite); // the first shape's outline is gone
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 70; ++x)
            ASSERT_EQ(Alpha(x, y), 100) << x << "," << y;
    W().Proc().Undo(false);
    // Filled with "Draw Border Opague" and opacity 0: an opaque outline, a transparent
    // interior.
    Paint(clWhite, 255);
    W().Filled1->SetChecked(true);
    W().DrawBorderOpague1->SetChecked(true);
    W().Opacity1->SetText("0");
    Press(10, 10);
    Drag(50, 40);
    Release(50, 40);
    EXPECT_EQ(Alpha(30, 10), 255);
    EXPECT_EQ(Alpha(30, 25), 0);
    EXPECT_EQ(Px(30, 25), kRed);
    EXPECT_EQ(Alpha(5, 5), 255); // outside stays
}

TEST_F(PaintTools, FillRunsOncePerPressAndThePickerReturnsToThePen) {
    Paint(clWhite, 255);
    DrawPage();
    W().FillColor->SetColor(clRed);
    W().Fill1->Click();
    ASSERT_TRUE(W().Fill1->Down());
    Press(5, 5);
    Release(5, 5);
    EXPECT_EQ(Px(300, 200), kRed);
    EXPECT_FALSE(W().Fill1->Down());
    EXPECT_EQ(W().View().Cursor(), kCursorOneShotDone);
    // A second press with the button up fills nothing.
    W().FillColor->SetColor(clBlack);
    Press(5, 5);
    Release(5, 5);
    EXPECT_EQ(Px(300, 200), kRed);

    Img().SetPixels(7, 8, TRGB{10, 20, 30});
    W().PickColor1->Click();
    ASSERT_TRUE(W().PickColor1->Down());
    EXPECT_EQ(W().Opacity1->Text(), "100");
    Press(7, 8);
    Release(7, 8);
    EXPECT_FALSE(W().PickColor1->Down());
    EXPECT_TRUE(W().PaintPoint->Down());
    EXPECT_EQ(W().PaintColor->Color(), RGBToColor(TRGB{10, 20, 30}));
    EXPECT_EQ(W().BrushColor->Color(), RGBToColor(TRGB{10, 20, 30}));
}

TEST_F(PaintTools, PickTransparentDialogMakesTheClickedColourTransparent) {
    Paint(clWhite, 255);
    Img().FillRect(0, 0, 9, 9, static_cast<double>(clRed));
    DrawPage();
    W().PickTransparent1->Click();
    ASSERT_TRUE(W().PickTransparent1->Down());
    ASSERT_NE(W().PickDialogWindow(), nullptr);
    EXPECT_EQ(W().PickDialogWindow()->Caption(), "Pick Transparent Color");
    // Hovering shows the colour; nothing changes yet.
    Hover(3, 3);
    EXPECT_EQ(W().PickDialogWindow()->Label3->Caption(), "RGB: 255,0,0");
    EXPECT_EQ(W().PickDialogWindow()->Label4->Caption(), "Color: clRed");
    EXPECT_EQ(Alpha(3, 3), 255);
    // "Set" applies the chosen colour and leaves the dialog open.
    W().PickDialogWindow()->PickColor->SetColor(clWhite);
    W().PickDialogWindow()->Button1->Click();
    EXPECT_EQ(Alpha(100, 100), 0);
    EXPECT_EQ(Alpha(3, 3), 255);
    ASSERT_NE(W().PickDialogWindow(), nullptr);
    // A left-button move over a pixel picks it and closes the dialog.
    Drag(3, 3);
    EXPECT_EQ(Alpha(3, 3), 0);
    EXPECT_EQ(Alpha(9, 9), 0);
    EXPECT_EQ(W().PickDialogWindow(), nullptr);
    EXPECT_FALSE(W().PickTransparent1->Down());
}

TEST_F(PaintTools, EraseWritesTheTransparentColourWithTheImagesAlpha) {
    struct Case {
        int32_t Samples;
        uint8_t Alpha;
    };
    for (const Case c : {Case{4, 0}, Case{3, 255}}) {
        SCOPED_TRACE(c.Samples);
        Paint(clWhite, 200);
        W().IO().Params().SetBitsPerSample(8);
        W().IO().Params().SetSamplesPerPixel(c.Samples);
        DrawPage();
        W().TransparentColor->SetColor(clRed);
        W().Erase1->SetDown(true);
        Press(12, 12);
        Drag(14, 12);
        Release(14, 12);
        EXPECT_EQ(Px(12, 12), kRed);
        EXPECT_EQ(Alpha(12, 12), c.Alpha);
        EXPECT_EQ(Px(14, 12), kRed);
        EXPECT_EQ(Px(13, 12), kWhite); // no line between points
    }
}

// ---------------------------------------------------------------------------------------
// Brushes

class Brushes : public PaintTools {
  protected:
    void PaintPage() { W().PageControl2->SelectPage(W().PaintTab2->PageIndex()); }
    TRSBitmap& Brush() { return *W().View().LayerBitmap(1); }
    // The brush's dots: positions of non-zero alpha.
    std::set<std::pair<int32_t, int32_t>> Dots() {
        std::set<std::pair<int32_t, int32_t>> d;
        TRSBitmap& a = *Brush().AlphaChannel();
        for (int32_t y = 0; y < a.Height(); ++y)
            for (int32_t x = 0; x < a.Width(); ++x)
                if (a.GetPixels_rs8(x, y) != 0)
                    d.insert({x, y});
        return d;
    }
};

TEST_F(Brushes, SprayOfSize20HoldsAtMost61DotsInsideItsCircleSize1NoneAndNoAntialias) {
    PaintPage();
    W().BrushSize->SetText("20");
    W().PointsButton->Click();
    ASSERT_TRUE(W().PointsButton->Down());
    ASSERT_EQ(W().View().LayersCount(), 2);
    EXPECT_EQ(W().View().LayersCurrent(), 1);
    ASSERT_EQ(Brush().Width(), 20);
    const auto dots = Dots();
    EXPECT_GT(dots.size(), 10u);
    EXPECT_LE(dots.size(), 61u);
    for (const auto& [x, y] : dots)
        EXPECT_LT((x - 10) * (x - 10) + (y - 10) * (y - 10), 100) << x << "," << y;
    // Size 1: an empty spray, and antialiasing cannot stay on.
    W().chkAntialias->SetChecked(true);
    W().BrushSize->SetText("1");
    W().CreateBrush();
    EXPECT_FALSE(W().chkAntialias->Checked());
    EXPECT_TRUE(Dots().empty());
}

TEST_F(Brushes, SprayStampsTheSamePatternAtEveryPosition) {
    Paint(clWhite, 255);
    PaintPage();
    W().BrushSize->SetText("20");
    W().PointsButton->Click();
    const auto dots = Dots();
    Press(100, 100);
    Drag(200, 150);
    Release(200, 150);
    // Each stamp's dots are red at (centre - 10 + dot); everything else white.
    for (const auto& [cx, cy] : {std::pair{100, 100}, std::pair{200, 150}})
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                EXPECT_EQ(Px(cx - 10 + x, cy - 10 + y) == kRed, dots.count({x, y}) == 1) << x << "," << y;
}

// The status bar counts the image's colours: not the brush layer's while it is current, and
// not only the selected part.
TEST_F(Brushes, StatusBarCountsTheImagesColoursWhateverLayerIsCurrentOrSelected) {
    Paint(clWhite, 255);
    PaintPage();
    W().CircleButton->Click();
    Press(100, 100);
    Release(100, 100);
    ASSERT_EQ(W().View().LayersCurrent(), 1);
    EXPECT_EQ(ColorsPanel(), "Colors: 2"); // white and the stamp's red
    W().View().Select(0, 0, 20, 20);       // white alone
    W().UpdateStatusBar();
    EXPECT_EQ(ColorsPanel(), "Colors: 2");
}

TEST_F(Brushes, RectangleAndCircleButtonsTurnTheGridAndAntialiasingOff) {
    for (TToolButton* b : {W().RectangleButton, W().CircleButton}) {
        PaintPage();
        W().DisplayGrid1->SetChecked(true);
        W().chkAntialias->SetChecked(true);
        b->Click();
        ASSERT_TRUE(b->Down());
        EXPECT_FALSE(W().DisplayGrid1->Checked());
        EXPECT_EQ(W().View().DisplayGridKind(), TRSGridKind::rsdgNone);
        EXPECT_FALSE(W().chkAntialias->Checked());
        EXPECT_EQ(W().View().Cursor(), kCursorPen);
        EXPECT_EQ(Brush().Width(), 20);
    }
}

// A stroke of any brush, press to release over several stamps, is one undo step named after
// the brush (the Undo buttons' hint): undoing it gives back the exact original, redoing it the
// whole stroke, and a second stroke is one step more. "Mul" of a red circle on grey as well.
TEST_F(Brushes, AStrokeIsOneNamedUndoStepBackToTheExactOriginal) {
    struct TCase {
        const char* Name;
        TToolButton* TFrmMain::*Button;
    };
    const TCase cases[] = {{"Rectangle Brush", &TFrmMain::RectangleButton},
                           {"Circle Brush", &TFrmMain::CircleButton},
                           {"Spray Brush", &TFrmMain::PointsButton}};
    auto snapshot = [&] {
        std::vector<uint8_t> s;
        for (int32_t y = 0; y < 120; ++y) {
            const auto* row = static_cast<const uint8_t*>(Img().GetScanLine(y));
            s.insert(s.end(), row, row + 3 * 260);
            for (int32_t x = 0; x < 260; ++x)
                s.push_back(Alpha(x, y));
        }
        return s;
    };
    auto stroke = [&](int32_t Y) {
        Press(40, Y);
        for (const int32_t x : {100, 160, 220})
            Drag(x, Y);
        Release(220, Y);
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Paint(RGB(128, 128, 128), 255);
        W().Proc().ClearUndoAndRedo();
        const std::vector<uint8_t> original = snapshot();
        PaintPage();
        W().BrushSize->SetText("20");
        W().Operation->Select(4);
        ASSERT_EQ(W().Operation->Item(4), "Mul");
        (W().*c.Button)->Click();
        ASSERT_TRUE((W().*c.Button)->Down());
        stroke(50);
        ASSERT_EQ(W().Proc().UndoCount(), 1);
        EXPECT_EQ(W().Undo1->Hint(), std::string("Undo ") + c.Name + " 0");
        EXPECT_EQ(W().Undo2->Hint(), W().Undo1->Hint());
        EXPECT_EQ(W().StatusBar1->PanelText(6), "Undo Count: 1");
        if (c.Button == &TFrmMain::CircleButton) {
            // Mul of red on grey: red 128 x 255 scaled back (127 or 128), green and blue 0 at
            // a stamp's centre.
            EXPECT_NEAR(Px(100, 50).r, 128, 1);
            EXPECT_EQ(Px(100, 50).g, 0);
            EXPECT_EQ(Px(100, 50).b, 0);
            EXPECT_EQ(Px(100, 70), (TRGB{128, 128, 128}));
        }
        const std::vector<uint8_t> painted = snapshot();
        ASSERT_NE(painted, original);
        stroke(90);
        EXPECT_EQ(W().Proc().UndoCount(), 2);
        EXPECT_EQ(W().Undo1->Hint(), std::string("Undo ") + c.Name + " 1");
        W().Undo1Click();
        EXPECT_EQ(snapshot(), painted);
        W().Undo1Click();
        EXPECT_EQ(snapshot(), original);
        EXPECT_EQ(W().View().LayersCount(), 2);
        EXPECT_EQ(Brush().Width(), 20); // the brush is no undo entry
        W().Redo1Click();
        EXPECT_EQ(snapshot(), painted);
        (W().*c.Button)->Click(); // up again for the next brush
    }
}

TEST_F(Brushes, StampsMergeAlphaByMaximum) {
    Paint(clWhite, 0);
    Img().AlphaFillRect(0, 0, 99, 199, 255, false);
    PaintPage();
    W().BrushSize->SetText("10");
    W().Transparency->SetText("180");
    W().RectangleButton->Click();
    Press(100, 100); // half on the opaque part, half on the transparent one
    Release(100, 100);
    EXPECT_EQ(Alpha(97, 100), 255);
    EXPECT_EQ(Alpha(102, 100), 180);
    EXPECT_EQ(Alpha(120, 100), 0);
}

} // namespace paintdraw_tools_test
} // namespace rs
