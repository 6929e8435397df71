// The painter's edit commands (undo, redo, cut, copy, paste, crop, the selection modes),
// resize and resample, rotate, flip and the bit depths, through their handlers with the
// dialogs answered by script. Sizes and pixels of the saved files are read by ImageMagick.
#include <gtest/gtest.h>

#include "frmpaste.h"
#include "frmresize.h"
#include "frmrotate.h"
#include "painter_window.h"
#include "painttools.h"
#include "radiogroup.h"
#include "required_tool.h"
#include "stdctrls.h"
#include "syscolors.h"
#include "tool_runner.h"

namespace rs {
namespace paintdraw_edit_test {

// Drives the painter's edit handlers directly and checks their effect on layer 0, the undo history
// and the window's captions. SetUp starts the painter with an undo limit and a zoom of 100, and
// most tests then call Quarters for a 640 x 480 picture of four coloured quarters. A modal dialog
// needs its answer queued with AnswerForm before the handler that opens it is called. Some results
// are checked in memory through Img, others are written with SavePng and read back by ImageMagick,
// so the saved file is tested as well.
class EditCommands : public test::PainterWindow {
  protected:
    void SetUp() override {
        test::PainterWindow::SetUp();
        Start();
        // Nearly every test counts undo entries or reads their captions, so recording must be on;
        // a limit of 0 records nothing, as the last test shows.
        W().Proc().SetUndoLimit(25);
        W().View().SetZoom(100); // selections in bitmap pixels without rounding
    }
    TRSBitmap& Img() { return *W().View().LayerBitmap(0); }
    // Answers the next modal form with Action, then presses OK (or Cancel).
    template <class Form, class F> void AnswerForm(F Action, bool Ok = true) {
        // The lambda runs only later, when a handler opens the form, so Action and Ok are captured
        // by value. A form of the wrong class fails the ASSERT, which leaves just this lambda,
        // before Action or the modal result is reached.
        Dlg().AnswerForm([Action, Ok](TCustomForm& F0) {
            auto* f = dynamic_cast<Form*>(&F0);
            ASSERT_NE(f, nullptr);
            Action(*f);
            F0.SetModalResult(Ok ? TModalResult::mrOk : TModalResult::mrCancel);
        });
    }
    std::string SavePng(const std::string& Name) {
        const std::string f = fFiles.File(Name);
        W().IO().SaveToFile(f, 8);
        return f;
    }
    // Uses EXPECT because ASSERT cannot return from a function with a result. After a failed run
    // the caller still gets whatever text was captured, and its own comparison then fails too.
    std::string Identify(const std::string& Format, const std::string& File) {
        std::string out;
        EXPECT_EQ(test::RunToolCapture({"identify", "-format", Format, File}, out), 0);
        return out;
    }
};

TEST_F(EditCommands, CutCaptionsCropUndoRedo) {
    Quarters();

    // The captions checked below end in a number, 0 for the first entry and 1 for the second, so
    // the history must be empty at this point.
    W().Proc().ClearUndoAndRedo();
    // Without a selection: the error and no change.
    W().Cut1Click();
    // Fatal, because the next line indexes the first request.
    ASSERT_EQ(Dlg().Requests().size(), 1u);
    EXPECT_EQ(Dlg().Requests()[0].Message, "Please select an area of the image to crop.");
    EXPECT_EQ(W().Proc().UndoCount(), 0);
    W().Crop1Click();
    EXPECT_EQ(Dlg().Requests().size(), 2u);
    EXPECT_EQ(Img().Width(), 640);

    // The right and bottom edges are exclusive: 10 to 110 is 100 pixels wide, 10 to 60 is 50 high.
    W().View().Select(10, 10, 110, 60);
    W().Cut1Click();
    EXPECT_EQ(W().Proc().UndoCaptions(0), "Cut 0");
    EXPECT_EQ(W().Undo1->Hint(), "Undo Cut 0");
    EXPECT_EQ(W().Undo2->Hint(), "Undo Cut 0");
    EXPECT_TRUE(W().Undo1->Enabled());
    EXPECT_TRUE(W().Paste1->Enabled());

    W().View().Select(340, 260, 440, 320); // inside the white quarter
    W().Crop1Click();
    EXPECT_EQ(Img().Width(), 100);
    EXPECT_EQ(Img().Height(), 60);
    EXPECT_EQ(W().Proc().UndoCaptions(0), "Crop 1");
    EXPECT_EQ(W().StatusBar1->PanelText(2), "100 x 60");
    // Pixel (5, 5) was (345, 265) before the crop, in the white quarter. A crop that took the
    // right size from the top left corner would show red here.
    EXPECT_EQ(Img().GetPixels(5, 5), (TRGB{255, 255, 255}));
    EXPECT_FALSE(W().View().Selected());

    W().Undo1Click();
    EXPECT_EQ(Img().Width(), 640);
    EXPECT_EQ(W().StatusBar1->PanelText(2), "640 x 480");
    // Undo moves the entry to the redo side with its caption and number unchanged.
    EXPECT_EQ(W().Redo1->Hint(), "Redo Crop 1");
    W().Redo1Click();
    EXPECT_EQ(Img().Width(), 100);
    EXPECT_EQ(W().StatusBar1->PanelText(2), "100 x 60");
    EXPECT_EQ(Img().GetPixels(5, 5), (TRGB{255, 255, 255}));
    EXPECT_EQ(W().Proc().RedoCount(), 0);
}

TEST_F(EditCommands, CopyAndPasteOneToOneOrStretchedIntoTheSelection) {
    Quarters();
    W().View().Select(0, 0, 20, 10); // red
    W().Copy1Click();
    EXPECT_TRUE(W().Paste1->Enabled());
    W().View().Deselect();
    // Cancel pastes nothing.
    AnswerForm<TfrmPaste>([](TfrmPaste&) {}, false);
    const int32_t undo = W().Proc().UndoCount();
    W().Paste1Click();
    EXPECT_EQ(W().Proc().UndoCount(), undo);
    // The dialog's state: the stretched paste chosen at creation, its illustration follows
    // the choice.
    AnswerForm<TfrmPaste>([](TfrmPaste& F) {
        EXPECT_EQ(F.Caption(), "Paste ...");
        EXPECT_EQ(F.PasteTypeRadioGroup1->ItemIndex(), 1);
        EXPECT_EQ(F.IllustrationIndex(), 0); // creation shows the first
        // The form opens with item 1 chosen but illustration 0 shown. Going to item 0 first makes
        // the click on item 1 a real change of choice.
        F.PasteTypeRadioGroup1->Click(0);
        F.PasteTypeRadioGroup1->Click(1);
        EXPECT_EQ(F.IllustrationIndex(), 1);
        F.PasteTypeRadioGroup1->Click(0);
        EXPECT_EQ(F.IllustrationIndex(), 0);
    });
    // The last click left item 0 chosen, the one-to-one paste, which needs no selection and
    // records one entry. The number in its caption is the count of entries before it.
    W().Paste1Click();
    EXPECT_EQ(W().Proc().UndoCaptions(0), "Paste " + std::to_string(undo));
    // Without a selection the stretched paste does nothing.
    W().View().Deselect();
    const int32_t before = W().Proc().UndoCount();
    // An empty action accepts the form as it opens, with the stretched paste chosen.
    AnswerForm<TfrmPaste>([](TfrmPaste&) {});
    W().Paste1Click();
    EXPECT_EQ(W().Proc().UndoCount(), before);
}

// The view centres the image in its client area, so these selections are given in bitmap
// pixels.
TEST_F(EditCommands, PasteStretchedFillsTheSelection) {
    Quarters();
    W().View().SetSelectionBase(TRSSelectionBase::rssbBitmap);
    W().View().Select(0, 0, 20, 10); // red
    W().Copy1Click();
    // Stretched into a selection of the white quarter: the whole selection turns red.
    W().View().Select(400, 300, 480, 380);
    AnswerForm<TfrmPaste>([](TfrmPaste&) {});
    W().Paste1Click();
    // rfind with position 0 tests for a prefix. The number that ends the caption is left open
    // here, as the history was not cleared.
    EXPECT_EQ(W().Proc().UndoCaptions(0).rfind("PasteFromClipStretch ", 0), 0u);
    // TRGB lists blue, green, red, so {0, 0, 255} is red.
    EXPECT_EQ(Img().GetPixels(401, 301), (TRGB{0, 0, 255}));
    // The copied piece is 20 x 10 and the selection 80 x 80. Unstretched, the red would end at
    // (419, 309), so red near the far corner proves the stretch; the next check proves that it
    // stops at the selection's edge.
    EXPECT_EQ(Img().GetPixels(478, 378), (TRGB{0, 0, 255}));
    EXPECT_EQ(Img().GetPixels(482, 382), (TRGB{255, 255, 255}));
}

TEST_F(EditCommands, SelectionButtonsSetTheModesAndSavedSelectionsComeBack) {
    struct Case {
        // A pointer to member lets the table name a button without a window; the loop applies it
        // to W().
        TToolButton* TFrmMain::*Button;
        int32_t Cursor;
        TRSMouseInteractItems Mode;
    };
    const Case cases[] = {
        {&TFrmMain::SelectRectangle1, kCursorRectSel, TRSMouseInteractItems::miSelect},
        {&TFrmMain::SelectEllipse1, kCursorEllipseSel, TRSMouseInteractItems::miSelectCircle},
        {&TFrmMain::SelectZoom1, kCursorZoom, TRSMouseInteractItems::miZoom},
        {&TFrmMain::ToolButton2, kCursorZoom, TRSMouseInteractItems::miSelectZoom},
        {&TFrmMain::SelectLasso1, kCursorEllipseSel, TRSMouseInteractItems::miSelectLasso},
        {&TFrmMain::SelectPolygon1, kCursorPolygon, TRSMouseInteractItems::miSelectPolygon},
        {&TFrmMain::SelectMagicWand1, kCursorRectSel, TRSMouseInteractItems::miSelectMagicWand},
    };
    for (const Case& c : cases) {
        // The pen is put down before each click, otherwise the check that the click released it
        // would prove nothing.
        W().PaintPoint->SetDown(true);
        (W().*c.Button)->Click();
        EXPECT_EQ(W().View().Cursor(), c.Cursor);
        // Compares the whole set, so a mode left over from the previous button would fail as well.
        EXPECT_EQ(W().View().MouseInteractGeneral(), TRSMouseInteract{c.Mode});
        EXPECT_FALSE(W().PaintPoint->Down());
    }
    // Twice on Rectangle: the button up, the mode still on.
    W().SelectRectangle1->Click();
    W().SelectRectangle1->Click();
    EXPECT_FALSE(W().SelectRectangle1->Down());
    EXPECT_EQ(W().View().MouseInteractGeneral(), TRSMouseInteract{TRSMouseInteractItems::miSelect});

    Quarters();
    W().View().Select(10, 20, 50, 60);
    const int32_t saved = W().View().SelX1();
    W().SaveSelection1Click();
    W().SelectNone1Click();
    EXPECT_FALSE(W().View().Selected());
    // SelectNone ends the selection mode too, not just the selection.
    EXPECT_TRUE(W().View().MouseInteractGeneral().Empty());
    W().RestoreSelection1Click();
    ASSERT_TRUE(W().View().Selected());
    EXPECT_EQ(W().View().SelX1(), saved);
    // Nothing saved: the selection stays.
    W().View().Select(100, 100, 120, 120);
    const int32_t now = W().View().SelX1();
    // The first restore used up the saved selection, so this second one has nothing to bring back.
    W().RestoreSelection1Click();
    EXPECT_EQ(W().View().SelX1(), now);
    // Guards the check above: if both selections had the same left edge, a wrong restore would go
    // unnoticed.
    EXPECT_NE(now, saved);
}

// ---------------------------------------------------------------------------------------
// Resize and resample

TEST_F(EditCommands, ResampleWithAspectAndCanvasResizeChecked) {
    RS_REQUIRE_TOOLS("identify", "convert");
    Quarters();
    AnswerForm<TfrmResize>([](TfrmResize& F) {
        EXPECT_EQ(F.Caption(), "Resample Image (With Stretching)");
        EXPECT_EQ(F.Edit1->Text(), "640");
        EXPECT_EQ(F.OriginalWidth1->Caption(), "Original Width: 640 pixels");
        F.AspectRatio1->SetChecked(true);
        F.Edit1->SetText("320");
        // With the aspect ratio kept, editing the width sets the height to -1, meaning that it is
        // worked out from the ratio: 320 * 480 / 640 = 240.
        EXPECT_EQ(F.Edit2->Text(), "-1");
    });
    W().Resample1Click();
    EXPECT_EQ(Identify("%w %h", SavePng("resampled.png")), "320 240");
    EXPECT_EQ(W().Proc().UndoCaptions(0).rfind("Resample ", 0), 0u);

    Quarters();
    W().Proc().SetBackground(clYellow);
    Img().AlphaFill(255, false);
    AnswerForm<TfrmResize>([](TfrmResize& F) {
        EXPECT_EQ(F.Caption(), "Resize Canvas (With Cropping)");
        F.Edit1->SetText("800");
        F.Edit2->SetText("600");
    });
    W().Resize1Click();
    const std::string f = SavePng("canvas.png");
    EXPECT_EQ(Identify("%w %h", f), "800 600");
    // The extension at the right and bottom: the background, opaque; the picture at the
    // top left.
    EXPECT_EQ(Identify("%[pixel:p{700,100}] %[pixel:p{100,550}] %[pixel:p{10,10}]", f),
              "srgb(255,255,0) srgb(255,255,0) srgb(255,0,0)");
    EXPECT_EQ(Img().GetAlpha(700, 100), 255);
    EXPECT_EQ(Img().GetAlpha(100, 550), 255);
}

TEST_F(EditCommands, ResizeRecordsUndoOnlyWhenTheSizeChanges) {
    Quarters();
    struct Case {
        const char *Width, *Height;
        bool Aspect;
        int32_t W, H;
    };
    // In order: the same size, text that is no number, a zero width, and a height derived from the
    // ratio. The first three leave the picture at 640 x 480.
    for (const Case c : {Case{"640", "480", false, 640, 480}, Case{"abc", "100", false, 640, 480},
                         Case{"0", "480", false, 640, 480}, Case{"320", "-1", true, 320, 240}}) {
        SCOPED_TRACE(std::string(c.Width) + " " + c.Height);
        Quarters();
        // Read after Quarters, so that only what the resize itself records is counted.
        const int32_t undo = W().Proc().UndoCount();
        AnswerForm<TfrmResize>([c](TfrmResize& F) {
            F.AspectRatio1->SetChecked(c.Aspect);
            F.Edit1->SetText(c.Width);
            F.Edit2->SetText(c.Height);
        });
        W().Resize1Click();
        EXPECT_EQ(Img().Width(), c.W);
        EXPECT_EQ(Img().Height(), c.H);
        // Comparing the width is enough here, since the one row that changes the size also changes
        // the width.
        EXPECT_EQ(W().Proc().UndoCount(), undo + (c.W != 640 ? 1 : 0));
    }
    // Cancel changes nothing.
    Quarters();
    const int32_t undo = W().Proc().UndoCount();
    AnswerForm<TfrmResize>([](TfrmResize& F) { F.Edit1->SetText("100"); }, false);
    W().Resize1Click();
    EXPECT_EQ(Img().Width(), 640);
    EXPECT_EQ(W().Proc().UndoCount(), undo);
}

TEST_F(EditCommands, ResizePreviewsAddUpUntilResetAndPresetsPreviewAtOnce) {
    Quarters();
    AnswerForm<TfrmResize>(
        [](TfrmResize& F) {
            // Taken once and read after each preview, so it relies on the form resizing this same
            // bitmap instead of replacing it.
            TRSBitmap& p = *F.RastrumView1->RSBitmap();
            F.Edit1->SetText("100");
            F.Edit2->SetText("100");
            F.PeviewButtonClick();
            EXPECT_EQ(p.Width(), 100);
            EXPECT_EQ(F.NewWidth1->Caption(), "New Width: 100 pixels");
            F.Edit1->SetText("200");
            F.Edit2->SetText("200");
            F.PeviewButtonClick();
            EXPECT_EQ(p.Width(), 200);
            // The first preview kept only columns 0 to 99, so column 150 is now background. Had
            // the second preview started from the original picture, this pixel would be red.
            EXPECT_EQ(p.GetPixels(150, 50), ColorToTRGB(F.PreviewProc().Background())); // cut, then extended
            F.ResetBtnClick();
            EXPECT_EQ(p.Width(), 640);
            // Column 500 of the green quarter exists only if the reset brought back the original
            // pixels, not just the size.
            EXPECT_EQ(p.GetPixels(500, 100), (TRGB{0, 255, 0}));
            EXPECT_EQ(F.NewWidth1->Caption(), "New Width:");
            ASSERT_TRUE(F.SpeedButtonLockPreview->Down());
            // No press of the preview button follows: with the lock button down the preset
            // previews at once.
            F.RadioGroup1->Click(3); // "32 x 32"
            EXPECT_EQ(p.Width(), 32);
            EXPECT_EQ(p.Height(), 32);
        },
        false);
    // The form was cancelled, so none of the previews may reach the image.
    W().Resize1Click();
    EXPECT_EQ(Img().Width(), 640);
}

// ---------------------------------------------------------------------------------------
// Rotate, flip, bit depth

TEST_F(EditCommands, RotateNinetyEqualsImageMagicksMinusNinety) {
    RS_REQUIRE_TOOLS("convert", "compare");
    Quarters();
    // One odd pixel away from the centre and the edges exposes a mirrored or shifted result. A
    // quarter turn to the left takes (3, 5) to (5, 636).
    Img().SetPixels(3, 5, TRGB{1, 2, 3});
    const std::string src = SavePng("source.png");
    AnswerForm<TfrmRotate>([](TfrmRotate& F) {
        EXPECT_EQ(F.Caption(), "Rotate Preview");
        EXPECT_EQ(F.Edit1->Text(), "90");
    });
    W().Rotate1Click();
    EXPECT_EQ(Img().Width(), 480);
    EXPECT_EQ(W().Proc().UndoCaptions(0).rfind("Rotate ", 0), 0u);
    const std::string ours = SavePng("ours.png"), theirs = fFiles.File("theirs.png");
    // ImageMagick turns clockwise for positive angles and the painter's 90 goes the other way,
    // hence the minus sign.
    ASSERT_EQ(test::RunTool({"convert", src, "-rotate", "-90", theirs}), 0);
    // compare answers 0 when no pixel differs.
    EXPECT_EQ(test::RunTool({"compare", "-metric", "AE", ours, theirs, "null:"}), 0);
}

TEST_F(EditCommands, RotateAngleEditRefusesBadTextWithAMessage) {
    Quarters();
    AnswerForm<TfrmRotate>([this](TfrmRotate& F) {
        TRSBitmap& p = *F.Preview->View()->RSBitmap();
        const size_t before = Dlg().Requests().size();
        struct Case {
            const char* Text;
            bool Message;
            int32_t Width; // of the preview after the key (bad text: 90 degrees)
        };
        // A lone minus sign or an empty field can occur while typing, so they bring no message and
        // the preview falls back to 90 degrees, 480 wide. At 180, 359 and 0 it stays 640 wide.
        for (const Case c : {Case{"-", false, 480}, Case{"", false, 480}, Case{"180", false, 640},
                             Case{"359", false, 640}, Case{"0", false, 640}, Case{"x1", true, 480}}) {
            SCOPED_TRACE(c.Text);
            const size_t n = Dlg().Requests().size();
            F.Edit1->SetText(c.Text);
            F.Edit1KeyUp();
            EXPECT_EQ(Dlg().Requests().size(), n + (c.Message ? 1 : 0));
            EXPECT_EQ(p.Width(), c.Width);
        }
        EXPECT_NE(Dlg().Requests().back().Message.find("\nPlease enter a valid value"), std::string::npos);
        (void)before;
        // The text left here is what OK applies. A turn by 359 degrees needs about 640 * cos 1 +
        // 480 * sin 1 = 648 columns, hence a width above 640.
        F.Edit1->SetText("359");
    });
    W().Rotate1Click();
    // 359 degrees on OK, although the preview refused it.
    EXPECT_GT(Img().Width(), 640);
}

TEST_F(EditCommands, FlipBothWaysAndVerticalWithoutAChoice) {
    struct Case {
        int32_t Choice; // -1: none
        TRGB TopLeft;
    };
    // Choice 0 mirrors left to right and brings the green quarter to the top left; choice 1 turns
    // the picture upside down and brings the blue one. No choice acts like 1.
    for (const Case c : {Case{0, TRGB{0, 255, 0}}, Case{1, TRGB{255, 0, 0}}, Case{-1, TRGB{255, 0, 0}}}) {
        SCOPED_TRACE(c.Choice);
        Quarters();
        AnswerForm<TFrmFlip>([c](TFrmFlip& F) {
            // The form opens with nothing chosen, which is what the row with -1 relies on.
            EXPECT_EQ(F.RadioGroup1->ItemIndex(), -1);
            if (c.Choice >= 0)
                F.RadioGroup1->Click(c.Choice);
        });
        W().Flip1Click();
        EXPECT_EQ(Img().GetPixels(0, 0), c.TopLeft);
        EXPECT_EQ(W().Proc().UndoCaptions(0).rfind("Flip ", 0), 0u);
    }
    Quarters();
    const int32_t undo = W().Proc().UndoCount();
    AnswerForm<TFrmFlip>([](TFrmFlip& F) { F.RadioGroup1->Click(0); }, false);
    W().Flip1Click();
    EXPECT_EQ(Img().GetPixels(0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(W().Proc().UndoCount(), undo);
}

TEST_F(EditCommands, BitDepthsSetTheParametersAndUndoRestores) {
    RS_REQUIRE_TOOLS("identify");
    Quarters();
    Img().FillRect(0, 470, 9, 479, static_cast<double>(clWhite)); // bottom-left white
    W().ConvertTo32Bit1Click();
    EXPECT_EQ(W().IO().Params().SamplesPerPixel(), 4);
    EXPECT_EQ(W().Proc().UndoCaptions(0).rfind("Convert To 32-bit ", 0), 0u);
    // White turns transparent by colour, not by connected area: this block does not touch the
    // white quarter, yet both get alpha 0, while red stays opaque.
    EXPECT_EQ(Img().GetAlpha(5, 475), 0);
    EXPECT_EQ(Img().GetAlpha(600, 400), 0); // the white quarter too
    EXPECT_EQ(Img().GetAlpha(10, 10), 255);
    W().ConvertTo24Bit1Click();
    EXPECT_EQ(W().IO().Params().SamplesPerPixel(), 3);
    EXPECT_FALSE(Img().HasAlphaChannel());

    // 8 bits: a palette image of at most 256 colours once written as PNG; undo brings the
    // true colours back.
    Quarters();
    // The row holds 640 different colours: x % 256 repeats after 256 pixels, but x / 3 has then
    // grown by 85. The conversion therefore has to reduce them.
    for (int32_t x = 0; x < 640; ++x)
        Img().SetPixels(x, 100, TRGB{static_cast<uint8_t>(x % 256), static_cast<uint8_t>(x / 3), 77});
    W().ConvertTo8Bit1Click();
    EXPECT_EQ(W().IO().Params().BitsPerSample(), 8);
    EXPECT_EQ(W().IO().Params().SamplesPerPixel(), 1);
    const std::string f = SavePng("eight.png");
    // Gives the image type and the number of unique colours, separated by a space; the number is
    // parsed from behind that space.
    const std::string info = Identify("%[type] %k", f);
    EXPECT_EQ(info.rfind("Palette", 0), 0u) << info;
    EXPECT_LE(std::stoi(info.substr(info.find(' ') + 1)), 256);
    W().Undo1Click();
    // At x = 300 the row was written as {44, 100, 77}, which undo must restore exactly.
    EXPECT_EQ(Img().GetPixels(300, 100), (TRGB{static_cast<uint8_t>(300 % 256), 100, 77}));
}

TEST_F(EditCommands, UndoLimitZeroRecordsNothing) {
    Quarters();
    // The check below expects a count of exactly 0, so earlier entries have to go first.
    W().Proc().ClearUndoAndRedo();
    // The limit is set through the edit field this time, which must replace the 25 from SetUp.
    W().UndoLimit1->SetText("0");
    AnswerForm<TFrmFlip>([](TFrmFlip& F) { F.RadioGroup1->Click(0); });
    W().Flip1Click();
    EXPECT_EQ(W().Proc().UndoCount(), 0);
    EXPECT_FALSE(W().Undo1->Enabled());
}

} // namespace paintdraw_edit_test
} // namespace rs
