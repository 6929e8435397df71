// The painter's controls as a user meets them: which edit commands are enabled, what the tool
// buttons do when clicked again, and which mouse strokes leave a step in the history. Driven
// through the canvas's mouse events and the buttons' clicks, as a user's input goes.
#include <gtest/gtest.h>

#include <fstream>

#include "clipboard.h"
#include "painter_window.h"
#include "qtapp.h"
#include "required_tool.h"
#include "stdctrls.h"
#include "syscolors.h"
#include "tool_runner.h"

namespace rs {
namespace painter_controls_test {

class PainterControls : public test::PainterWindow {
  protected:
    void SetUp() override {
        test::PainterWindow::SetUp();
        EmptyClipboard();
        Start();
        W().View().SetZoom(100);
        Quarters();
        W().UpdateStatusBar();
    }
    // What another program does when it takes the clipboard and leaves it empty.
    static void EmptyClipboard() {
        TClipboard& c = Clipboard();
        ASSERT_TRUE(c.Open());
        c.Clear();
        c.Close();
    }
    // The painter looks at the clipboard again when it has changed (a timer): events for a while.
    static void Wait() { ProcessGuiEvents(600); }
    TPoint At(int32_t X, int32_t Y) { return TPoint{W().View().XBmp2Scr(X), W().View().YBmp2Scr(Y)}; }
    // A left-button drag in bitmap pixels, in a few moves.
    void Stroke(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
        W().View().SendMouseDown(TMouseButton::mbLeft, At(X0, Y0));
        for (int32_t i = 1; i <= 4; ++i)
            W().View().SendMouseMove(At(X0 + (X1 - X0) * i / 4, Y0 + (Y1 - Y0) * i / 4),
                                     {TShiftStateItem::ssLeft});
        W().View().SendMouseUp(TMouseButton::mbLeft, At(X1, Y1));
    }
    void ShowRibbonPage(TTabSheet* Page) { W().PageControl2->SelectPage(Page->PageIndex()); }
    TRSBitmap& Img() { return *W().View().LayerBitmap(0); }
    // The picture's pixels and alpha, to tell that a stroke changed nothing.
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> v;
        for (int32_t y = 0; y < Img().Height(); y += 7)
            for (int32_t x = 0; x < Img().Width(); x += 3) {
                const TRGB p = Img().GetPixels(x, y);
                v.push_back(p.r | (p.g << 8) | (p.b << 16) | (uint32_t{Img().GetAlpha(x, y)} << 24));
            }
        return v;
    }
};

// Crop and Save Selection need a selection, Paste a picture on the clipboard: each button is
// enabled exactly while its command can act, following the mouse's selection, the commands
// that remove it, and the clipboard as any program changes it.
TEST_F(PainterControls, EditButtonsAreEnabledWhileTheirCommandCanAct) {
    auto expectEnabled = [this](bool Crop, bool SaveSelection, bool Paste) {
        EXPECT_EQ(W().Crop1->Enabled(), Crop);
        EXPECT_EQ(W().SaveSelection1->Enabled(), SaveSelection);
        EXPECT_EQ(W().Paste1->Enabled(), Paste);
    };
    {
        SCOPED_TRACE("at start: no selection, an empty clipboard");
        expectEnabled(false, false, false);
    }
    {
        SCOPED_TRACE("a rectangle dragged in the Select page's rectangle mode");
        ShowRibbonPage(W().SelectTab2);
        W().SelectRectangle1->Click();
        Stroke(20, 20, 120, 90);
        ASSERT_TRUE(W().View().Selected());
        expectEnabled(true, true, false);
    }
    {
        SCOPED_TRACE("copied: Paste has a picture");
        W().Copy1Click();
        expectEnabled(true, true, true);
    }
    {
        SCOPED_TRACE("Select None removes the selection");
        W().SelectNone1->Click();
        ASSERT_FALSE(W().View().Selected());
        expectEnabled(false, false, true);
    }
    {
        SCOPED_TRACE("Ctrl+A selects everything");
        ASSERT_TRUE(W().PressKey("Ctrl+A"));
        expectEnabled(true, true, true);
    }
    {
        SCOPED_TRACE("Crop removes the selection");
        W().Crop1Click();
        expectEnabled(false, false, true);
    }
    {
        SCOPED_TRACE("another program empties the clipboard");
        EmptyClipboard();
        Wait();
        expectEnabled(false, false, false);
    }
    {
        SCOPED_TRACE("the painter copies the whole picture");
        W().Copy1Click();
        Wait();
        expectEnabled(false, false, true);
    }
}

// With no brush down, a drag on the Paint page paints nothing: it leaves no step in the
// history and the picture unchanged (no "*", nothing to ask at close).
TEST_F(PainterControls, AStrokeWithoutABrushLeavesNoStep) {
    ShowRibbonPage(W().PaintTab2);
    for (TToolButton* b : {W().RectangleButton, W().CircleButton, W().PointsButton})
        ASSERT_FALSE(b->Down());
    const std::vector<uint32_t> before = Pixels();
    const int32_t undo = W().Proc().UndoCount();
    Stroke(100, 100, 200, 150);
    EXPECT_EQ(W().Proc().UndoCount(), undo);
    EXPECT_FALSE(W().Modified());
    EXPECT_EQ(Pixels(), before);
    // With the circle brush (blue, on the red quarter) the same stroke is one step.
    W().BrushColor->SetColor(clBlue);
    W().CircleButton->Click();
    ASSERT_TRUE(W().CircleButton->Down());
    Stroke(100, 100, 200, 150);
    EXPECT_EQ(W().Proc().UndoCount(), undo + 1);
    EXPECT_TRUE(W().Modified());
    EXPECT_NE(Pixels(), before);
}

// A drawing tool put down takes the mouse from the Select page's mode: a drag that starts
// inside the selection draws the rectangle and leaves the selection where it was. The
// Rectangle tool stays down when a selection mode is chosen; each then acts on its own page.
// Clicked again, the pressed tool goes up (the Draw page's buttons may all be up) and the next
// drag does nothing: no pixel, no selection, no step.
TEST_F(PainterControls, TheToolOfThePageShownTakesTheMouse) {
    const TRSMouseInteract select{TRSMouseInteractItems::miSelect};
    W().PaintColor->SetColor(clBlack);
    ShowRibbonPage(W().SelectTab2);
    W().SelectRectangle1->Click();
    Stroke(20, 20, 120, 90);
    ASSERT_TRUE(W().View().Selected());
    const TRSRectangle selection = W().View().SelectedRect();
    const int32_t undo = W().Proc().UndoCount();
    {
        SCOPED_TRACE("the Rectangle tool put down");
        ShowRibbonPage(W().DrawTab2);
        W().PaintRectangle->Click();
        ASSERT_TRUE(W().PaintRectangle->Down());
        EXPECT_TRUE(W().SelectNone1->Down());
        EXPECT_TRUE(W().View().MouseInteractGeneral().Empty());
        Stroke(50, 50, 150, 130);
        EXPECT_EQ(W().View().SelectedRect(), selection);
        EXPECT_EQ(Img().GetPixels(100, 50), (TRGB{0, 0, 0})); // the rectangle's top edge
        EXPECT_EQ(W().Proc().UndoCount(), undo + 1);
    }
    {
        SCOPED_TRACE("a selection mode chosen again: Rectangle stays down and draws on its page");
        ShowRibbonPage(W().SelectTab2);
        W().SelectRectangle1->Click();
        EXPECT_EQ(W().View().MouseInteractGeneral(), select);
        ShowRibbonPage(W().DrawTab2);
        ASSERT_TRUE(W().PaintRectangle->Down());
        EXPECT_TRUE(W().View().MouseInteractGeneral().Empty());
        Stroke(60, 40, 160, 140);
        EXPECT_EQ(W().View().SelectedRect(), selection);
        EXPECT_EQ(W().Proc().UndoCount(), undo + 2);
        ShowRibbonPage(W().SelectTab2);
        EXPECT_EQ(W().View().MouseInteractGeneral(), select);
    }
    {
        SCOPED_TRACE("the pen put down, then clicked again");
        ShowRibbonPage(W().DrawTab2);
        W().PaintPoint->Click();
        ASSERT_TRUE(W().PaintPoint->Down());
        W().PaintPoint->Click();
        ASSERT_FALSE(W().PaintPoint->Down());
        for (TToolButton* b : {W().PaintLine, W().PaintRectangle, W().PaintEllipse, W().Erase1, W().Fill1,
                               W().PickColor1, W().PickTransparent1})
            ASSERT_FALSE(b->Down());
        EXPECT_TRUE(W().View().MouseInteractGeneral().Empty());
        W().View().Deselect();
        W().SetModified(false);
        const std::vector<uint32_t> before = Pixels();
        Stroke(200, 200, 300, 260);
        EXPECT_FALSE(W().View().Selected());
        EXPECT_EQ(Pixels(), before);
        EXPECT_EQ(W().Proc().UndoCount(), undo + 2);
        EXPECT_FALSE(W().Modified());
    }
}

// What opening says: nothing about a JPEG named ".png", which opens whole through its content;
// an empty file is called empty, not damaged data of the format its extension names.
TEST_F(PainterControls, OpeningSaysWhatIsWrongAndNothingElse) {
    RS_REQUIRE_TOOLS("convert");
    const std::string jpeg = fFiles.File("photo.png"), empty = fFiles.File("empty.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "64x48", "gradient:red-blue", "JPEG:" + jpeg}), 0);
    std::ofstream(empty).close();
    const size_t before = Dlg().Requests().size();
    ASSERT_TRUE(W().LoadImageFile(jpeg));
    EXPECT_EQ(Img().Width(), 64);
    EXPECT_EQ(Dlg().Requests().size(), before);
    EXPECT_FALSE(W().LoadImageFile(empty));
    ASSERT_EQ(Dlg().Requests().size(), before + 1);
    EXPECT_EQ(Dlg().Requests().back().Message, "Cannot open the image \"" + empty + "\": the file is empty.");
}

// New offers the new picture's own colour in the Transparent Color panel, not the colour of
// the file opened before.
TEST_F(PainterControls, NewOffersItsOwnTransparentColour) {
    RS_REQUIRE_TOOLS("convert");
    const std::string file = fFiles.File("green.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "32x24", "xc:#208040", file}), 0);
    ASSERT_TRUE(W().LoadImageFile(file));
    EXPECT_EQ(W().TransparentColor->Color(), RGB(0x20, 0x80, 0x40));
    W().BackGroundColor->SetColor(RGB(200, 100, 50));
    W().New1Click();
    EXPECT_EQ(W().TransparentColor->Color(), RGB(200, 100, 50));
}

} // namespace painter_controls_test
} // namespace rs
