// The painter's document as a person meets it: opening a file starts a fresh history, New
// has no file (Save asks for a name), every change marks the image modified in the caption,
// and closing, opening or New over a modified image asks Save / Discard / Cancel. Also the
// zoom panel after the zoom tool's clicks and thin lines shown at reductions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "painter_window.h"
#include "painterfiles.h"
#include "painttools.h"
#include "qt_input.h"
#include "stdctrls.h"
#include "syscolors.h"
#include "timers.h"
#include "tool_runner.h"

namespace rs {
namespace painter_document_test {

std::string Bytes(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class PainterDocument : public test::PainterWindow {
  protected:
    void SetUp() override {
        test::PainterWindow::SetUp();
        Start();
        CountPreviews();
    }
    // A picture of W x H in one colour, written by the painter's own library (PNG).
    std::string MakePng(const std::string& Name, int32_t W, int32_t H, TRGB Colour) {
        const std::string path = fFiles.File(Name);
        TRSBitmap b;
        b.Allocate(W, H, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>((Colour.r << 16) | (Colour.g << 8) | Colour.b));
        auto io = TRastrumIO::CreateFromBitmap(&b);
        io->SaveToFile(path, 0);
        EXPECT_FALSE(io->Aborting());
        return path;
    }
    void Open(const std::string& Path) {
        Dlg().AcceptFile(Path);
        W().Open1Click();
    }
    // A pen dot at bitmap point (X, Y) in black, through the canvas's mouse events.
    void PenDot(int32_t X, int32_t Y) {
        TFrmMain& w = W();
        w.PageControl2->SelectPage(w.DrawTab2->PageIndex());
        if (!w.PaintPoint->Down())
            w.PaintPoint->Click();
        w.PaintColor->SetColor(clBlack);
        w.View().SetZoom(100);
        const TPoint p{w.View().XBmp2Scr(X), w.View().YBmp2Scr(Y)};
        w.View().SendMouseDown(TMouseButton::mbLeft, p);
        w.View().SendMouseUp(TMouseButton::mbLeft, p);
    }
    // The last request shown, which must be the Save / Discard / Cancel question.
    void ExpectQuestion(size_t Index) {
        ASSERT_LT(Index, Dlg().Requests().size());
        const TDialogRequest& r = Dlg().Requests()[Index];
        EXPECT_EQ(r.Kind, TDialogKind::dkMessage);
        EXPECT_EQ(r.Buttons,
                  (std::vector<TMsgDlgBtn>{TMsgDlgBtn::mbSave, TMsgDlgBtn::mbDiscard, TMsgDlgBtn::mbCancel}));
        EXPECT_NE(r.Message.find("Save the changes?"), std::string::npos) << r.Message;
    }
};

// Open A, draw, open B (discarding A's change), undo, save: B keeps its own pixels and its
// own size, and nothing of A can be undone into it.
TEST_F(PainterDocument, OpeningAFileStartsAFreshHistory) {
    const std::string a = MakePng("a.png", 60, 40, TRGB{.b = 200, .g = 10, .r = 10});
    const std::string b = MakePng("b.png", 20, 10, TRGB{.b = 10, .g = 200, .r = 10});
    const std::string bBefore = Bytes(b);
    Open(a);
    PenDot(5, 5);
    ASSERT_EQ(W().Proc().UndoCount(), 1);
    EXPECT_EQ(W().Caption(), "*a.png - Rastrum Painter");
    const size_t asked = Dlg().Requests().size();
    Dlg().AnswerMessage(TModalResult::mrNo); // Discard
    Open(b);
    ExpectQuestion(asked);
    EXPECT_EQ(W().Caption(), "b.png - Rastrum Painter");
    EXPECT_EQ(W().Proc().UndoCount(), 0);
    EXPECT_EQ(W().Proc().RedoCount(), 0);
    EXPECT_FALSE(W().Undo2->Enabled());
    EXPECT_EQ(W().StatusBar1->PanelText(6), "Undo Count: 0");
    W().Undo1Click();
    W().Save1Click();
    EXPECT_EQ(Image().Width(), 20);
    EXPECT_EQ(Image().Height(), 10);
    // Saved again from its own pixels: the same picture (the file was not modified).
    TRSBitmap back;
    auto io = TRastrumIO::CreateFromBitmap(&back);
    ASSERT_TRUE(io->LoadFromFile(b, 0));
    EXPECT_EQ(back.Width(), 20);
    EXPECT_EQ(back.GetPixels(0, 0), (TRGB{.b = 10, .g = 200, .r = 10}));
    (void)bBefore;
}

// New forgets the file: Save then asks for a name, and Cancel writes nothing anywhere.
TEST_F(PainterDocument, NewHasNoFileAndSaveAsksForAName) {
    const std::string big = MakePng("big.png", 50, 30, TRGB{.b = 1, .g = 2, .r = 3});
    const std::string before = Bytes(big);
    const auto time = std::filesystem::last_write_time(big);
    Open(big);
    EXPECT_EQ(W().DocumentFile(), big);
    W().New1Click();
    EXPECT_EQ(W().DocumentFile(), "");
    EXPECT_EQ(W().Caption(), "Rastrum Painter");
    EXPECT_EQ(W().StatusBar1->PanelText(1), "");
    const size_t asked = Dlg().Requests().size();
    W().Save1Click(); // the queue is empty: the Save As dialog is cancelled
    ASSERT_EQ(Dlg().Requests().size(), asked + 1);
    const TDialogRequest& r = Dlg().Requests()[asked];
    EXPECT_EQ(r.Kind, TDialogKind::dkSave);
    EXPECT_EQ(r.FileName, "");
    EXPECT_EQ(r.InitialDir + "/", PathFolder(big)); // where the last file was
    EXPECT_EQ(Bytes(big), before);
    EXPECT_EQ(std::filesystem::last_write_time(big), time);
    // Named now: the new image goes to its own file.
    Dlg().AcceptFile(fFiles.File("new.png"));
    W().Save1Click();
    EXPECT_TRUE(std::filesystem::exists(fFiles.File("new.png")));
    EXPECT_EQ(W().Caption(), "new.png - Rastrum Painter");
    EXPECT_EQ(Bytes(big), before);
}

// Every change marks the document; open, New and a successful save clear the mark. The
// question before closing: Cancel keeps the window, Discard lets it go, Save writes the
// file first (and a save that does not happen keeps the window).
TEST_F(PainterDocument, ModifiedImageAsksSaveDiscardOrCancel) {
    const std::string file = MakePng("photo.png", 40, 30, TRGB{.b = 255, .g = 255, .r = 255});
    const std::string before = Bytes(file);
    Open(file);
    EXPECT_FALSE(W().Modified());
    EXPECT_TRUE(W().CloseQuery()); // nothing to ask
    PenDot(3, 3);
    EXPECT_TRUE(W().Modified());
    EXPECT_EQ(W().Caption(), "*photo.png - Rastrum Painter");

    size_t asked = Dlg().Requests().size();
    Dlg().AnswerMessage(TModalResult::mrCancel);
    EXPECT_FALSE(W().CloseQuery());
    ExpectQuestion(asked);
    Dlg().AnswerMessage(TModalResult::mrNo);
    EXPECT_TRUE(W().CloseQuery());
    EXPECT_EQ(Bytes(file), before);

    // Save chosen, but its Save As (the file is gone) cancelled: the window stays.
    std::filesystem::rename(file, fFiles.File("moved.png"));
    Dlg().AnswerMessage(TModalResult::mrYes);
    Dlg().Cancel();
    EXPECT_FALSE(W().CloseQuery());
    std::filesystem::rename(fFiles.File("moved.png"), file);

    asked = Dlg().Requests().size();
    Dlg().AnswerMessage(TModalResult::mrYes);
    EXPECT_TRUE(W().CloseQuery());
    ExpectQuestion(asked);
    EXPECT_NE(Bytes(file), before);
    EXPECT_FALSE(W().Modified());
    EXPECT_EQ(W().Caption(), "photo.png - Rastrum Painter");
    TRSBitmap back;
    auto io = TRastrumIO::CreateFromBitmap(&back);
    ASSERT_TRUE(io->LoadFromFile(file, 0));
    EXPECT_EQ(back.GetPixels(3, 3), (TRGB{}));
    EXPECT_EQ(back.GetPixels(4, 3), (TRGB{.b = 255, .g = 255, .r = 255}));

    // New and Open over a modified image ask too; Cancel changes nothing.
    PenDot(5, 5);
    asked = Dlg().Requests().size();
    Dlg().AnswerMessage(TModalResult::mrCancel);
    W().New1Click();
    ExpectQuestion(asked);
    EXPECT_EQ(Image().Width(), 40);
    EXPECT_TRUE(W().Modified());
    Dlg().AnswerMessage(TModalResult::mrCancel);
    W().Open1Click();
    EXPECT_EQ(Dlg().Requests().size(), asked + 2); // no open dialog after Cancel
    // Undo is a change too; a colour made transparent from the panel as well.
    Dlg().AnswerMessage(TModalResult::mrNo);
    W().New1Click();
    EXPECT_FALSE(W().Modified());
    W().TransparentColor->SetColor(clRed);
    Dlg().AcceptColor(clRed);
    W().TransparentColorClick();
    EXPECT_TRUE(W().Modified());
    // The Delete key over a selection (pressed as a person would) also; closing then asks.
    Dlg().AnswerMessage(TModalResult::mrNo);
    W().New1Click();
    ASSERT_FALSE(W().Modified());
    ASSERT_TRUE(W().PressKey("Ctrl+A"));
    ASSERT_TRUE(W().PressKey("Del"));
    EXPECT_TRUE(W().Modified());
    EXPECT_EQ(W().Caption(), "*Rastrum Painter");
    asked = Dlg().Requests().size();
    Dlg().AnswerMessage(TModalResult::mrCancel);
    EXPECT_FALSE(W().CloseQuery());
    ExpectQuestion(asked);
}

// The window's close button asks the same question: Cancel keeps the window shown,
// Discard lets it close.
TEST_F(PainterDocument, TheCloseButtonAsksToo) {
    W().SetBounds(0, 0, 800, 600);
    W().Show();
    PenDot(2, 2);
    ASSERT_EQ(W().Caption(), "*Rastrum Painter");
    const size_t asked = Dlg().Requests().size();
    Dlg().AnswerMessage(TModalResult::mrCancel);
    EXPECT_FALSE(test::QtCloseWindow("*Rastrum Painter"));
    ExpectQuestion(asked);
    EXPECT_TRUE(W().Visible());
    Dlg().AnswerMessage(TModalResult::mrNo);
    EXPECT_TRUE(test::QtCloseWindow("*Rastrum Painter"));
    EXPECT_FALSE(W().Visible());
    // A window that is not modified closes without a question.
    W().Show();
    Dlg().AnswerMessage(TModalResult::mrNo);
    W().New1Click();
    const size_t before = Dlg().Requests().size();
    EXPECT_TRUE(test::QtCloseWindow("Rastrum Painter"));
    EXPECT_EQ(Dlg().Requests().size(), before);
}

// Minimising the window (the window system then hides it for a while) leaves the program
// running; only closing the window ends it.
TEST_F(PainterDocument, MinimisingTheWindowKeepsTheProgramRunning) {
    W().SetBounds(0, 0, 800, 600);
    bool minimised = false, ranOn = false;
    TTimer minimise, close, stop;
    minimise.SetInterval(20);
    close.SetEnabled(false);
    close.SetInterval(200);
    minimise.OnTimer = [&](TObject*) {
        minimise.SetEnabled(false);
        minimised = test::QtMinimizeWindow("Rastrum Painter");
        close.SetEnabled(true);
    };
    close.OnTimer = [&](TObject*) {
        close.SetEnabled(false);
        ranOn = true;
        W().Close();
    };
    stop.SetInterval(10000); // should the window never close, the loop still ends
    stop.OnTimer = [&](TObject*) {
        stop.SetEnabled(false);
        W().Hide();
    };
    RunApplication(W(), "Rastrum Painter");
    Application().SetMainForm(nullptr);
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(ranOn) << "the program ended when its window was minimised";
    EXPECT_FALSE(W().Visible());
}

// A name whose format is read but not written is refused with a message naming the format;
// the document keeps its file.
TEST_F(PainterDocument, SaveAsOffersOnlyWritableFormatsAndRefusesReadOnlyOnes) {
    const std::string file = MakePng("keep.png", 8, 8, TRGB{.b = 9, .g = 9, .r = 9});
    Open(file);
    Dlg().AcceptFile(fFiles.File("out.webp"));
    W().SaveAsClick();
    const TDialogRequest& save = Dlg().Requests()[Dlg().Requests().size() - 2];
    EXPECT_EQ(save.Kind, TDialogKind::dkSave);
    for (const char* never : {"*.pdf", "*.ps", "*.eps", "*.webp", "*.heic"})
        EXPECT_EQ(save.Filter.find(never), std::string::npos) << never << "\n" << save.Filter;
    for (const char* offered : {"*.png", "*.jpg", "*.tif", "*.bmp", "*.gif", "*.ppm"})
        EXPECT_NE(save.Filter.find(offered), std::string::npos) << offered;
    const TDialogRequest& message = Dlg().Requests().back();
    EXPECT_EQ(message.Kind, TDialogKind::dkMessage);
    EXPECT_NE(message.Message.find("WebP format cannot be written"), std::string::npos) << message.Message;
    EXPECT_FALSE(std::filesystem::exists(fFiles.File("out.webp")));
    EXPECT_EQ(W().DocumentFile(), file);
    EXPECT_EQ(W().Caption(), "keep.png - Rastrum Painter");
}

// The zoom tool: four clicks in, four out; after each the zoom panel and the zoom bar show
// the view's zoom (the view zooms after the mouse-up event the painter handles).
TEST_F(PainterDocument, ZoomPanelFollowsEveryClickOfTheZoomTool) {
    W().SetBounds(0, 0, 800, 600);
    W().Show();
    W().View().SetZoom(100);
    W().SelectZoom1->Click();
    const TPoint p{W().View().ClientWidth() / 2, W().View().ClientHeight() / 2};
    std::string seen;
    for (int32_t i = 0; i < 8; ++i) {
        const TMouseButton b = i < 4 ? TMouseButton::mbLeft : TMouseButton::mbRight;
        W().View().SendMouseDown(b, p);
        W().View().SendMouseUp(b, p);
        char expect[64];
        std::snprintf(expect, sizeof expect, "Zoom: %.1f%%", W().View().Zoom());
        EXPECT_EQ(W().StatusBar1->PanelText(5), expect) << "click " << i;
        EXPECT_EQ(W().ScrollBar1->Position(), static_cast<int32_t>(W().View().Zoom() + 0.5)) << "click " << i;
        seen += std::string(expect + 6) + " ";
    }
    EXPECT_GT(W().View().Zoom(), 99.9);
    EXPECT_LT(W().View().Zoom(), 100.1);
    std::printf("zoom panel after each click: %s\n", seen.c_str());
}

// A 1-pixel black line on white stays visible on the screen at every zoom down to 25 %:
// the darkest screen pixel of the column (and row) it falls on is clearly darker than white.
TEST_F(PainterDocument, ThinLinesStayVisibleWhenZoomedOut) {
    W().SetBounds(0, 0, 800, 600);
    W().Show();
    W().NewWidth1->SetText("400");
    W().NewHeight1->SetText("300");
    W().BackGroundColor->SetColor(clWhite);
    W().New1Click();
    TRSBitmap& img = Image();
    for (int32_t y = 0; y < 300; ++y)
        img.SetPixels(201, y, TRGB{});
    for (int32_t x = 0; x < 400; ++x)
        img.SetPixels(x, 133, TRGB{});
    W().View().Update();
    std::string table;
    for (const double zoom : {100.0, 90.0, 75.0, 66.7, 50.0, 40.0, 33.3, 32.7, 30.0, 25.0}) {
        SCOPED_TRACE(zoom);
        W().View().SetZoom(zoom);
        TRSBitmap shot;
        shot.Allocate(W().View().ClientWidth(), W().View().ClientHeight(), TRSPixelFormat::rs24RGB);
        W().View().PaintToEx(shot, nullptr, true, false);
        const int32_t sx = W().View().XBmp2Scr(201), sy = W().View().YBmp2Scr(133);
        int32_t darkestColumn = 255, darkestRow = 255;
        for (int32_t dx = -1; dx <= 1; ++dx)
            if (sx + dx >= 0 && sx + dx < shot.Width())
                darkestColumn =
                    std::min<int32_t>(darkestColumn, shot.GetPixels(sx + dx, W().View().YBmp2Scr(50)).g);
        for (int32_t dy = -1; dy <= 1; ++dy)
            if (sy + dy >= 0 && sy + dy < shot.Height())
                darkestRow =
                    std::min<int32_t>(darkestRow, shot.GetPixels(W().View().XBmp2Scr(50), sy + dy).g);
        // Averaged over the n image pixels a screen pixel covers, the line is at most 1/n
        // black: 191 at 25 %, clearly off the white (picking one pixel in n gave 255).
        EXPECT_LT(darkestColumn, 230);
        EXPECT_LT(darkestRow, 230);
        table += std::to_string(zoom).substr(0, 5) + "%: " + std::to_string(darkestColumn) + "/" +
                 std::to_string(darkestRow) + "  ";
    }
    std::printf("darkest screen pixel of the line (column/row): %s\n", table.c_str());
}

} // namespace painter_document_test
} // namespace rs
