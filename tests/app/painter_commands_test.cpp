// The painter's bars built from the command registry, its keys, and the processing
// operations reached as commands.
#include <gtest/gtest.h>

#include <cmath>

#include "keyseq.h"
#include "menus.h"
#include "painter_window.h"
#include "paintercommands.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsedges.h"
#include "rslayerpropcommands.h"
#include "rsmsgwords.h"
#include "rsproccommands.h"
#include "stdctrls.h"

namespace rs {
namespace painter_commands_test {

class PainterCommands : public test::PainterWindow {
  protected:
    void SetUp() override {
        test::PainterWindow::SetUp();
        Start();
        W().Proc().SetUndoLimit(25);
        W().View().SetZoom(100);
    }
    TRSBitmap& Img() { return *W().View().LayerBitmap(0); }
};

// Every ribbon page holds one button per row of its category, in the rows' order, with the
// row's caption, hint and action; the keys of the row stand in the button's tool tip.
TEST_F(PainterCommands, TheRibbonIsBuiltFromTheRows) {
    const std::vector<TTabSheet*> pages = {W().FileTab2,   W().DrawTab2,    W().PaintTab2, W().EditTab2,
                                           W().SelectTab2, W().ConvertTab2, W().ViewTab2,  W().HelpTab2};
    ASSERT_EQ(PainterPageCategories().size(), pages.size());
    int32_t buttons = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        auto* bar = dynamic_cast<TToolBar*>(W().FindComponent(pages[i]->Name() + "Bar"));
        ASSERT_NE(bar, nullptr) << pages[i]->Name();
        const std::vector<const TRSCommand*> rows = Commands().InCategory(PainterPageCategories()[i]);
        size_t r = 0;
        for (int32_t k = 0; k < bar->ButtonCount(); ++k) {
            TToolButton* b = bar->Buttons(k);
            if (b->Style() == TToolButtonStyle::tbsSeparator)
                continue;
            ASSERT_LT(r, rows.size()) << b->Name();
            EXPECT_EQ(b->Caption(), rows[r]->CaptionText()) << b->Name();
            if (b != W().Undo1 && b != W().Redo1) { // their hints name the next step
                EXPECT_EQ(b->Hint(), rows[r]->Hint) << b->Name();
            }
            EXPECT_EQ(W().CommandButton(rows[r]->Name) != nullptr, true);
            ++r;
            ++buttons;
        }
        EXPECT_EQ(r, rows.size()) << pages[i]->Name();
    }
    EXPECT_EQ(buttons, 44);
    // The form's published component names stay.
    EXPECT_EQ(W().CommandButton("painter.Undo"), W().Undo2); // the quick-access bar comes first
    EXPECT_EQ(W().Undo1->Caption(), "Undo");
    EXPECT_EQ(W().ToolButton6->Hint(), "Exit Rastrum Painter");
    // The keys are shown after the hint.
    EXPECT_EQ(W().Undo1->ShortCutText().find(KeySequenceText("Ctrl+Z")), 0u);
    EXPECT_EQ(W().Undo1->ToolTip(), W().Undo1->Hint() + " (" + W().Undo1->ShortCutText() + ")");
    EXPECT_EQ(W().Crop1->ToolTip(), "Crop To Selection");
    EXPECT_NE(W().Redo1->ShortCutText().find(KeySequenceText("Ctrl+Y")), std::string::npos);
    EXPECT_NE(W().Redo1->ShortCutText().find(KeySequenceText("Ctrl+Shift+Z")), std::string::npos);
    EXPECT_EQ(W().SaveAs->ShortCutText().find(KeySequenceText("Ctrl+Shift+S")), 0u);
    EXPECT_EQ(W().Fit1->ShortCutText(), KeySequenceText("Ctrl+0"));
    EXPECT_EQ(W().Crop1->ShortCutText(), "");
}

// Every painter row is captioned with a message word, the recent-files menu's fixed items
// too: the English words are the captions the window always had, and a customised word is
// the caption of the next window.
TEST_F(PainterCommands, CaptionsAreMessageWords) {
    for (const TRSCommand* row : Commands().WithPrefix("painter.")) {
        SCOPED_TRACE(row->Name);
        EXPECT_TRUE(row->CaptionWord.has_value());
    }
    const struct {
        TToolButton* Button;
        const char* Caption;
    } kept[] = {{W().SaveAs, "SaveAs"},
                {W().SelectMagicWand1, "MagicWand"},
                {W().N100, "100%"},
                {W().ConvertTo24Bit1, "To 24-Bit"},
                {W().PickTransparent1, "Pick Transparent"},
                {W().ToolButton2, "Zoom Rect"},
                {W().SelectNone1, "None"},
                {W().About1, "About"}};
    for (const auto& k : kept)
        EXPECT_EQ(k.Button->Caption(), k.Caption) << k.Button->Name();
    TMenuItem& recent = W().PopupMenuMRU->Items();
    ASSERT_GE(recent.Count(), 2);
    EXPECT_EQ(recent.Items(0)->Caption(), "Recent Files");
    EXPECT_FALSE(recent.Items(0)->Enabled());
    EXPECT_EQ(recent.Items(1)->Caption(), "Clear");
    EXPECT_TRUE(recent.Items(1)->Enabled());

    struct TWordBack {
        TMsgLanguageWords Word;
        std::string Text = GetMsgWord(Word);
        ~TWordBack() { SetCustomizedWord(TMsgLanguage::msEnglish, Word, Text); }
    } about{TMsgLanguageWords::RSMsg_About}, heading{TMsgLanguageWords::RSMsg_RecentFiles};
    SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMsg_About, "Info");
    SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMsg_RecentFiles, "Lately");
    Start();
    EXPECT_EQ(W().About1->Caption(), "Info");
    EXPECT_EQ(W().PopupMenuMRU->Items().Items(0)->Caption(), "Lately");
}

// A row registered in a page's category before the window is made gets its button there,
// and the button runs the row.
TEST_F(PainterCommands, ARowAddedToAPageCategoryGetsAButton) {
    int32_t runs = 0;
    TRSCommand row;
    row.Name = "painter.TestZoom200";
    row.Caption = "200%";
    row.Hint = "Zoom To 200%";
    row.Category = "painter.View";
    row.Execute = [&runs](TRSCommandContext& C) {
        if (auto* w = dynamic_cast<TFrmMain*>(C.Target)) {
            w->View().SetZoom(200);
            ++runs;
        }
        return true;
    };
    Commands().Register(row);
    Start();
    Commands().Unregister("painter.TestZoom200");
    auto* b = dynamic_cast<TToolButton*>(W().FindComponent("TestZoom200Button"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Caption(), "200%");
    auto* bar = dynamic_cast<TToolBar*>(W().FindComponent("ViewTab2Bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Buttons(bar->ButtonCount() - 1), b);
    Commands().Register(row); // the button runs the row of that name
    b->Click();
    Commands().Unregister("painter.TestZoom200");
    EXPECT_EQ(runs, 1);
    EXPECT_DOUBLE_EQ(W().View().Zoom(), 200.0);
}

// Each key of the window runs its command.
// The view's layer property rows are in the registry from the start, before any action or menu
// asks for them: registering them again adds no row.
TEST_F(PainterCommands, TheLayerPropertyRowsAreThereFromTheStart) {
    const size_t properties = Commands().InCategory("layer.Properties").size();
    EXPECT_GT(properties, 0u);
    EXPECT_NE(Commands().Find("layer.FlipHorizontal"), nullptr);
    const size_t all = Commands().All().size();
    RegisterLayerPropertyCommands();
    EXPECT_EQ(Commands().All().size(), all);
    EXPECT_EQ(Commands().InCategory("layer.Properties").size(), properties);
}

TEST_F(PainterCommands, KeysRunTheirCommands) {
    Quarters();
    W().Proc().ClearUndoAndRedo();
    // On the Paint page the brush layer is current: the keys of the image's commands leave it
    // for the Edit page first.
    W().PageControl2->SetActivePage(W().PaintTab2);
    W().PageControl2Change();
    ASSERT_EQ(W().View().LayersCount(), 2);
    // Select all, delete: the image's pixels cleared, one undo step.
    ASSERT_TRUE(W().PressKey("Ctrl+A"));
    EXPECT_EQ(W().PageControl2->ActivePage(), W().EditTab2);
    EXPECT_EQ(W().View().LayersCount(), 1);
    EXPECT_TRUE(W().View().Selected());
    const TRGB before = Img().GetPixels(5, 5);
    ASSERT_TRUE(W().PressKey("Del"));
    EXPECT_EQ(W().Proc().UndoCount(), 1);
    EXPECT_NE(Img().GetPixels(5, 5), before);
    // Every pixel, also those the window does not show at 100 %.
    for (const TPoint p : {TPoint{0, 0}, TPoint{639, 0}, TPoint{0, 479}, TPoint{639, 479}, TPoint{320, 240}})
        EXPECT_EQ(Img().GetPixels(p.X, p.Y), Img().GetPixels(5, 5)) << p.X << "," << p.Y;
    // Undo with Ctrl+Z, redo with both redo keys.
    ASSERT_TRUE(W().PressKey("Ctrl+Z"));
    EXPECT_EQ(Img().GetPixels(5, 5), before);
    EXPECT_EQ(W().Proc().RedoCount(), 1);
    ASSERT_TRUE(W().PressKey("Ctrl+Y"));
    EXPECT_NE(Img().GetPixels(5, 5), before);
    ASSERT_TRUE(W().PressKey("Ctrl+Z"));
    ASSERT_TRUE(W().PressKey("Ctrl+Shift+Z"));
    EXPECT_NE(Img().GetPixels(5, 5), before);

    // Zoom: 100 %, in, out, fit, 100 % again; the status bar follows.
    ASSERT_TRUE(W().PressKey("Ctrl+1"));
    EXPECT_DOUBLE_EQ(W().View().Zoom(), 100.0);
    ASSERT_TRUE(W().PressKey("+"));
    EXPECT_GT(W().View().Zoom(), 100.0);
    EXPECT_EQ(W().StatusBar1->PanelText(5).rfind("Zoom: ", 0), 0u);
    const double in = W().View().Zoom();
    ASSERT_TRUE(W().PressKey("-"));
    EXPECT_LT(W().View().Zoom(), in);
    ASSERT_TRUE(W().PressKey("Ctrl+0"));
    EXPECT_TRUE(W().Fit1->Down());
    ASSERT_TRUE(W().PressKey("Ctrl+1"));
    EXPECT_TRUE(W().N100->Down());
    EXPECT_DOUBLE_EQ(W().View().Zoom(), 100.0);

    // Copy and paste through the clipboard with their keys.
    W().View().Select(0, 0, 10, 10);
    ASSERT_TRUE(W().PressKey("Ctrl+C"));
    EXPECT_TRUE(W().Paste1->Enabled());
    EXPECT_FALSE(W().PressKey("Ctrl+F12"));
}

// An operation whose arguments are a parameter record runs as a command on the painter's
// view, with its defaults or with values set by field name, as its direct call does.
TEST_F(PainterCommands, AnOperationWithAParameterRecordRunsAsACommand) {
    const std::string name = ProcCommandName(TRSProcOperation::EdgeDetect_ShenCastan);
    const TRSCommand* row = Commands().Find(name);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->HasParams());
    EXPECT_EQ(row->Category, "processing");
    EXPECT_FALSE(row->CaptionText().empty());
    Quarters();

    std::unique_ptr<TRSCommandParams> p = row->MakeParams();
    ASSERT_TRUE(p->SetFieldText("WindowSize", "5"));
    ASSERT_TRUE(p->SetFieldText("DoHysteresis", "0"));
    TRSBitmap expected;
    expected.Assign(&Img());
    {
        auto proc = TRastrumProc::CreateFromBitmap(&expected);
        const TRSShenCastanParams d;
        proc->EdgeDetect_ShenCastan(d.Ratio, d.Smooth, 5, d.ThinFactor, false);
    }
    ASSERT_TRUE(RunCommand(name, {&W().View(), p.get()}));
    ASSERT_EQ(Img().PixelFormat(), expected.PixelFormat());
    ASSERT_EQ(Img().Width(), expected.Width());
    for (int32_t y = 0; y < expected.Height(); y += 7)
        for (int32_t x = 0; x < expected.Width(); x += 7)
            ASSERT_EQ(Img().GetPixels(x, y), expected.GetPixels(x, y)) << x << "," << y;

    // Every operation has its row; one whose call needs arguments without a record is
    // listed and not enabled.
    for (const TRSProcOp& op : ProcOps())
        EXPECT_NE(Commands().Find(ProcCommandName(op.Operation)), nullptr) << op.Name;
    const TRSCommand* blur = Commands().Find(ProcCommandName(TRSProcOperation::Blur));
    ASSERT_NE(blur, nullptr);
    EXPECT_FALSE(CommandEnabled(*blur, {&W().View()}));
    // Without an image to work on, the record's row is not enabled either.
    EXPECT_FALSE(CommandEnabled(*row, {nullptr}));
}

} // namespace painter_commands_test
} // namespace rs
