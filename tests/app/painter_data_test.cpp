// What the painter keeps of a person's pictures: every page of a file of pages saved again,
// the question before a save over a file that holds more depth than the picture read from it,
// no selection carried from one file into the next, the unmodified state found again by undo,
// and the status bar's depth as the save writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frmrotate.h"
#include "painter_window.h"
#include "painterfiles.h"
#include "required_tool.h"
#include "rsformats.h"
#include "rsframecopy.h"
#include "stdctrls.h"
#include "tool_runner.h"

namespace rs {
namespace painter_data_test {

std::string Bytes(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class PainterData : public test::PainterWindow {
  protected:
    void SetUp() override {
        test::PainterWindow::SetUp();
        Start();
        CountPreviews();
    }
    // A copy of a file of the test data in the test's folder.
    std::string Copy(const std::string& DataFile, const std::string& Name) {
        const std::string to = fFiles.File(Name);
        std::filesystem::copy_file(std::string(RS_TEST_DATA) + "/" + DataFile, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    void Open(const std::string& Path) {
        Dlg().AcceptFile(Path);
        W().Open1Click();
        ASSERT_EQ(W().DocumentFile(), Path);
    }
    // Page Index of File as the library reads it: size and every pixel, RGB.
    std::string Page(const std::string& File, int32_t Index) {
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        io->Params().SetImageIndex(Index);
        EXPECT_TRUE(io->LoadFromFile(File, 0)) << File << " page " << Index;
        std::string s = std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + ":";
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                const TRGB c = b.GetPixels(x, y);
                s += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
            }
        return s;
    }
    // The number of pages ImageMagick finds in File.
    int32_t IdentifyPages(const std::string& File) {
        std::string out;
        EXPECT_EQ(test::RunToolCapture({"identify", File}, out), 0) << out;
        int32_t n = 0;
        for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at)
            ++n;
        return n;
    }
    // The message requests shown since Index whose title is Title.
    size_t Questions(size_t From, const std::string& Title) {
        size_t n = 0;
        for (size_t i = From; i < Dlg().Requests().size(); ++i)
            n += Dlg().Requests()[i].Kind == TDialogKind::dkMessage && Dlg().Requests()[i].Title == Title;
        return n;
    }
};

// Save and Save As of a 3-page TIFF and a 3-frame GIF keep all three: the pages not shown as
// the file held them, the page shown as the view holds it (flipped here). ImageMagick counts
// the pages; the library reads each back.
TEST_F(PainterData, SavingAFileOfPagesKeepsEveryPage) {
    RS_REQUIRE_TOOLS("identify");
    struct Case {
        const char* Data;
        const char* Name;
    };
    for (const Case c :
         {Case{"tiff/im_multipage_3.tif", "pages.tif"}, Case{"gif/im_anim_disposal.gif", "anim.gif"}}) {
        SCOPED_TRACE(c.Name);
        const std::string file = Copy(c.Data, c.Name);
        const std::string other = fFiles.File(std::string("copy-") + c.Name);
        ASSERT_EQ(IdentifyPages(file), 3);
        const std::string before[3] = {Page(file, 0), Page(file, 1), Page(file, 2)};
        Open(file);
        // Ctrl+S without an edit.
        ASSERT_TRUE(W().PressKey("Ctrl+S"));
        EXPECT_EQ(IdentifyPages(file), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Page(file, i), before[i]) << "page " << i;
        // An edit of the page shown, then Save As into a new file of the format.
        Image().Flip(TFlipDir::fdHorizontal);
        Image().Flip(TFlipDir::fdVertical);
        Dlg().AcceptFile(other);
        W().SaveAsClick();
        ASSERT_EQ(W().DocumentFile(), other);
        EXPECT_EQ(IdentifyPages(other), 3);
        EXPECT_NE(Page(other, 0), before[0]);
        EXPECT_EQ(Page(other, 1), before[1]);
        EXPECT_EQ(Page(other, 2), before[2]);
        EXPECT_EQ(FileFrameCount(other, RegistryFileTypeOfExtension(LowerExtension(other))), 3);
    }
}

// Into a format of single images the other pages would be dropped: the user is asked, Cancel
// writes nothing, Save writes the page shown.
TEST_F(PainterData, DroppingPagesIsAskedFirst) {
    const std::string file = Copy("tiff/im_multipage_3.tif", "pages.tif");
    const std::string png = fFiles.File("one.png");
    Open(file);
    size_t from = Dlg().Requests().size();
    Dlg().AcceptFile(png);
    Dlg().AnswerMessage(TModalResult::mrCancel);
    W().SaveAsClick();
    ASSERT_EQ(Questions(from, "Pages Not Saved"), 1u);
    const TDialogRequest& q = Dlg().Requests().back();
    EXPECT_NE(q.Message.find("\"pages.tif\" has 3 pages"), std::string::npos) << q.Message;
    EXPECT_EQ(q.Buttons.front(), TMsgDlgBtn::mbCancel); // the default keeps the pages
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_EQ(W().DocumentFile(), file);
    from = Dlg().Requests().size();
    Dlg().AcceptFile(png);
    Dlg().AnswerMessage(TModalResult::mrYes);
    W().SaveAsClick();
    EXPECT_EQ(Questions(from, "Pages Not Saved"), 1u);
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_EQ(W().DocumentFile(), png);
    // The document is one page now: saving it again asks nothing.
    from = Dlg().Requests().size();
    ASSERT_TRUE(W().PressKey("Ctrl+S"));
    EXPECT_EQ(Dlg().Requests().size(), from);
}

// A 16-bit PNG (RGB and RGBA) is held at 8 bits a sample: Ctrl+S over it asks first and says
// what is lost; Cancel leaves the file as it was, a Save As into another file asks nothing,
// and an 8-bit file is saved without a question.
TEST_F(PainterData, SavingOverADeeperFileAsksFirst) {
    struct Case {
        const char* Data;
        bool Asks;
    };
    for (const Case c : {Case{"png/pngsuite/basn2c16.png", true}, Case{"png/pngsuite/basn6a16.png", true},
                         Case{"png/pngsuite/basn2c08.png", false}}) {
        SCOPED_TRACE(c.Data);
        const std::string file = Copy(c.Data, "deep.png");
        const std::string bytes = Bytes(file);
        Open(file);
        size_t from = Dlg().Requests().size();
        if (c.Asks)
            Dlg().AnswerMessage(TModalResult::mrCancel);
        ASSERT_TRUE(W().PressKey("Ctrl+S"));
        ASSERT_EQ(Questions(from, "Less Depth"), c.Asks ? 1u : 0u);
        if (!c.Asks)
            continue;
        const std::string& m = Dlg().Requests().back().Message;
        EXPECT_NE(m.find("\"deep.png\" holds 16 bits per sample; the picture was opened with 8"),
                  std::string::npos)
            << m;
        EXPECT_EQ(Bytes(file), bytes);
        // Another file: nothing of the original is overwritten.
        from = Dlg().Requests().size();
        Dlg().AcceptFile(fFiles.File("eight.png"));
        W().SaveAsClick();
        EXPECT_EQ(Questions(from, "Less Depth"), 0u);
        EXPECT_EQ(Bytes(file), bytes);
        // Back onto the original: asked again; Save writes it.
        from = Dlg().Requests().size();
        Dlg().AcceptFile(file);
        Dlg().AnswerMessage(TModalResult::mrYes);
        W().SaveAsClick();
        EXPECT_EQ(Questions(from, "Less Depth"), 1u);
        EXPECT_NE(Bytes(file), bytes);
        // Now the file holds the picture's depth.
        from = Dlg().Requests().size();
        ASSERT_TRUE(W().PressKey("Ctrl+S"));
        EXPECT_EQ(Questions(from, "Less Depth"), 0u);
    }
}

// A rectangle selected on one picture is gone when the next one opens: Crop then cuts nothing
// and says why.
TEST_F(PainterData, OpeningAFileClearsTheSelection) {
    const std::string a = Copy("png/pngsuite/basn2c08.png", "a.png");
    const std::string b = Copy("tiff/im_multipage_3.tif", "b.tif");
    Open(a);
    W().SelectRectangle1Click();
    W().SelectAllKey();
    ASSERT_TRUE(W().View().Selected());
    Open(b);
    EXPECT_FALSE(W().View().Selected());
    const int32_t width = Image().Width(), height = Image().Height();
    const size_t from = Dlg().Requests().size();
    W().Crop1Click();
    EXPECT_EQ(Image().Width(), width);
    EXPECT_EQ(Image().Height(), height);
    EXPECT_FALSE(W().Modified());
    EXPECT_LE(Dlg().Requests().size(), from + 1);
}

// Undo back to where the file was opened or last saved leaves the image unmodified: no "*",
// and closing asks nothing. A change made after undoing past the saved state loses it.
TEST_F(PainterData, UndoingBackToTheSavedStateIsUnmodified) {
    const std::string file = Copy("png/pngsuite/basn2c08.png", "photo.png");
    Open(file);
    const std::string clean = "photo.png - Rastrum Painter";
    W().ConvertTo8Bit1Click();
    EXPECT_TRUE(W().Modified());
    EXPECT_EQ(W().Caption(), "*" + clean);
    W().Undo1Click();
    EXPECT_FALSE(W().Modified());
    EXPECT_EQ(W().Caption(), clean);
    size_t from = Dlg().Requests().size();
    EXPECT_TRUE(W().QuerySaveChanges());
    EXPECT_EQ(Dlg().Requests().size(), from);
    W().Redo1Click();
    EXPECT_TRUE(W().Modified());
    // Saved after two steps: that state is the unmodified one now.
    W().ConvertTo4Bit1Click();
    ASSERT_TRUE(W().PressKey("Ctrl+S"));
    EXPECT_FALSE(W().Modified());
    W().Undo1Click();
    EXPECT_TRUE(W().Modified());
    W().Redo1Click();
    EXPECT_FALSE(W().Modified());
    EXPECT_EQ(W().Caption(), clean);
    // Undo, then a new change: the saved state is out of reach, whatever is undone.
    W().Undo1Click();
    W().ConvertTo24Bit1Click();
    EXPECT_TRUE(W().Modified());
    W().Undo1Click();
    EXPECT_TRUE(W().Modified());
    // With no undo images kept, a change cannot be undone back to clean.
    Dlg().AnswerMessage(TModalResult::mrNo); // Discard
    Open(file);
    W().UndoLimit1->SetText("0");
    W().ConvertTo8Bit1Click();
    EXPECT_TRUE(W().Modified());
    from = Dlg().Requests().size();
    Dlg().AnswerMessage(TModalResult::mrCancel);
    EXPECT_FALSE(W().QuerySaveChanges());
    EXPECT_EQ(Dlg().Requests().size(), from + 1);
}

// Rotating by 30 degrees leaves transparent corners, which a PNG keeps as a fourth sample:
// the status bar says 32 bit, as the saved file holds; a JPEG document keeps saying 24.
TEST_F(PainterData, TheStatusBarShowsTheDepthSaveWrites) {
    struct Case {
        const char* Name;
        int32_t Bits;
    };
    for (const Case c : {Case{"rotated.png", 32}, Case{"rotated.jpg", 24}}) {
        SCOPED_TRACE(c.Name);
        const std::string file = fFiles.File(c.Name);
        W().New1Click();
        Dlg().AcceptFile(file);
        W().SaveAsClick();
        ASSERT_EQ(W().DocumentFile(), file);
        EXPECT_EQ(W().StatusBar1->PanelText(3), "24 bit");
        // A picture with an alpha channel, all opaque (as one read with it has): three colour
        // samples in the parameters, and the save writes three while nothing is transparent.
        Image().AlphaChannel();
        W().UpdateStatusBar();
        EXPECT_EQ(W().StatusBar1->PanelText(3), "24 bit");
        Dlg().AnswerForm([](TCustomForm& F) {
            auto* r = dynamic_cast<TfrmRotate*>(&F);
            ASSERT_NE(r, nullptr);
            r->Edit1->SetText("30");
            F.SetModalResult(TModalResult::mrOk);
        });
        W().Rotate1Click();
        ASSERT_GT(Image().Width(), 640);
        EXPECT_EQ(W().StatusBar1->PanelText(3), std::to_string(c.Bits) + " bit");
        ASSERT_TRUE(W().PressKey("Ctrl+S"));
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        ASSERT_TRUE(io->LoadFromFile(file, 0));
        EXPECT_EQ(io->Params().SamplesPerPixel() * io->Params().BitsPerSample(), c.Bits);
    }
}

} // namespace painter_data_test
} // namespace rs
